#include "core/Scene.h"
#include "core/SceneCatalog.h"
#include "board/Card12ButtonController.h"
#include "draw/init12card.h"
#include "history/Card12HistoryController.h"
#include "wheel/PickerWheel.h"

// The 12-card scene: its draw screen ("draw"), the wheel ("wheel"), the bet board
// ("board") and the history ("history").
Scene *SceneCatalog::makeCard12()
{
    auto *scene = new Scene(QStringLiteral("12Card"));

    auto *draw = new init12card(scene);
    scene->setRole(QStringLiteral("draw"), draw);

    // Ring 1: the twelve face cards by card code; ring 2: the suits by suit number.
    auto *wheel = new PickerWheel(scene);
    for (int code = 1; code <= 12; ++code)
        wheel->addPiece(1, init12card::picture(code), init12card::cardName(code), code);
    const char *suits[] = {"spades", "diamonds", "clubs", "hearts"};
    for (int suit = 1; suit <= 4; ++suit)
        wheel->addPiece(2, QString::fromLatin1(suits[suit - 1]), QString(), suit);
    draw->pickerWheel = wheel;
    scene->setRole(QStringLiteral("wheel"), wheel);

    // The board buys for the draw whose id the draw screen shows.
    auto *board = new Card12ButtonController(scene, draw->gameidLabel());
    scene->setRole(QStringLiteral("board"), board);

    // The history window is the draw screen's panel; a cancellation carries the game id
    // the draw screen shows.
    auto *history = new Card12HistoryController(scene);
    history->setHistoryWindow(draw->HistoryWindow);
    history->setGameidText(draw->gameidLabel());
    scene->setRole(QStringLiteral("history"), history);

    return scene;
}
