#include "scenes/card16/Card16ButtonController.h"

#include "core/TimeText.h"
#include "print/SmartPrinter.h"

Card16ButtonController::Card16ButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, GameDefinition::of(Game::Card16))
{
    setGameidText(gameidText);
}

void Card16ButtonController::SetOldChipPoint()
{
    bringBackStored(false);
}

bool Card16ButtonController::Printpage(const QString &a)
{
    SmartPrinter printer;
    return printer.PrintDocument(a, LogoPath);
}

QDateTime Card16ButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
