/*
 * Builds the constant tables that describe how each game's history rows are laid out: which child
 * shows which ticket field, which one is the cancel button, and how card codes turn into names.
 * Each builder fills a table from scratch, except the Number one, which starts from a copy of the
 * twelve-card table. forGame() keeps the finished tables for the whole run and hands out
 * references. Label numbers are child positions in the row, so they have to agree with childCount
 * and with the row template.
 */
#include "history/HistoryGameTable.h"

// Starts with childCount text entries and turns one into the button. A cancelButton outside 0 to
// childCount - 1 leaves a row of text only instead of writing past the vector.
QVector<ListRow::Kind> TicketRowLayout::kinds() const
{
    QVector<ListRow::Kind> k(childCount, ListRow::Kind::Text);
    if (cancelButton >= 0 && cancelButton < childCount)
        k[cancelButton] = ListRow::Kind::Button;
    return k;
}

QVector<ListRow::Kind> ResultRow::kinds()
{
    return {ListRow::Kind::Text, ListRow::Kind::Text, ListRow::Kind::Text};
}

// Codes count from 1, so code 1 reads index 0. Zero, negative and too large codes give a null
// string. The range check runs on the 64-bit value, before the cast to int could cut it down.
QString HistoryGameTable::cardName(qint64 code) const
{
    if (code < 1 || code > cardNames.size())
        return QString();
    return cardNames.at(int(code - 1));
}

namespace {

const QStringList kFaces12 = {"JS", "QS", "KS", "JD", "QD", "KD", "JC", "QC", "KC", "JH", "QH", "KH"};
const QStringList kRanks = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

QString key(int n) { return QStringLiteral("no%1").arg(n); }

// Ticket stakes "no1".."noN" on consecutive labels from `first`.
void addStakes(TicketRowLayout &r, int first, const QStringList &captions)
{
    for (int i = 0; i < captions.size(); ++i) {
        r.stakeLabels.append(first + i);
        r.stakeCaptions.append(captions.at(i));
        r.cells.append({first + i, QString(), key(i + 1)});
    }
}

// Stakes fill labels 1 to 12, between the id and the total. The time and result labels get an
// index but no cell, as they are not listed as a plain prefix and ticket field.
HistoryGameTable card12Table()
{
    HistoryGameTable t;
    t.game = Game::Card12;
    t.cardNames = kFaces12;
    t.documentTitle = QStringLiteral("QUORVANE");
    TicketRowLayout &r = t.ticketRow;
    r.childCount = 19;
    r.idLabel = 0;
    r.cells.append({0, QString(), QStringLiteral("id")});
    addStakes(r, 1, kFaces12);
    r.totalLabel = 13;
    r.cells.append({13, QString(), QStringLiteral("total")});
    r.wonLabel = 14;
    r.cells.append({14, QString(), QStringLiteral("win_amount")});
    r.timeLabel = 15;
    r.cancelButton = 16;
    r.gameIdLabel = 17;
    r.cells.append({17, QString(), QStringLiteral("game_id")});
    r.resultLabel = 18;
    r.multiplierInResult = true;
    return t;
}

// Code 1 names "0" and code 10 names "9". Labels and cells are kept from the copied table, which
// works because its stake cells hold keys and no card names.
HistoryGameTable numberTable()
{
    HistoryGameTable t = card12Table();
    t.game = Game::Number;
    t.cardNames.clear();
    for (int d = 0; d <= 9; ++d)
        t.cardNames.append(QString::number(d));
    // The Number ticket carries twelve stakes; the last two are always 0 and name no number.
    QStringList captions = t.cardNames;
    // The two empty captions keep the list at twelve entries, in step with the twelve stakeLabels.
    captions << QString() << QString();
    t.ticketRow.stakeCaptions = captions;
    return t;
}

// The four aces follow the face cards as codes 13 to 16. Stakes take labels 2 to 17, so the result
// label starts at 18. The multiplier has a label of its own here, and multiplierInResult is left
// unset.
HistoryGameTable card16Table()
{
    HistoryGameTable t;
    t.game = Game::Card16;
    t.cardNames = kFaces12;
    t.cardNames << "AS" << "AD" << "AC" << "AH";
    t.documentTitle = QStringLiteral("QUORVANE");
    TicketRowLayout &r = t.ticketRow;
    r.childCount = 25; // children 0 and 23 stay as the template has them
    r.idLabel = 1;
    r.cells.append({1, QString(), QStringLiteral("id")});
    addStakes(r, 2, t.cardNames);
    r.resultLabel = 18;
    r.totalLabel = 19;
    r.cells.append({19, QStringLiteral("TOTAL: "), QStringLiteral("total")});
    r.wonLabel = 20;
    r.cells.append({20, QStringLiteral("WON: "), QStringLiteral("win_amount")});
    r.timeLabel = 21;
    r.cancelButton = 22;
    r.multiplierLabel = 24;
    return t;
}

HistoryGameTable card52Table()
{
    HistoryGameTable t;
    t.game = Game::Card52;
    // The nesting order fixes the card codes: "AS" is 1, "KS" 13, "AD" 14 and "KH" 52. The
    // firstCode values further down depend on it.
    for (const char *suit : {"S", "D", "C", "H"})
        for (const QString &rank : kRanks)
            t.cardNames.append(rank + QLatin1String(suit));
    t.resultsLog = QStringLiteral("Get Result Called");
    t.reportLog = QStringLiteral("Get Report Called");
    t.documentTitle = QStringLiteral("Veziriv");
    TicketRowLayout &r = t.ticketRow;
    r.childCount = 58;
    r.cancelButton = 0;
    r.idLabel = 1;
    r.cells.append({1, QStringLiteral("id: "), QStringLiteral("id")});
    r.timeLabel = 2;
    r.resultLabel = 3;
    r.resultPrefix = QStringLiteral("Result: ");
    r.multiplierInResult = true;
    r.totalLabel = 4;
    r.cells.append({4, QStringLiteral("Total: "), QStringLiteral("total")});
    r.wonLabel = 5;
    r.cells.append({5, QStringLiteral("Won: "), QStringLiteral("win_amount")});
    // Labels in the board's row order (spades, hearts, clubs, diamonds); stakes by card
    // code (spades 1-13, diamonds 14-26, clubs 27-39, hearts 40-52).
    struct Suit { const char *letter; int firstCode; };
    int position = 6;
    // Position follows the board while the key follows the card code. "2H" is the second heart, so
    // it sits at position 6 + 13 + 1 = 20 and reads "no41". The last diamond ends at 57, which
    // matches childCount 58.
    for (const Suit &s : {Suit{"S", 1}, Suit{"H", 40}, Suit{"C", 27}, Suit{"D", 14}}) {
        for (int i = 0; i < 13; ++i) {
            const QString name = kRanks.at(i) + QLatin1String(s.letter);
            r.stakeLabels.append(position);
            r.stakeCaptions.append(QString());
            r.cells.append({position, name + QStringLiteral(": "), key(s.firstCode + i)});
            ++position;
        }
    }
    return t;
}

} // namespace

const HistoryGameTable &HistoryGameTable::forGame(Game g)
{
    // Built once, on the first call, and never changed, so callers may hold the reference for as
    // long as the program runs.
    static const HistoryGameTable c12 = card12Table();
    static const HistoryGameTable c16 = card16Table();
    static const HistoryGameTable c52 = card52Table();
    static const HistoryGameTable num = numberTable();
    switch (g) {
    case Game::Card12: return c12;
    case Game::Card16: return c16;
    case Game::Card52: return c52;
    case Game::Number: return num;
    }
    // Reached only by a value outside the four enumerators.
    return c12;
}
