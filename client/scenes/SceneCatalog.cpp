#include "scenes/SceneCatalog.h"
#include "core/Scene.h"
#include "games/Card12Game.h"

namespace SceneCatalog {
void registerAll()
{
    SceneManager *m = SceneManager::instance();
    m->registerScene(QStringLiteral("Login"), QStringLiteral("Login.qml"), &makeLogin);
    m->registerScene(QStringLiteral("Menu"), QStringLiteral("Menu.qml"), &makeMenu);
    for (const GameDefinition *game : GameDefinition::all()) {
        const QString qml = game->screen.built() ? game->screen.qmlFile : QStringLiteral("ComingSoon.qml");
        m->registerScene(game->screen.scene, qml, [game] { return makeGame(*game); });
    }
}

Scene *makeGame(const GameDefinition &game)
{
    return game.screen.built() ? game.screen.make(game) : makeComingSoon(game.screen.scene);
}

Scene *makeCard12() { return makeGame(Card12Game::definition()); }

Scene *makeComingSoon(const QString &name)
{
    return new Scene(name);
}
} // namespace SceneCatalog
