#pragma once
// The history window of the Number game screen.
#include "history/HistoryController.h"

class NumHistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit NumHistoryController(Scene *scene) : HistoryController(scene, HistoryGameTable::forGame(Game::Number)) {}
};
