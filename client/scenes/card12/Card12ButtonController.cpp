#include "scenes/card12/Card12ButtonController.h"
#include "core/TimeText.h"

Card12ButtonController::Card12ButtonController(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, GameDefinition::of(Game::Card12))
{
    setGameidText(gameidText);
}

QDateTime Card12ButtonController::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}
