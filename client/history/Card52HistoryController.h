#pragma once
// The history window of the 52-card screen.
#include "history/HistoryController.h"

class Card52HistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit Card52HistoryController(Scene *scene) : HistoryController(scene, HistoryGameTable::forGame(Game::Card52)) {}
};
