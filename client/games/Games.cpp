// The games this terminal knows, each defined in its own file.
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"

// Keeps the known games in one list and looks a game up there by its code; a game left out of the
// list cannot be found.
const QVector<const GameDefinition *> &GameDefinition::all()
{
    static const QVector<const GameDefinition *> games{&Card12Game::definition(), &Card16Game::definition(),
                                                       &Card52Game::definition(), &NumberGame::definition()};
    return games;
}

// The match is exact, case included: "number" finds the Number game, while "Number" gives nullptr,
// which the caller must be ready for.
const GameDefinition *GameDefinition::byCode(const QString &code)
{
    for (const GameDefinition *d : all())
        if (d->code == code)
            return d;
    return nullptr;
}
