#pragma once
// The history window of the Number game screen.
#include "games/NumberGame.h"
#include "history/HistoryController.h"

#include <QtQml/qqmlregistration.h>

class NumHistoryController : public HistoryController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
public:
    explicit NumHistoryController(Scene *scene) : HistoryController(scene, NumberGame::definition()) {}
};
