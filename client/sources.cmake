# The terminal library's sources (all client code but app/main.cpp), relative to client/.
# Listed by hand: a new file is a change to this list, so CMake and AUTOMOC see it at once.
# The terminal's build and the fuzz build (tests/fuzz/targets) both read it.
set(TERMINAL_LIB_SOURCES
  core/Answer.cpp core/Answer.h
  core/AppInfo.h
  core/ConnectionState.cpp core/ConnectionState.h
  core/Controller.cpp core/Controller.h
  core/CredentialStore.cpp core/CredentialStore.h
  core/Fields.cpp core/Fields.h
  core/FrameClock.cpp core/FrameClock.h
  core/HttpResponseReader.cpp core/HttpResponseReader.h
  core/HttpTransport.cpp core/HttpTransport.h
  core/KeyRouter.cpp core/KeyRouter.h
  core/ListContainer.cpp core/ListContainer.h
  core/Log.cpp core/Log.h
  core/Protocol.cpp core/Protocol.h
  core/SaleCheck.cpp core/SaleCheck.h
  core/Scene.cpp core/Scene.h
  core/StaticStrings.cpp core/StaticStrings.h
  core/StoredSettings.cpp core/StoredSettings.h
  core/Terminal.cpp core/Terminal.h
  core/TimeText.cpp core/TimeText.h
  core/tables/BoardTable.cpp core/tables/BoardTable.h
  core/tables/GameDefinition.cpp core/tables/GameDefinition.h
  core/tables/HistoryGameTable.cpp core/tables/HistoryGameTable.h
  core/tables/KeyTable.cpp core/tables/KeyTable.h
  core/tables/TicketGameValues.h

  login/Authentication.cpp login/Authentication.h
  login/DeviceId.cpp login/DeviceId.h
  login/Menu.cpp login/Menu.h

  draw/DrawCycle.cpp draw/DrawCycle.h
  draw/DrawScreen.cpp draw/DrawScreen.h

  wheel/PickerWheel.cpp wheel/PickerWheel.h
  wheel/WheelPiece.h

  board/BoardKeys.cpp board/BoardKeys.h
  board/BoardMembers.h
  board/StakeBoard.cpp board/StakeBoard.h

  history/DateRange.cpp history/DateRange.h
  history/HistoryController.cpp history/HistoryController.h
  history/TicketLookup.cpp history/TicketLookup.h

  print/PrintDispatch.cpp print/PrintDispatch.h
  print/PrintJob.h
  print/PrintOutput.cpp print/PrintOutput.h
  print/PrintQueue.cpp print/PrintQueue.h
  print/PrinterProbe.cpp print/PrinterProbe.h
  print/PrinterState.cpp print/PrinterState.h
  print/CupsQueue.cpp print/CupsQueue.h
  print/Spooler.cpp print/Spooler.h
  print/PrintingManager.cpp print/PrintingManager.h
  print/ReportDocument.cpp print/ReportDocument.h
  print/SmartPrinter.cpp print/SmartPrinter.h
  print/SystemShell.cpp print/SystemShell.h
  print/TicketDocument.cpp print/TicketDocument.h

  games/Card12Game.cpp games/Card12Game.h
  games/Card16Game.cpp games/Card16Game.h
  games/Card52Game.cpp games/Card52Game.h
  games/NumberGame.cpp games/NumberGame.h

  scenes/GameScene.cpp scenes/GameScene.h
  scenes/LoginScene.cpp
  scenes/SceneCatalog.cpp scenes/SceneCatalog.h
  scenes/card12/Card12ButtonController.cpp scenes/card12/Card12ButtonController.h
  scenes/card12/Card12HistoryController.h
  scenes/card12/init12card.cpp scenes/card12/init12card.h
  scenes/card16/Card16ButtonController.cpp scenes/card16/Card16ButtonController.h
  scenes/card16/Card16HistoryController.h
  scenes/card16/init16card.cpp scenes/card16/init16card.h
  scenes/card52/Card52HistoryController.h
  scenes/card52/card52buttoncon.cpp scenes/card52/card52buttoncon.h
  scenes/card52/init52Card.cpp scenes/card52/init52Card.h
  scenes/number/NumButtonController.cpp scenes/number/NumButtonController.h
  scenes/number/NumHistoryController.h
  scenes/number/initNumcard.cpp scenes/number/initNumcard.h
)

# What the printer check links on this system; both builds of these sources read it.
if(WIN32)
  set(TERMINAL_PLATFORM_LIBS winspool)
  set(TERMINAL_PLATFORM_DEFINES "")
elseif(UNIX AND NOT APPLE AND NOT ANDROID)
  find_package(Cups REQUIRED) # libcups2-dev: the state of the CUPS default destination
  set(TERMINAL_PLATFORM_LIBS Cups::Cups)
  set(TERMINAL_PLATFORM_DEFINES TERMINAL_HAVE_CUPS)
else()
  set(TERMINAL_PLATFORM_LIBS "")
  set(TERMINAL_PLATFORM_DEFINES "")
endif()
