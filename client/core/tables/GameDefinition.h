#pragma once
// What makes a game itself, in one place: its deck, its draw table, its wheel, its bet
// board, its history rows, its ticket values and its screen. The shared mechanisms (the
// draw cycle, the wheel, the board, the history, the documents) read a definition and never
// ask which game they serve. The tables here hold no game: each game is one kind of
// GameDefinition that fills them in its own file under games/ (Card12Game, ...), and the
// scene catalog (scenes/) offers it.
#include "core/Protocol.h"
#include "core/tables/BoardTable.h"
#include "core/tables/HistoryGameTable.h"
#include "core/tables/KeyTable.h"
#include "core/tables/TicketGameValues.h"

#include <QString>
#include <QVector>
#include <initializer_list>

// One card (or number) of a deck, by the code the server names it with.
struct DeckCard
{
    QString name;        // card name: "QD", "10S", "4"; "" for a code outside the deck
    QString picture;     // picture name ("s5"); "" leaves the picture chosen last
    int wheelResult = 0; // what the screen hands the wheel's first ring: the code or the rank
    int suit = 0;        // what it hands the second ring: the suit number (0 on one ring)
    QString rankText;    // the rank label of a strip slot ("A", "10", "-39"); "" where none
};

struct Deck
{
    QVector<DeckCard> cards;                   // card code 1 is cards[0]
    DeckCard (*outside)(int code) = nullptr;   // what any other code gives

    DeckCard card(int code) const;
    QString name(int code) const { return card(code).name; }
    // The names of the codes first..last, in code order.
    QStringList names(int first, int last) const;
};

// The countdown marks: when the countdown enters one of these seconds of its last minute,
// the screen runs the mark's action. What the marks leave on the screen holds for every
// second below them, however the countdown got there: betting is open only while a
// countdown runs above the closing mark; the last-chance notice is up from its mark to the
// mark that takes it (or the close); the betting-closed notice from the close to the
// mark that takes it (or the draw moment).
enum class MarkAction {
    DrawMoment,     // 0: the draw is due
    LastChance,     // 30: details again, the last-chance notice
    LastChanceOver, // 28: the notice goes
    BettingClosed,  // 11: betting closes
    ClosedOver,     // 9: the betting-closed notice goes
};
struct DrawMark
{
    int second;
    MarkAction action;
};

// When the results answer asks for the balance.
enum class ResultsBalance { Never, After, BeforeAndAfter };

// How a game's screen runs the draw cycle. The defaults are the 12-card screen's.
struct DrawTable
{
    int resultsKept = 8;              // recent results on the strip ("r1".."rN")
    bool stripRankLabels = false;     // each slot also shows its rank text ("v1".."vN")
    bool timeleftDecimal = false;     // "timeleft" read as a decimal number, else an integer
    double timeleftOffset = -10;      // added to "timeleft" to give the countdown
    QVector<DrawMark> marks;

    // The loading countdown writes "00:0" + its seconds every frame (else only "00:00" at its end).
    bool loadingCountdownEveryFrame = true;

    bool detailsFailureToLobby = true;     // a details transfer failure returns to the lobby
    // Where the screen stays after a details transfer failure: while no countdown runs, the
    // details are asked again every so many seconds until an answer comes (0: never).
    double detailsRetrySeconds = 0;
    bool lastResultFailureToLobby = false; // a last-result transfer failure returns to the lobby
    QString lastResultFailureLog;          // logged for that failure; "" logs the error text

    // The draw moment.
    bool drawMomentWritesLiveDrawTime = true;
    bool drawMomentSoundsNoBid = false;    // then plays no_bid and hides ResultShowText

    // WaitandStartSpin: the pause before the results are asked, and its extra steps.
    double spinPause = 0.5;
    bool spinStopsAlertSound = false;
    bool spinHidesLastChance = false;

    // The results answer.
    ResultsBalance resultsBalance = ResultsBalance::After;
    QString resultsLog;                    // logged when the results are asked ("" for none)
    bool resultsLogCard = true;            // "Result" and "Card" lines before the spin

    // Above 0: the screen refreshes the balance continuously, one request at a time, this
    // many seconds after each answer (UpdateBalance brings the next one forward).
    double balanceRefreshPause = 0;

    // The winnings.
    QString wonLog;                        // logged when the winnings are asked ("" for none)
    bool wonFailureHidesLoading = true;    // a transfer failure hides LoadingWindoww

    // The stop operations the wheel calls.
    bool detailsAtStop = false;            // GetDetailsNow asks for the details
    bool resultUpdateHidesLoading = true;  // GetResultUpdate hides LoadingWindoww
    QString visResultLog;                  // logged by VisResult ("" for none)
    bool visResultHidesLoading = false;    // VisResult hides LoadingWindoww
};

// One piece of a wheel ring as the layout draws it.
struct WheelPieceSpec
{
    int amount;    // the value the screen hands the wheel for this piece
    QString icon;
    QString label; // on a one-ring wheel also the result text shown at the stop
};

struct WheelTable
{
    bool singleRing = false;                  // SpinSingle; else Spin with two rings
    QVector<WheelPieceSpec> ring1, ring2;
    // While it turns the result text shows the name of a random code from flickerFrom up
    // to, but not including, flickerTo (or that code itself as a number).
    int flickerFrom = 1;
    int flickerTo = 11;
    bool flickerShowsNumber = false;
    // Where the screen's stop steps run: before the pointer is shown again (16-card and
    // 52-card screens) or after it (12-card screen).
    bool stopBeforeIndicator = false;
    bool stopHidesCheckTime = true;           // the stop hides LOADINGcHECKTIME
    // Piece labels drawn underlined, so that one read upside down on the turning ring is not
    // taken for another ("6" and "9").
    QStringList underlined;
};

// The scene of a game's screen: its name and its layout. The scene catalog (scenes/)
// builds its controllers.
struct ScreenSpec
{
    QString scene;   // "12Card"
    QString qmlFile; // "Card12.qml", a file of the screens' QML module, or a full URL
};

// A board's position list as its game's file writes it, one entry per position in
// canonical order (X(member, name, click, rightClick, requestNumber), see
// board/BoardMembers.h), and its group lists (G(operation, positions...)): expanded with
// BOARD_POSITION_ENTRY and BOARD_GROUP_ENTRY into the entries setBoardPositions,
// setBoardGroups and setBoardRowRemovals take.
struct BoardListEntry
{
    const char *name;
    int requestNumber;
};
struct BoardGroupEntry
{
    const char *name;
    const char *positions; // "sk, dk, ck, hk"
};
#define BOARD_POSITION_ENTRY(member, name, click, rightClick, requestNumber) {#name, requestNumber},
#define BOARD_GROUP_ENTRY(operation, ...) {#operation, #__VA_ARGS__},

class GameDefinition
{
public:
    virtual ~GameDefinition() = default;

    QString code;            // "12card": requests go to its script, code + "api.php"
    QString script() const { return Protocol::script(code); }
    Deck deck;
    DrawTable draw;
    WheelTable wheel;
    BoardTable board;
    KeyTable keyboard = KeyTable::standard();
    HistoryGameTable history;
    TicketGameValues ticket;
    ScreenSpec screen;

protected:
    GameDefinition() = default;
    // The board's positions from its list; each ticket code is codePrefix + the deck's name
    // of the position's request number, each stored key the name + keySuffix.
    void setBoardPositions(std::initializer_list<BoardListEntry> list, const QString &codePrefix,
                           const QString &keySuffix);
    void setBoardGroups(std::initializer_list<BoardGroupEntry> list);
    void setBoardRowRemovals(std::initializer_list<BoardGroupEntry> list);
    // Each priced position is typed as the deck's name of its card ("KH", "10S", "7").
    void typeByCardName();
    // The marks every screen counts down to; a game lists the ones it acts on.
    static QVector<DrawMark> marks(std::initializer_list<MarkAction> actions);
    // The four suits on a second ring, by the suit numbers a game hands the wheel.
    static QVector<WheelPieceSpec> suitRing(int spades, int diamonds, int clubs, int hearts);
};
