#pragma once
// The table a bet board is configured by: its positions in canonical order (stored keys
// and ticket lines follow it), its group buttons, its random picks, the form of its
// purchase request, and the few rules in which the boards of the games differ. Each
// game's definition fills one (core/tables/GameDefinition.h).
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QString>
#include <QVector>

struct BoardPosition
{
    QString name;          // "sj"
    QString ticketCode;    // "JS", the code on the ticket's bet lines
    QString stakeKey;      // "sj_chip_point", the stored stake of the last ticket sent
    int requestNumber = 0; // the "no" parameter the stake is sent under: the card code
    // Counted in the price, sent, stored and printed. A spare position that stands for
    // nothing (the Number board's last two) is not.
    bool priced = true;
    // What the agent types to stake it from the keyboard, a key per character, letters in
    // capitals ("KH", "10S", "7"); "" where it has no keys.
    QString keys;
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

// How a board's purchase is sent and what it does around the answer, where the boards of
// the games differ. The defaults are the 12-card board's.
struct PurchaseRules
{
    bool totalFirst = false;  // "total" goes before the stakes in the request, else after them
    bool logRequest = false;  // the request's URL is logged before it is sent
    QString refusalLog;       // logged, with the message right after it, when the server refuses the
                              // ticket; "" logs "purchase refused:" and the message
    bool refusalClears = false;   // a refused ticket clears the board before "Failed" is shown
    bool storeSoldAtSale = false; // the stakes sold are stored again as soon as the sale is known
    // The success sound and the balance label wait for the end of the second after a sale.
    bool soundAfterPause = false;
    // The second after a sale runs while its ticket prints, and the purchase ends once both
    // are over; else the second follows the end of the print.
    bool pauseWhilePrinting = false;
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
    PurchaseRules purchase;

    int indexOf(const QString &name) const;
    QVector<int> indexesOf(const QStringList &names) const;
    QVector<int> all() const; // every position, canonical order

    // The "no" values of a purchase request, "no1" first, for the priced positions' stakes
    // (canonical order): each stake under its position's request number, "0" where no
    // priced position is sent. There is one for every position of the board, so a spare
    // pads the request with "0" (the Number ticket's "no11" and "no12").
    QStringList requestStakes(const QVector<int> &stakes) const;
    // How many of them the ticket names, padding left out: up to the highest request number
    // of a priced position.
    int namedStakes() const;
};
