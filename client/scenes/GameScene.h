#pragma once
// A game's scene from its definition: the draw screen, the wheel set with the definition's
// rings and handed its screen, the bet board and the history window, wired to one another
// as every game scene is. A game's row in the scene catalog names its controllers' classes:
//
//     {&Card12Game::definition(), &GameScene::make<init12card, Card12ButtonController, Card12HistoryController>}
#include "core/Scene.h"
#include "core/tables/GameDefinition.h"

class DrawCycle;
class HistoryController;
class PickerWheel;
class StakeBoard;

namespace GameScene {
// The wheel of a scene with the definition's rings; it answers to `screen`.
PickerWheel *makeWheel(Scene *scene, const WheelTable &table, DrawCycle *screen);
// The board buys for the draw whose id the screen shows, is cleared at each draw moment, has
// the screen show the balance a sale stored, and takes the screen's keys (History and the
// lobby among them); the history window is the screen's panel, a cancellation carries that id
// too and has the screen ask for the balance. Registers the layout's roles.
void wire(Scene *scene, DrawCycle *draw, PickerWheel *wheel, StakeBoard *board, HistoryController *history);

template<class Draw, class Board, class History>
Scene *make(const GameDefinition &def)
{
    auto *scene = new Scene(def.screen.scene);
    auto *draw = new Draw(scene);
    PickerWheel *wheel = makeWheel(scene, def.wheel, draw);
    auto *board = new Board(scene);
    auto *history = new History(scene);
    wire(scene, draw, wheel, board, history);
    return scene;
}
} // namespace GameScene
