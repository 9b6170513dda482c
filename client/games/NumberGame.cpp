// The Number game's definition: its deck, draw table, wheel, board, history rows,
// ticket values and screen.
#include "games/NumberGame.h"

namespace {
// A code outside 1..10 has no name, leaves the picture chosen last and still goes to the
// wheel as it is.
DeckCard outside(int code) { return {QString(), QString(), code, 0, QString()}; }
} // namespace

const GameDefinition &NumberGame::definition()
{
    static const NumberGame game;
    return game;
}

NumberGame::NumberGame()
{
    code = QStringLiteral("number");

    // Card code k stands for the number k - 1, shown by the picture s<k>.
    for (int c = 1; c <= 10; ++c)
        deck.cards.append({QString::number(c - 1), QStringLiteral("s%1").arg(c), c, 0, QString()});
    deck.outside = &outside;

    // The 9-second mark does nothing here: the betting-closed notice stays to the draw.
    draw.marks = marks({MarkAction::DrawMoment, MarkAction::LastChance, MarkAction::LastChanceOver,
                        MarkAction::BettingClosed});
    draw.loadingCountdownEveryFrame = false;
    // A details failure keeps the screen open; while no countdown runs after one (the
    // network dropped at the draw moment), the details are asked again every 5 seconds.
    draw.detailsFailureToLobby = false;
    draw.detailsRetrySeconds = 5;
    draw.lastResultFailureToLobby = true;
    // Betting closes at 11 seconds, as on the card screens (the server refuses every ticket
    // for a draw that close to its time), and the betting-closed notice stays up to the
    // draw; the draw moment leaves the live draw time alone and sounds no_bid again as the
    // notice goes.
    draw.drawMomentWritesLiveDrawTime = false;
    draw.drawMomentSoundsNoBid = true;
    draw.spinStopsAlertSound = true;
    draw.spinHidesLastChance = true;
    draw.resultsBalance = ResultsBalance::BeforeAndAfter;
    draw.resultsLogCard = false;
    draw.detailsAtStop = true;
    draw.resultUpdateHidesLoading = false;
    draw.visResultLog = QStringLiteral("VisResult Called");
    draw.visResultHidesLoading = true;

    // One ring with a piece per result code; its label, the number, is the piece as the
    // wheel draws it and the result shown at the stop.
    wheel.singleRing = true;
    for (int c = 1; c <= 10; ++c)
        wheel.ring1.append({c, QString(), deck.name(c)});
    wheel.flickerFrom = 1;
    wheel.flickerTo = 9;
    wheel.flickerShowsNumber = true;
    wheel.underlined = {QStringLiteral("6"), QStringLiteral("9")};

    // Numbers 0 to 9 on the first ten positions; hq and hk are spares (sent as 0).
    setBoardPositions({NUMBER_BOARD_POSITIONS(BOARD_POSITION_ENTRY)}, QStringLiteral("No "), QStringLiteral("_chip_point"));
    for (BoardPosition &p : board.positions) {
        if (p.requestNumber > deck.cards.size()) {
            p.priced = false;
            p.ticketCode.clear();
        }
    }
    setBoardGroups({NUMBER_BOARD_GROUPS(BOARD_GROUP_ENTRY)});
    // A random pick of a stakes a different numbers, drawn uniformly among the ten.
    const QVector<int> numbers = board.indexesOf({"sj", "sq", "sk", "dj", "dq", "dk", "cj", "cq", "ck", "hj"});
    for (int a : {2, 4, 8, 10})
        board.randomPicks.insert(a, RandomRule{{}, {}, {}, numbers, a});
    board.removalKeepsStake = true;

    // From the keyboard a number is its digit (the spares have no key).
    typeByCardName();
    keyboard.stakeHint = QStringLiteral("A number: its digit, 0 to 9 (the keypad's too).");

    history.cardNames = deck.names(1, 10);
    history.documentTitle = QStringLiteral("QUORVANE");
    // The Number ticket carries twelve stakes; the last two are always 0 and name no number.
    history.ticketRow = Card12Game::ticketRow(history.cardNames + QStringList{QString(), QString()});

    ticket = {QStringLiteral("Game : Number Game"), 7};

    screen = {QStringLiteral("Number"), QStringLiteral("Number.qml")};
}
