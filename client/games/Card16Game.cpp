// The 16-card game's definition: its deck, draw table, wheel, board, history rows,
// ticket values and screen.
#include "games/Card16Game.h"

namespace {
// A code outside the deck has no name, leaves the picture chosen last and goes to the
// wheel as the jack of spades.
DeckCard outside(int) { return {QString(), QString(), 1, 1, QString()}; }

// Suit numbers by suit (spades, diamonds, clubs, hearts): hearts is 5.
const int kSuits[4] = {1, 2, 3, 5};
} // namespace

const GameDefinition &Card16Game::definition()
{
    static const Card16Game game;
    return game;
}

Card16Game::Card16Game()
{
    code = QStringLiteral("16card");

    // Codes 1 to 12 are the face cards (rank 1 jack, 2 queen, 3 king), 13 to 16 the aces
    // (rank 4); the wheel gets the rank and the suit number.
    const QStringList &names = Card12Game::faceCardNames();
    for (int c = 1; c <= 16; ++c) {
        const bool ace = c > 12;
        const int suit = ace ? c - 13 : (c - 1) / 3;
        deck.cards.append({names.at(c - 1), QStringLiteral("s%1").arg(c), ace ? 4 : (c - 1) % 3 + 1, kSuits[suit], QString()});
    }
    deck.outside = &outside;

    draw.timeleftDecimal = true;
    draw.timeleftOffset = 0;
    draw.marks = marks({MarkAction::DrawMoment, MarkAction::LastChance, MarkAction::LastChanceOver,
                        MarkAction::BettingClosed, MarkAction::ClosedOver});
    draw.resultsBalance = ResultsBalance::Never;
    draw.balanceRefreshPause = 2.0;
    draw.wonLog = QStringLiteral("last Won called");
    draw.wonFailureHidesLoading = false;
    draw.detailsAtStop = true;
    draw.resultUpdateHidesLoading = false;
    draw.visResultHidesLoading = true;

    // Ring 1: the ranks jack, queen, king, ace; ring 2: the suits by suit number.
    const char *ranks[] = {"J", "Q", "K", "A"};
    for (int r = 1; r <= 4; ++r)
        wheel.ring1.append({r, QString(), QLatin1String(ranks[r - 1])});
    wheel.ring2 = suitRing(kSuits[0], kSuits[1], kSuits[2], kSuits[3]);
    wheel.flickerFrom = 1;
    wheel.flickerTo = 15;
    wheel.stopBeforeIndicator = true;
    wheel.stopHidesCheckTime = false;

    setBoardPositions({CARD16_BOARD_POSITIONS(BOARD_POSITION_ENTRY)}, QString(), QStringLiteral("_chip_point"));
    setBoardGroups({CARD16_BOARD_GROUPS(BOARD_GROUP_ENTRY)});
    const auto of = [this](const QStringList &names) { return board.indexesOf(names); };
    const QVector<int> spades = of({"sk", "sa", "sq", "sj"});
    const QVector<int> diamonds = of({"dj", "dq", "dk", "da"});
    const QVector<int> clubs = of({"cj", "cq", "ck", "ca"});
    const QVector<int> hearts = of({"hj", "hq", "hk", "ha"});
    board.randomPicks.insert(2, RandomRule{{}, {of({"dk", "sk", "ck", "sa", "da"}), of({"cq", "hk", "hq", "sq", "ca", "ha"})}, {}, {}, 0});
    board.randomPicks.insert(4, RandomRule{{}, {of({"da", "sk", "ck"}), of({"cq", "ha", "hq", "sq"}), of({"dq", "dj", "sj"}), of({"cj", "hj"})}, {}, {}, 0});
    board.randomPicks.insert(8, RandomRule{of({"dk", "sa", "ck", "ca", "hk", "hq", "sq", "dq", "dj", "sj", "cj", "hj"}), {},
                                           {of({"dk", "sa", "ck"}), of({"ca", "hk", "hq", "sq"}), of({"dq", "dj", "sj"}), of({"cj", "hj"})}, {}, 0});
    board.randomPicks.insert(10, RandomRule{of({"sj", "sq", "sk", "sa", "dj", "dq", "hj", "hq", "hk", "ca", "cq", "cj"}), {},
                                            {of({"sa", "sk", "ca"}), of({"cq", "hk", "hq", "sq"})}, {}, 0});
    board.randomPicks.insert(12, RandomRule{board.all(), {}, {spades, diamonds, clubs, hearts}, {}, 0});
    board.randomPicks.insert(14, RandomRule{board.all(), {}, {spades, diamonds}, {}, 0});
    board.betLineComma = false; // the first document's entries end without a comma, a duplicate's with one
    board.duplicateComma = true;
    board.storePointsAfterSuccess = true;

    // From the keyboard a card is typed by its name: rank, then suit.
    typeByCardName();
    keyboard.stakeHint = QStringLiteral("A card: its rank (J, Q, K, A), then its suit (S, D, C, H). A then S stakes the ace of spades.");

    history.cardNames = deck.names(1, 16);
    history.documentTitle = QStringLiteral("QUORVANE");
    TicketRowLayout &r = history.ticketRow;
    r.childCount = 25; // children 0 and 23 stay as the template has them
    r.idLabel = 1;
    r.addCell(1, QString(), QStringLiteral("id"));
    r.addStakes(2, history.cardNames);
    r.resultLabel = 18;
    r.totalLabel = 19;
    r.addCell(19, QStringLiteral("TOTAL: "), QStringLiteral("total"));
    r.wonLabel = 20;
    r.addCell(20, QStringLiteral("WON: "), QStringLiteral("win_amount"));
    r.timeLabel = 21;
    r.cancelButton = 22;
    r.multiplierLabel = 24;

    ticket = {QStringLiteral("Game : 16 CARD"), 8};

    screen = {QStringLiteral("16Card"), QStringLiteral("Card16.qml")};
}
