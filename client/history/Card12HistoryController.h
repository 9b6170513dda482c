#pragma once
// The history window of the 12-card screen.
#include "history/HistoryController.h"

class Card12HistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit Card12HistoryController(Scene *scene) : HistoryController(scene, HistoryGameTable::forGame(Game::Card12)) {}
};
