// The 52-card game's definition: its deck, draw table, wheel, board, history rows,
// ticket values and screen.
#include "games/Card52Game.h"

namespace {
// The four groups of thirteen card codes, in code order: suit letter, suit picture and
// the suit number the wheel gets (hearts is 5).
struct Suit
{
    const char *letter;
    const char *picture;
    int number;
};
const Suit kSuits[4] = {{"S", "s1", 1}, {"D", "s4", 4}, {"C", "s3", 3}, {"H", "s2", 5}};

// Rank 1 is "A", 11 "J", 12 "Q", 13 "K"; every other rank its signed decimal number.
QString rankText(int rank)
{
    switch (rank) {
    case 1: return QStringLiteral("A");
    case 11: return QStringLiteral("J");
    case 12: return QStringLiteral("Q");
    case 13: return QStringLiteral("K");
    default: return QString::number(rank);
    }
}

DeckCard cardOf(const Suit &s, int rank)
{
    return {rankText(rank) + QLatin1String(s.letter), QLatin1String(s.picture), rank, s.number, rankText(rank)};
}

// Every code outside 1..39 reads as a heart of rank code - 39: 0 is the heart "-39".
DeckCard outside(int code) { return cardOf(kSuits[3], code - 39); }
} // namespace

const GameDefinition &Card52Game::definition()
{
    static const Card52Game game;
    return game;
}

Card52Game::Card52Game()
{
    code = QStringLiteral("52card");

    for (const Suit &s : kSuits)
        for (int rank = 1; rank <= 13; ++rank)
            deck.cards.append(cardOf(s, rank));
    deck.outside = &outside;

    draw.resultsKept = 16;
    draw.stripRankLabels = true;
    draw.marks = marks({MarkAction::DrawMoment, MarkAction::LastChance, MarkAction::LastChanceOver,
                        MarkAction::BettingClosed, MarkAction::ClosedOver});
    draw.lastResultFailureLog = QStringLiteral("Failed to get last win amount");
    draw.drawMomentWritesLiveDrawTime = false;
    draw.spinPause = 3.0;
    draw.spinStopsAlertSound = true;
    draw.resultsLog = QStringLiteral("get Result Called");
    draw.resultsLogCard = false;
    draw.detailsAtStop = true;
    draw.resultUpdateHidesLoading = false;
    draw.visResultLog = QStringLiteral("VisResult Called");
    draw.visResultHidesLoading = true;

    // Ring 1: the thirteen ranks; ring 2: the suits by suit number.
    for (int rank = 1; rank <= 13; ++rank)
        wheel.ring1.append({rank, QString(), rankText(rank)});
    wheel.ring2 = suitRing(kSuits[0].number, kSuits[1].number, kSuits[2].number, kSuits[3].number);
    wheel.flickerFrom = 1;
    wheel.flickerTo = 51;
    wheel.stopBeforeIndicator = true;
    wheel.underlined = {QStringLiteral("6"), QStringLiteral("9")};
    wheel.stopHidesCheckTime = true; // the wheel's stop lifts the check-time overlay, as on the 12-card screen

    setBoardPositions({CARD52_BOARD_POSITIONS(BOARD_POSITION_ENTRY)}, QString(), QStringLiteral("_point"));
    setBoardGroups({CARD52_BOARD_GROUPS(BOARD_GROUP_ENTRY)});
    setBoardRowRemovals({CARD52_BOARD_ROW_REMOVALS(BOARD_GROUP_ENTRY)});
    // A random pick of a stakes a different positions, drawn uniformly among the 52.
    for (int a : {2, 4, 8, 10, 12})
        board.randomPicks.insert(a, RandomRule{{}, {}, {}, board.all(), a});
    board.betLineComma = false;
    board.duplicateComma = false;
    // The request sends "total" first and is logged; a refusal clears the board; the stakes
    // sold are stored again at the sale (each press of BET zeroed them); the sound and the
    // balance wait for the end of the second, which runs while the ticket prints.
    PurchaseRules &buy = board.purchase;
    buy.totalFirst = true;
    buy.logRequest = true;
    buy.refusalLog = QStringLiteral("failed");
    buy.refusalClears = true;
    buy.storeSoldAtSale = true;
    buy.soundAfterPause = true;
    buy.pauseWhilePrinting = true;

    // From the keyboard a card is typed by its name: rank, then suit (the ten as 1 and 0).
    typeByCardName();
    keyboard.stakeHint = QStringLiteral("A card: its rank (A, 2 to 9, 10, J, Q, K), then its suit (S, D, C, H). 1, 0, then H stakes the ten of hearts.");

    history.cardNames = deck.names(1, 52);
    history.resultsLog = QStringLiteral("Get Result Called");
    history.reportLog = QStringLiteral("Get Report Called");
    history.documentTitle = QStringLiteral("Veziriv");
    TicketRowLayout &r = history.ticketRow;
    r.childCount = 58;
    r.cancelButton = 0;
    r.idLabel = 1;
    r.addCell(1, QStringLiteral("id: "), QStringLiteral("id"));
    r.timeLabel = 2;
    r.resultLabel = 3;
    r.resultPrefix = QStringLiteral("Result: ");
    r.multiplierInResult = true;
    r.totalLabel = 4;
    r.addCell(4, QStringLiteral("Total: "), QStringLiteral("total"));
    r.wonLabel = 5;
    r.addCell(5, QStringLiteral("Won: "), QStringLiteral("win_amount"));
    // Labels in the board's row order, each with the stake the ticket carries under the
    // position's card code.
    int label = 6;
    for (const BoardPosition &p : board.positions) {
        r.stakeLabels.append(label);
        r.stakeCaptions.append(QString());
        r.addCell(label++, p.ticketCode + QStringLiteral(": "), QStringLiteral("no%1").arg(p.requestNumber));
    }

    ticket = {QStringLiteral("Game : 52CARD"), 8};

    screen = {QStringLiteral("52Card"), QStringLiteral("Card52.qml")};
}
