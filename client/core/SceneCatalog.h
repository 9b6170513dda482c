#pragma once
// Every scene the terminal knows, by name, with the QML file of its layout.
#include <QString>

class Scene;

namespace SceneCatalog {
void registerAll();

// Factories, one per scene, each defined beside its controllers.
Scene *makeLogin();      // login/
Scene *makeMenu();       // login/
Scene *makeCard12();     // draw/
Scene *makeComingSoon(const QString &name); // a game this terminal does not offer yet
}
