# The terminal library's sources (all client code but app/main.cpp), relative to client/.
# Listed by hand: a new file is a change to this list, so CMake and AUTOMOC see it at once.
# The terminal's build and the fuzz build (tests/fuzz/targets) both read it.
set(TERMINAL_LIB_SOURCES
  core/Answer.cpp core/Answer.h
  core/AppInfo.h
  core/Controller.cpp core/Controller.h
  core/CredentialStore.cpp core/CredentialStore.h
  core/Fields.cpp core/Fields.h
  core/FrameClock.cpp core/FrameClock.h
  core/HttpResponseReader.cpp core/HttpResponseReader.h
  core/HttpTransport.cpp core/HttpTransport.h
  core/ListContainer.cpp core/ListContainer.h
  core/Log.cpp core/Log.h
  core/Protocol.cpp core/Protocol.h
  core/Scene.cpp core/Scene.h
  core/SceneCatalog.cpp core/SceneCatalog.h
  core/StaticStrings.cpp core/StaticStrings.h
  core/StoredSettings.cpp core/StoredSettings.h
  core/Terminal.cpp core/Terminal.h
  core/TimeText.cpp core/TimeText.h

  login/Authentication.cpp login/Authentication.h
  login/DeviceId.cpp login/DeviceId.h
  login/LoginScene.cpp
  login/Menu.cpp login/Menu.h

  games/BoardTable.cpp games/BoardTable.h
  games/Card12Game.cpp games/Card12Game.h
  games/Card16Game.cpp games/Card16Game.h
  games/Card52Game.cpp games/Card52Game.h
  games/GameDefinition.cpp games/GameDefinition.h
  games/GameScene.cpp games/GameScene.h
  games/Games.cpp
  games/HistoryGameTable.cpp games/HistoryGameTable.h
  games/NumberGame.cpp games/NumberGame.h
  games/TicketGameValues.h

  draw/DrawCycle.cpp draw/DrawCycle.h
  draw/DrawScreen.cpp draw/DrawScreen.h
  draw/init12card.cpp draw/init12card.h
  draw/init16card.cpp draw/init16card.h
  draw/initNumcard.cpp draw/initNumcard.h
  draw/init52Card.cpp draw/init52Card.h

  wheel/PickerWheel.cpp wheel/PickerWheel.h
  wheel/WheelPiece.h

  board/BetBoard.h
  board/BoardMembers.h
  board/Card12ButtonController.cpp board/Card12ButtonController.h
  board/Card16ButtonController.cpp board/Card16ButtonController.h
  board/NumButtonController.cpp board/NumButtonController.h
  board/SaleCheck.cpp board/SaleCheck.h
  board/StakeBoard.cpp board/StakeBoard.h
  board/card52buttoncon.cpp board/card52buttoncon.h

  history/Card12HistoryController.h
  history/Card16HistoryController.h
  history/Card52HistoryController.h
  history/DateRange.cpp history/DateRange.h
  history/HistoryController.cpp history/HistoryController.h
  history/NumHistoryController.h
  history/ReportDocument.cpp history/ReportDocument.h
  history/TicketLookup.cpp history/TicketLookup.h

  print/PrintDispatch.cpp print/PrintDispatch.h
  print/PrintJob.h
  print/PrintOutput.cpp print/PrintOutput.h
  print/PrintQueue.cpp print/PrintQueue.h
  print/PrintingManager.cpp print/PrintingManager.h
  print/SmartPrinter.cpp print/SmartPrinter.h
  print/SystemShell.cpp print/SystemShell.h
  print/TicketDocument.cpp print/TicketDocument.h
)
