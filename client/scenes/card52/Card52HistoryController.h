/*
 * Binds the shared history window to the 52-card definition; its behaviour comes from
 * HistoryController and none is added here.
 */
#pragma once
// The history window of the 52-card screen.
#include "games/Card52Game.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class Card52HistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit Card52HistoryController(Scene *scene) : HistoryController(scene, Card52Game::definition()) {}
};
