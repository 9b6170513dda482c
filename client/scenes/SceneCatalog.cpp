/*
 * Keeps the table of games and turns its rows into registered scenes. One list, reached through
 * rows(), backs the lookup by code, the registration and the set of offered codes. Registering a
 * game hands over only a callback; the scene and its controllers are made when that callback runs
 * makeGame. registerAll covers the rows present when it is called, while addGame registers its own
 * row as it appends it.
 */
#include "scenes/SceneCatalog.h"
#include "core/SaleCheck.h"
#include "core/Scene.h"
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"
#include "scenes/GameScene.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card12/init12card.h"
#include "scenes/card16/Card16ButtonController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "scenes/card16/init16card.h"
#include "scenes/card52/Card52HistoryController.h"
#include "scenes/card52/card52buttoncon.h"
#include "scenes/card52/init52Card.h"
#include "scenes/number/NumButtonController.h"
#include "scenes/number/NumHistoryController.h"
#include "scenes/number/initNumcard.h"

namespace SceneCatalog {
namespace {
// The list is built on the first call and shared from then on, so a row appended by addGame is
// seen by later lookups.
QVector<GameRow> &rows()
{
    static QVector<GameRow> list{
        {&Card12Game::definition(), &GameScene::make<init12card, Card12ButtonController, Card12HistoryController>},
        {&Card16Game::definition(), &GameScene::make<init16card, Card16ButtonController, Card16HistoryController>},
        {&Card52Game::definition(), &GameScene::make<init52Card, card52buttoncon, Card52HistoryController>},
        {&NumberGame::definition(), &GameScene::make<initNumcard, NumButtonController, NumHistoryController>},
    };
    return list;
}

void registerGame(const GameRow &row)
{
    const QString qml = row.built() ? row.game->screen.qmlFile : QStringLiteral("ComingSoon.qml");
    // The row is captured by value: a reference into the list could dangle once an append moves
    // its storage.
    SceneManager::instance()->registerScene(row.game->screen.scene, qml, [row] { return makeGame(row); });
}
} // namespace

const QVector<GameRow> &games() { return rows(); }

const GameDefinition *game(const QString &code)
{
    // With two rows of the same code, the earlier one wins.
    for (const GameRow &row : rows())
        if (row.game->code == code)
            return row.game;
    return nullptr;
}

void addGame(const GameRow &row)
{
    rows().append(row);
    registerGame(row);
}

void registerAll()
{
    SceneManager *m = SceneManager::instance();
    m->registerScene(QStringLiteral("Login"), QStringLiteral("Login.qml"), &makeLogin);
    m->registerScene(QStringLiteral("Menu"), QStringLiteral("Menu.qml"), &makeMenu);
    for (const GameRow &row : rows())
        registerGame(row);
}

Scene *makeGame(const GameRow &row)
{
    // A sale or cancellation still being checked for a game this terminal does not offer
    // cannot be resumed by any screen.
    QStringList offered;
    // Collected afresh for each scene, so a game added later counts as offered too, as does a row
    // without a builder.
    for (const GameRow &r : rows())
        offered.append(r.game->code);
    SaleCheck::dropOtherGames(offered);
    return row.built() ? row.make(*row.game) : makeComingSoon(row.game->screen.scene);
}

// Relies on the 12-card row being first; addGame appends, so it keeps that place.
Scene *makeCard12() { return makeGame(rows().first()); }

Scene *makeComingSoon(const QString &name)
{
    return new Scene(name);
}
} // namespace SceneCatalog
