/*
 * Turns a game's compact lists into its filled tables and answers card lookups by code. The deck
 * and then the positions must be filled first, because ticket codes take their names from the deck
 * and groups are stored as indexes into the positions. Filling the positions again leaves those
 * stored indexes as they were.
 */
#include "core/tables/GameDefinition.h"

#include <QStringList>

DeckCard Deck::card(int code) const
{
    // Codes start at 1: with 12 cards, code 12 reads index 11, while 0 and 13 go to outside, or
    // give an empty card when none is set.
    if (code >= 1 && code <= cards.size())
        return cards.at(code - 1);
    return outside ? outside(code) : DeckCard();
}

QStringList Deck::names(int first, int last) const
{
    QStringList out;
    for (int code = first; code <= last; ++code)
        out.append(name(code));
    return out;
}

void GameDefinition::setBoardPositions(std::initializer_list<BoardListEntry> list, const QString &codePrefix,
                                       const QString &keySuffix)
{
    board.positions.clear();
    for (const BoardListEntry &e : list) {
        BoardPosition p;
        p.name = QLatin1String(e.name);
        p.ticketCode = codePrefix + deck.name(e.requestNumber);
        p.stakeKey = p.name + keySuffix;
        p.requestNumber = e.requestNumber;
        board.positions.append(p);
    }
}

static QHash<QString, QVector<int>> groupsOf(const BoardTable &board, std::initializer_list<BoardGroupEntry> list)
{
    QHash<QString, QVector<int>> out;
    // A name listed twice keeps only its last entry, since insert replaces the value.
    for (const BoardGroupEntry &e : list)
        out.insert(QLatin1String(e.name), board.indexesOf(QString::fromLatin1(e.positions).split(QLatin1Char(','))));
    return out;
}

void GameDefinition::setBoardGroups(std::initializer_list<BoardGroupEntry> list)
{
    board.groups = groupsOf(board, list);
}

void GameDefinition::setBoardRowRemovals(std::initializer_list<BoardGroupEntry> list)
{
    board.rowRemovals = groupsOf(board, list);
}

void GameDefinition::typeByCardName()
{
    // Spare positions must be marked unpriced before this runs, as setBoardPositions leaves every
    // position priced and they would get keys too.
    for (BoardPosition &p : board.positions)
        p.keys = p.priced ? deck.name(p.requestNumber).toUpper() : QString();
}

QVector<DrawMark> GameDefinition::marks(std::initializer_list<MarkAction> actions)
{
    QVector<DrawMark> out;
    for (MarkAction a : actions) {
        int second = 0;
        switch (a) {
        case MarkAction::DrawMoment: second = 0; break;
        case MarkAction::LastChance: second = 30; break;
        case MarkAction::LastChanceOver: second = 28; break;
        case MarkAction::BettingClosed: second = 11; break;
        case MarkAction::ClosedOver: second = 9; break;
        }
        // Marks stay in the order listed; DrawCycle::markStateAt sorts its own copy by second.
        out.append({second, a});
    }
    return out;
}

QVector<WheelPieceSpec> GameDefinition::suitRing(int spades, int diamonds, int clubs, int hearts)
{
    return {{spades, QStringLiteral("spades"), QString()},
            {diamonds, QStringLiteral("diamonds"), QString()},
            {clubs, QStringLiteral("clubs"), QString()},
            {hearts, QStringLiteral("hearts"), QString()}};
}
