#pragma once
// The history window of the 52-card screen.
#include "games/GameDefinition.h"
#include "history/HistoryController.h"

class Card52HistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit Card52HistoryController(Scene *scene) : HistoryController(scene, GameDefinition::of(Game::Card52).history) {}
};
