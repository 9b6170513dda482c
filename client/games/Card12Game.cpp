// The 12-card game's definition: its deck, draw table, wheel, board, history rows,
// ticket values and screen.
#include "games/Card12Game.h"

namespace {
// A code outside the deck has no name, leaves the picture chosen last and goes to the
// wheel as it is, with the suit number 4.
DeckCard outside(int code) { return {QString(), QString(), code, 4, QString()}; }
} // namespace

const QStringList &Card12Game::faceCardNames()
{
    static const QStringList names{"JS", "QS", "KS", "JD", "QD", "KD", "JC", "QC",
                                   "KC", "JH", "QH", "KH", "AS", "AD", "AC", "AH"};
    return names;
}

TicketRowLayout Card12Game::ticketRow(const QStringList &stakeCaptions)
{
    TicketRowLayout r;
    r.childCount = 19;
    r.idLabel = 0;
    r.addCell(0, QString(), QStringLiteral("id"));
    r.addStakes(1, stakeCaptions);
    r.totalLabel = 13;
    r.addCell(13, QString(), QStringLiteral("total"));
    r.wonLabel = 14;
    r.addCell(14, QString(), QStringLiteral("win_amount"));
    r.timeLabel = 15;
    r.cancelButton = 16;
    r.gameIdLabel = 17;
    r.addCell(17, QString(), QStringLiteral("game_id"));
    r.resultLabel = 18;
    r.multiplierInResult = true;
    return r;
}

const GameDefinition &Card12Game::definition()
{
    static const Card12Game game;
    return game;
}

Card12Game::Card12Game()
{
    code = QStringLiteral("12card");

    // The twelve face cards with their pictures s1..s12 and suit numbers 1 to 4; the
    // screen also names the aces (codes 13 to 16), without a picture, as suit 4.
    const QStringList &names = faceCardNames();
    for (int c = 1; c <= 16; ++c) {
        const bool face = c <= 12;
        deck.cards.append({names.at(c - 1), face ? QStringLiteral("s%1").arg(c) : QString(), c,
                           face ? (c - 1) / 3 + 1 : 4, QString()});
    }
    deck.outside = &outside;

    draw.marks = marks({MarkAction::DrawMoment, MarkAction::LastChance, MarkAction::LastChanceOver,
                        MarkAction::BettingClosed, MarkAction::ClosedOver});
    draw.visResultLog = QStringLiteral("Visresult Called 12 card");

    // Ring 1: the twelve face cards by card code; ring 2: the suits by suit number.
    for (int c = 1; c <= 12; ++c)
        wheel.ring1.append({c, deck.card(c).picture, deck.name(c)});
    wheel.ring2 = suitRing(1, 2, 3, 4);
    wheel.flickerFrom = 1;
    wheel.flickerTo = 11;

    setBoardPositions({CARD12_BOARD_POSITIONS(BOARD_POSITION_ENTRY)}, QString(), QStringLiteral("_chip_point"));
    setBoardGroups({CARD12_BOARD_GROUPS(BOARD_GROUP_ENTRY)});
    // The four pick groups, each listed in the order of its draw numbers.
    const QVector<int> g1 = board.indexesOf({"dk", "sk", "ck"});
    const QVector<int> g2 = board.indexesOf({"cq", "hk", "hq", "sq"});
    const QVector<int> g3 = board.indexesOf({"dq", "dj", "sj"});
    const QVector<int> g4 = board.indexesOf({"cj", "hj"});
    board.randomPicks.insert(2, RandomRule{{}, {g1, g2}, {}, {}, 0});
    board.randomPicks.insert(4, RandomRule{{}, {g1, g2, g3, g4}, {}, {}, 0});
    board.randomPicks.insert(8, RandomRule{board.all(), {}, {g1, g2, g3, g4}, {}, 0});
    board.randomPicks.insert(10, RandomRule{board.all(), {}, {g1, g2}, {}, 0});

    // From the keyboard a card is typed by its name: rank, then suit.
    typeByCardName();
    keyboard.stakeHint = QStringLiteral("A card: its rank (J, Q, K), then its suit (S, D, C, H). K then H stakes the king of hearts.");

    history.cardNames = deck.names(1, 12); // the history names the face cards only
    history.documentTitle = QStringLiteral("QUORVANE");
    history.ticketRow = ticketRow(history.cardNames);

    ticket = {QStringLiteral("Game : Vodev 12"), 7};

    screen = {QStringLiteral("12Card"), QStringLiteral("Card12.qml")};
}
