/*
 * Builds the bet board's table for the 12-card game and looks it up by game. makeCard12() lists
 * the positions first, because the groups and random picks are stored as indexes into that list,
 * resolved from names through indexesOf().
 */
#include "board/BoardTable.h"

#include <QStringList>

int BoardTable::indexOf(const QString &name) const
{
    for (int i = 0; i < positions.size(); ++i)
        if (positions.at(i).name == name)
            return i;
    return -1;
}

// Keeps the order of names and any repeats; each name must exist, which the assert checks only in
// builds that have asserts on.
QVector<int> BoardTable::indexesOf(const QStringList &names) const
{
    QVector<int> out;
    for (const QString &n : names) {
        const int i = indexOf(n);
        Q_ASSERT(i >= 0);
        out.append(i);
    }
    return out;
}

namespace BoardTables {

static BoardTable makeCard12()
{
    BoardTable t;
    t.game = Game::Card12;
    const char *suits = "sdch";
    const char *ranks = "jqk";
    // Suit first, then rank, so a position's index is 3 * s + r: "dq" is 3 * 1 + 1 = 4.
    for (int s = 0; s < 4; ++s) {
        for (int r = 0; r < 3; ++r) {
            const QString name = QString(QLatin1Char(suits[s])) + QLatin1Char(ranks[r]);
            BoardPosition p;
            p.name = name;
            p.ticketCode = QString(QLatin1Char(ranks[r])).toUpper() + QString(QLatin1Char(suits[s])).toUpper();
            p.stakeKey = name + QStringLiteral("_chip_point");
            t.positions.append(p);
        }
    }
    const auto group = [&t](const char *key, const QStringList &names) {
        t.groups.insert(QLatin1String(key), t.indexesOf(names));
    };
    group("AllKings", {"sk", "dk", "ck", "hk"});
    group("AllQueens", {"sq", "dq", "cq", "hq"});
    group("AllJocky", {"sj", "dj", "cj", "hj"});
    group("AllSpread", {"sj", "sq", "sk"});
    group("AllDiamond", {"dj", "dq", "dk"});
    group("AllClubs", {"cj", "cq", "ck"});
    group("AllHearts", {"hj", "hq", "hk"});

    // The four pick groups, each listed in the order of its draw numbers.
    const QVector<int> g1 = t.indexesOf({"dk", "sk", "ck"});
    const QVector<int> g2 = t.indexesOf({"cq", "hk", "hq", "sq"});
    const QVector<int> g3 = t.indexesOf({"dq", "dj", "sj"});
    const QVector<int> g4 = t.indexesOf({"cj", "hj"});
    QVector<int> all;
    for (int i = 0; i < t.positions.size(); ++i)
        all.append(i);
    t.randomPicks.insert(2, RandomRule{{}, {g1, g2}, {}});
    t.randomPicks.insert(4, RandomRule{{}, {g1, g2, g3, g4}, {}});
    // The four groups share no position and cover all twelve, so setting one back in each leaves
    // 12 - 4 = 8 chips; using two groups leaves 10.
    t.randomPicks.insert(8, RandomRule{all, {}, {g1, g2, g3, g4}});
    t.randomPicks.insert(10, RandomRule{all, {}, {g1, g2}});
    return t;
}

const BoardTable &card12()
{
    // Built on first use and kept, so pointers from forGame() stay valid.
    static const BoardTable t = makeCard12();
    return t;
}

const BoardTable *forGame(Game g)
{
    switch (g) {
    case Game::Card12: return &card12();
    default: return nullptr;
    }
}
} // namespace BoardTables
