#pragma once
// The table a bet board is configured by: its positions in canonical order (stored keys
// and ticket lines follow it), its group buttons, its random picks, and the few rules in
// which the boards of the four games differ. Each game's definition fills one
// (games/GameDefinition.h).
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

struct BoardPosition
{
    QString name;          // "sj"
    QString ticketCode;    // "JS", the code on the ticket's bet lines
    QString stakeKey;      // "sj_chip_point", the stored stake of the last ticket sent
    int requestNumber = 0; // the "no" parameter the stake is sent under (the card code)
    // Counted in the price, sent, stored and printed. A spare position that stands for
    // nothing (the Number board's last two) is not.
    bool priced = true;
};

// One random-pick count: every position of stakeAll gets a chip, then one drawn member of
// each stakeOneOf group gets a chip, then `distinct` different members of distinctPool get
// a chip each, then one drawn member of each setBackOneOf group is set back to 0. Every
// draw is uniform within its group and independent of the others.
struct RandomRule
{
    QVector<int> stakeAll;
    QVector<QVector<int>> stakeOneOf;
    QVector<QVector<int>> setBackOneOf;
    QVector<int> distinctPool;
    int distinct = 0;
};

struct BoardTable
{
    QVector<BoardPosition> positions;
    QHash<QString, QVector<int>> groups;       // group button -> positions
    // Row removal button -> its row; it acts only while the row's first position holds a stake.
    QHash<QString, QVector<int>> rowRemovals;
    QMap<int, RandomRule> randomPicks;         // count -> rule; any other count leaves the board cleared
    bool betLineComma = true;                  // entries of a first document end with ","
    bool duplicateComma = true;                // entries of a duplicate end with ","
    bool storePointsAfterSuccess = false;      // store the stakes sold again before the clear after a sale
    // A removal acts only when the stake stays above 0 (else it may empty the position).
    bool removalKeepsStake = false;

    int indexOf(const QString &name) const;
    QVector<int> indexesOf(const QStringList &names) const;
    QVector<int> all() const; // every position, canonical order
};
