#pragma once
// The history window of the 12-card screen.
#include "games/GameDefinition.h"
#include "history/HistoryController.h"

class Card12HistoryController : public HistoryController
{
    Q_OBJECT
public:
    explicit Card12HistoryController(Scene *scene) : HistoryController(scene, GameDefinition::of(Game::Card12).history) {}
};
