/*
 * Sets the stake board up with the 16-card definition and adds two actions of its own, restoring
 * stored stakes and printing text under a picture.
 */
#include "scenes/card16/Card16ButtonController.h"
#include "games/Card16Game.h"

#include "core/TimeText.h"
#include "print/SmartPrinter.h"

Card16ButtonController::Card16ButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, Card16Game::definition())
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
    // LogoPath is read at each call, so a changed picture applies from the next print.
    return printer.PrintDocument(a, LogoPath);
}

QDateTime Card16ButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
