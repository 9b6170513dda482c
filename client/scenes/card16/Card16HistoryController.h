/*
 * Gives the shared history window the 16-card definition; the class adds no state or behaviour of
 * its own to it.
 */
#pragma once
// The history window of the 16-card screen.
#include "games/Card16Game.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class Card16HistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit Card16HistoryController(Scene *scene) : HistoryController(scene, Card16Game::definition()) {}
};
