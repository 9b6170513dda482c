/*
 * Gives the shared history window the 12-card definition; the class adds no state or behaviour of
 * its own to it.
 */
#pragma once
// The history window of the 12-card screen.
#include "games/Card12Game.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class Card12HistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit Card12HistoryController(Scene *scene) : HistoryController(scene, Card12Game::definition()) {}
};
