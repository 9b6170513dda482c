#pragma once
// Every scene the terminal knows, by name, with the QML file of its layout: the login
// screen, the lobby, and one scene for each game the terminal offers. A game's row names its
// definition (games/) and the controllers its scene is built from (this floor's own, one
// folder per game); this is the only place that names them.
#include <QString>
#include <QVector>

class GameDefinition;
class Scene;

namespace SceneCatalog {

// A game the terminal offers: its definition and how its scene is built from it. A row
// without a builder is a game whose screen is not built yet: its scene opens the "not
// available yet" screen.
struct GameRow
{
    const GameDefinition *game = nullptr;
    Scene *(*make)(const GameDefinition &) = nullptr;
    bool built() const { return make != nullptr; }
};

// Every game's row, in the lobby's order.
const QVector<GameRow> &games();
// The definition of the game with that code ("12card"), or nullptr.
const GameDefinition *game(const QString &code);
// Adds a game's row and registers its scene; a game defined elsewhere (a test's own) is
// offered as the games of the list are.
void addGame(const GameRow &row);

void registerAll();

Scene *makeLogin();      // login/
Scene *makeMenu();       // login/
// A game's scene as its row builds it, or its "not available yet" screen.
Scene *makeGame(const GameRow &row);
Scene *makeCard12();
Scene *makeComingSoon(const QString &name); // a game this terminal does not offer yet
}
