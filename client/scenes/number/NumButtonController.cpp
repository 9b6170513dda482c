/*
 * Ties the shared stake board to the Number definition and adds page printing, which reports
 * failure by return value and log.
 */
#include "scenes/number/NumButtonController.h"
#include "games/NumberGame.h"
#include "core/Log.h"
#include "core/TimeText.h"
#include "print/SmartPrinter.h"

NumButtonController::NumButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, NumberGame::definition())
{
    setGameidText(gameidText);
}

bool NumButtonController::Printpage(const QString &a)
{
    // A new printer for each call, so lastError below can only concern this page.
    SmartPrinter printer;
    if (printer.PrintDocument(a, LogoPath))
        return true;
    qCWarning(lcBoard).noquote() << "page not printed:" << printer.lastError();
    return false;
}

QDateTime NumButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
