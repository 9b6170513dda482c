#pragma once
// The table a bet board is configured by: its positions in canonical order (request
// parameters, stored keys and ticket lines all follow it), its group buttons, its random
// picks, and the few rules in which the boards of the four games differ.
#include "core/Protocol.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

struct BoardPosition
{
    QString name;       // "sj"
    QString ticketCode; // "JS", the code on the ticket's bet lines
    QString stakeKey;   // "sj_chip_point", the stored stake of the last ticket sent
    // Counted in the price, sent, stored and printed. A spare position that stands for
    // nothing (the Number board's last two) is not.
    bool priced = true;
};

// One random-pick count: every position of stakeAll gets a chip, then one drawn member of
// each stakeOneOf group gets a chip, then one drawn member of each setBackOneOf group is
// set back to 0. Every draw is uniform within its group and independent of the others.
struct RandomRule
{
    QVector<int> stakeAll;
    QVector<QVector<int>> stakeOneOf;
    QVector<QVector<int>> setBackOneOf;
};

struct BoardTable
{
    Game game = Game::Card12;
    QVector<BoardPosition> positions;
    QHash<QString, QVector<int>> groups;   // group button -> positions
    QMap<int, RandomRule> randomPicks;     // count -> rule; any other count leaves the board cleared
    bool betLineComma = true;              // entries of a first document end with ","
    bool duplicateComma = true;            // entries of a duplicate end with ","
    bool storePointsAfterSuccess = false;  // store the stakes again before the clear after a sale

    int indexOf(const QString &name) const;
    QVector<int> indexesOf(const QStringList &names) const;
};

namespace BoardTables {
const BoardTable &card12();
// The table of a game's board, or nullptr while that board does not exist yet.
const BoardTable *forGame(Game g);
}
