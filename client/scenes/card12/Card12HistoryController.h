#pragma once
// The history window of the 12-card screen.
#include "core/tables/GameDefinition.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class Card12HistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit Card12HistoryController(Scene *scene) : HistoryController(scene, GameDefinition::of(Game::Card12).history) {}
};
