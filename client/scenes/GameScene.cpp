#include "scenes/GameScene.h"

#include "board/StakeBoard.h"
#include "draw/DrawCycle.h"
#include "history/HistoryController.h"
#include "wheel/PickerWheel.h"

namespace GameScene {

PickerWheel *makeWheel(Scene *scene, const WheelTable &table, DrawCycle *screen)
{
    auto *wheel = new PickerWheel(scene, table.singleRing);
    for (const WheelPieceSpec &p : table.ring1)
        wheel->addPiece(1, p.icon, p.label, p.amount);
    if (!table.singleRing)
        for (const WheelPieceSpec &p : table.ring2)
            wheel->addPiece(2, p.icon, p.label, p.amount);
    wheel->setScreen(screen);
    screen->pickerWheel = wheel;
    return wheel;
}

void wire(Scene *scene, DrawCycle *draw, PickerWheel *wheel, StakeBoard *board, HistoryController *history)
{
    scene->setRole(QStringLiteral("draw"), draw);
    scene->setRole(QStringLiteral("wheel"), wheel);
    board->setGameidText(draw->gameidLabel());
    scene->setRole(QStringLiteral("board"), board);
    history->setHistoryWindow(draw->HistoryWindow);
    history->setGameidText(draw->gameidLabel());
    scene->setRole(QStringLiteral("history"), history);
}
} // namespace GameScene
