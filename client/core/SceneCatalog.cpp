/*
 * Fills the scene manager with the terminal's scenes, pairing each name with its layout and
 * factory; names must be registered before they are loaded.
 */
#include "core/SceneCatalog.h"
#include "core/Scene.h"

namespace SceneCatalog {
void registerAll()
{
    SceneManager *m = SceneManager::instance();
    m->registerScene(QStringLiteral("Login"), QStringLiteral("Login.qml"), &makeLogin);
    m->registerScene(QStringLiteral("Menu"), QStringLiteral("Menu.qml"), &makeMenu);
    m->registerScene(QStringLiteral("12Card"), QStringLiteral("Card12.qml"), &makeCard12);
    for (const char *name : {"16Card", "52Card", "Number"}) {
        // Captured by value below, since the factory runs long after this loop.
        const QString n = QLatin1String(name);
        m->registerScene(n, QStringLiteral("ComingSoon.qml"), [n] { return makeComingSoon(n); });
    }
}

Scene *makeComingSoon(const QString &name)
{
    return new Scene(name);
}
} // namespace SceneCatalog
