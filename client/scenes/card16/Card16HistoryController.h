#pragma once
// The history window of the 16-card screen.
#include "core/tables/GameDefinition.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class Card16HistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit Card16HistoryController(Scene *scene) : HistoryController(scene, GameDefinition::of(Game::Card16).history) {}
};
