#pragma once
// Every scene the terminal knows, by name, with the QML file of its layout. The game
// scenes come from the games' definitions.
#include <QString>

class GameDefinition;
class Scene;

namespace SceneCatalog {
void registerAll();

Scene *makeLogin();      // login/
Scene *makeMenu();       // login/
// A game's scene as its definition builds it, or its "not available yet" screen.
Scene *makeGame(const GameDefinition &game);
Scene *makeCard12();
Scene *makeComingSoon(const QString &name); // a game this terminal does not offer yet
}
