// The games this terminal knows, each defined in its own file.
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"

// The definitions are built on the first call and live until the program ends, so references from
// of() and byCode() stay valid. A definition's constructor must not call these functions: it would
// re-enter this initialisation.
const QVector<const GameDefinition *> &GameDefinition::all()
{
    static const Card12Game card12;
    static const Card16Game card16;
    static const Card52Game card52;
    static const NumberGame number;
    static const QVector<const GameDefinition *> games{&card12, &card16, &card52, &number};
    return games;
}

const GameDefinition &GameDefinition::of(Game g)
{
    for (const GameDefinition *d : all())
        if (d->game == g)
            return *d;
    // A new Game value needs its definition in all() first: the compiler may assume this point is
    // never reached.
    Q_UNREACHABLE();
    return *all().first();
}

const GameDefinition *GameDefinition::byCode(const QString &code)
{
    for (const GameDefinition *d : all())
        if (d->code == code)
            return d;
    return nullptr;
}

TicketGameValues TicketGameValues::forGame(Game g) { return GameDefinition::of(g).ticket; }
