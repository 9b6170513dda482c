/*
 * Builds the wheel of a game's scene and connects the scene's controllers to one another.
 * makeWheel links the wheel and the screen in both directions; wire then joins screen, board and
 * history through signals and publishes them under role names. Both work on a scene and
 * controllers the caller has already made, so the controllers must exist before wire runs.
 */
#include "scenes/GameScene.h"

#include "board/StakeBoard.h"
#include "draw/DrawCycle.h"
#include "history/HistoryController.h"
#include "wheel/PickerWheel.h"

namespace GameScene {

PickerWheel *makeWheel(Scene *scene, const WheelTable &table, DrawCycle *screen)
{
    auto *wheel = new PickerWheel(scene, table.singleRing);
    for (int ring : {1, 2}) {
        // A single-ring table ends the loop here, so its ring2 list is not read.
        if (ring == 2 && table.singleRing)
            break;
        // Underlining goes by label, so pieces that share a label listed in table.underlined are
        // all underlined, on either ring.
        for (const WheelPieceSpec &p : ring == 1 ? table.ring1 : table.ring2)
            wheel->addPiece(ring, p.icon, p.label, p.amount)->Underlined = table.underlined.contains(p.label);
    }
    wheel->setScreen(screen);
    screen->pickerWheel = wheel;
    return wheel;
}

void wire(Scene *scene, DrawCycle *draw, PickerWheel *wheel, StakeBoard *board, HistoryController *history)
{
    scene->setRole(QStringLiteral("draw"), draw);
    scene->setRole(QStringLiteral("wheel"), wheel);
    board->setGameidText(draw->gameidLabel());
    QObject::connect(draw, &DrawCycle::drawClosed, board, &StakeBoard::Clear);
    QObject::connect(board, &StakeBoard::storedBalanceChanged, draw, &DrawCycle::showStoredBalance);
    // The keys of the screen: BUY also waits for the screen's bet button; nothing acts under
    // the history window, and only History and the lobby under the loading overlay.
    board->keys()->setScreen(draw->BetBtn, draw->HistoryWindow, draw->LoadingWindoww);
    QObject::connect(board->keys(), &BoardKeys::historyPressed, draw, &DrawCycle::Openhistory);
    QObject::connect(board->keys(), &BoardKeys::lobbyPressed, draw, &DrawCycle::gotoMenu);
    scene->setRole(QStringLiteral("board"), board);
    history->setHistoryWindow(draw->HistoryWindow);
    history->setGameidText(draw->gameidLabel());
    QObject::connect(history, &HistoryController::balanceChanged, draw, &DrawCycle::UpdateBalance);
    scene->setRole(QStringLiteral("history"), history);
}
} // namespace GameScene
