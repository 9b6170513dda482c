/*
 * Ties the generic stake board to the twelve-card table and passes each position's stake change on
 * as stakesChanged, the signal its stake properties notify with.
 */
#include "board/Card12ButtonController.h"
#include "core/TimeText.h"

Card12ButtonController::Card12ButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, BoardTables::card12())
{
    setGameidText(gameidText);
    for (QObject *p : positionObjects())
        connect(static_cast<BetPosition *>(p), &BetPosition::pointChanged, this, &Card12ButtonController::stakesChanged);
}

QDateTime Card12ButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
