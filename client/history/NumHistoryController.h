#pragma once
// The history window of the Number game screen.
#include "games/GameDefinition.h"
#include "history/HistoryController.h"

class NumHistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit NumHistoryController(Scene *scene) : HistoryController(scene, GameDefinition::of(Game::Number).history) {}
};
