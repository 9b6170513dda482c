/*
 * Sets the stake board up with the 12-card definition; GameScene::make passes no label, so wire()
 * supplies the screen's one later.
 */
#include "scenes/card12/Card12ButtonController.h"
#include "games/Card12Game.h"
#include "core/TimeText.h"

Card12ButtonController::Card12ButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, Card12Game::definition())
{
    setGameidText(gameidText);
}

QDateTime Card12ButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
