#pragma once
// The history window of the 16-card screen.
#include "history/HistoryController.h"

class Card16HistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit Card16HistoryController(Scene *scene) : HistoryController(scene, HistoryGameTable::forGame(Game::Card16)) {}
};
