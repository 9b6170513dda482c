// The four game definitions against the games' tables: decks, boards and their generated
// members, and each game's draw screen run through one cycle of the shared draw cycle.
#include "FakeTransport.h"
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "draw/DrawCycle.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "scenes/GameScene.h"
#include "games/NumberGame.h"
#include "history/HistoryController.h"
#include "wheel/PickerWheel.h"
#include "scenes/SceneCatalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>


namespace {
// The tests that use def() must set this before they build anything, because a screen or board
// binds its definition when it is constructed. A later change doesn't reach objects that already
// exist.
QString g_game = QStringLiteral("12card"); // the game the scene "game" is built for

// The catalog lookup gives null for a code it doesn't hold and the result is dereferenced here, so
// g_game has to be one of the catalog's codes, spelled exactly.
const GameDefinition &def() { return *SceneCatalog::game(g_game); }

// A draw screen that is only the shared cycle with its game's definition.
class CycleScreen : public DrawCycle
{
    Q_OBJECT
public:
    // A default argument is evaluated at each call, so a screen built without a game takes
    // whatever g_game names at that moment. wheelUnderlinesFromItsTable() passes its game instead
    // and so doesn't depend on g_game.
    explicit CycleScreen(Scene *s, const GameDefinition &game = def()) : DrawCycle(s, game) {}
    // These overrides hand the shared cycle the widgets created below. The widgets are public so
    // that cycle() can also work on them directly, as it does with the alert.
    Panel *loadingCheckTime() const override { return checkTime; }
    Sound *alertSound() const override { return alert; }
    TextLabel *wonText() const override { return won; }
    TextLabel *wonBoxText() const override { return wonBox; }
    Panel *wonWindow() const override { return wonPanel; }

    // Member initializers run after the DrawCycle constructor has finished, so the accessors above
    // have nothing valid to return until this object is fully built.
    Panel *checkTime = new Panel(this, true);
    Sound *alert = new Sound(this);
    TextLabel *won = new TextLabel(this), *wonBox = new TextLabel(this);
    Panel *wonPanel = new Panel(this);
};
class CycleBoard : public StakeBoard
{
    Q_OBJECT
public:
    // Binds the board to the game current at construction, so screen, board and history agree as
    // long as g_game doesn't change while a scene is being made.
    explicit CycleBoard(Scene *s) : StakeBoard(s, def()) {}
};
class CycleHistory : public HistoryController
{
    Q_OBJECT
public:
    explicit CycleHistory(Scene *s) : HistoryController(s, def()) {}
};

// The 52-card board's members as its lists generate them.
class Board52 : public StakeBoard
{
    Q_OBJECT
    CARD52_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
public:
    // Tied to the 52-card definition and not to def(), so generatedMembers() gives the same result
    // whatever game an earlier test left in g_game.
    explicit Board52(Scene *s) : StakeBoard(s, Card52Game::definition()) {}
    // The position list is expanded twice with different per-entry macros, once above for the
    // properties and once here for the members behind them. An entry added to the list therefore
    // appears in both.
    CARD52_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    CARD52_BOARD_GROUPS(BOARD_GROUP_MEMBERS)
    CARD52_BOARD_ROW_REMOVALS(BOARD_ROW_REMOVAL_MEMBERS)
};

// A 52-card strip's named slots as the macros generate them.
class Strip52 : public CycleScreen
{
    Q_OBJECT
    DRAW_STRIP_16(DRAW_SLOT_PROPERTIES)
    DRAW_STRIP_16(DRAW_SLOT_RANK_PROPERTIES)
public:
    using CycleScreen::CycleScreen;
    // The same 16-slot list produces the slot members and the rank label members, matching the two
    // property expansions above. The inherited constructor keeps its default game, so g_game must
    // name the 52-card game before a strip is built.
    DRAW_STRIP_16(DRAW_SLOT_MEMBERS)
    DRAW_STRIP_16(DRAW_SLOT_RANK_MEMBERS)
};

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Body of a successful details answer. Only the remaining time varies, since that is what sets the
// screen's countdown.
QByteArray details(double timeleft)
{
    return json({{"message", "success"}, {"gameid", 1700000000}, {"timeleft", timeleft}});
}

// Body of a successful results answer for 16 slots, in which only r1 carries the code under test.
// With code 5, r1 is 5 and r2 to r16 are 1, so a screen that read the wrong slot would show
// another card.
QByteArray results(int code)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 16; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? code : 1);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:00 PM"));
        o.insert(QStringLiteral("x%1").arg(k), 1);
    }
    return json(o);
}

// Moves the shared clock synchronously in steps of 1/60 second instead of one long step, so that
// logic run once a frame sees each frame. Rounding gives a whole number of frames: run(1.1) makes
// 66 and run(0.2) makes 12. No real time passes.
void run(double seconds)
{
    for (int i = qRound(seconds * 60); i > 0; --i)
        FrameClock::instance()->advance(1.0 / 60);
}

// The stakes a board shows, by position name; positions at 0 left out.
QMap<QString, int> stakesOn(const StakeBoard &b)
{
    // Because zero stakes are left out, size() is the number of staked positions and contains()
    // tells whether a position is staked. randomPicks() relies on both.
    QMap<QString, int> out;
    for (const BoardPosition &p : b.table().positions)
        if (int v = b.position(p.name)->point())
            out.insert(p.name, v);
    return out;
}
} // namespace

class TestGames : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running, so they can count on the data directory, base URL and scenes set up below.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Turns off audible output only. cycle() still checks play counts and whether the alert is
        // playing, so that bookkeeping has to work with audio disabled.
        Sound::setAudioEnabled(false);
        // Settings go to the temporary directory, which is deleted along with the test object, so
        // the values cycle() stores don't touch the user's own.
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        // The factory calls def() each time the scene is loaded, not when it is registered, so
        // this single registration serves every game that cycle() selects.
        SceneManager::instance()->registerScene(QStringLiteral("game"), QString(), [] {
            return GameScene::make<CycleScreen, CycleBoard, CycleHistory>(def());
        });
        // An empty stand-alone scene is enough here: it is where a failed details request leads,
        // and where cycle() goes to leave the game screen.
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    }

    void definitions()
    {
        QStringList codes, scenes;
        for (const SceneCatalog::GameRow &row : SceneCatalog::games()) {
            const GameDefinition *d = row.game;
            // Compares pointers, so a lookup by code must return the very definition listed in the
            // row and not an equal copy.
            QCOMPARE(SceneCatalog::game(d->code), d);
            codes << d->code;
            scenes << d->screen.scene + ":" + d->screen.qmlFile + ":" + (row.built() ? "built" : "to come");
        }
        // Comparing whole lists pins the order and the number of games as well as their codes. A
        // new game in the catalog has to be added to both lists here.
        QCOMPARE(codes, QStringList({"12card", "16card", "52card", "number"}));
        QCOMPARE(scenes, QStringList({"12Card:Card12.qml:built", "16Card:Card16.qml:built", "52Card:Card52.qml:built",
                                      "Number:Number.qml:built"}));
        // "12Card" is a scene name, while the code is "12card". The lookup is case sensitive and
        // returns null for the former.
        QVERIFY(!SceneCatalog::game("12Card"));
    }

    // What each code gives: card name, picture ("" keeps the last), what the wheel gets
    // on its two rings, and the rank label of a strip slot.
    void decks_data()
    {
        // The column names tie this table to decks(), which reads them by name. Each row must
        // stream its values in the column order and with matching types.
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("suit");
        QTest::addColumn<QString>("rank");
        QTest::newRow("12 JS") << "12card" << 1 << "JS" << "s1" << 1 << 1 << "";
        QTest::newRow("12 QD") << "12card" << 5 << "QD" << "s5" << 5 << 2 << "";
        QTest::newRow("12 KC") << "12card" << 9 << "KC" << "s9" << 9 << 3 << "";
        // In the 12-card rows the wheel result is the code itself and the suit goes up by one
        // every three codes: 1 gives 1, 5 gives 2, 9 gives 3 and 12 gives 4. Codes 13, 16 and 0
        // lie outside those groups and also give suit 4.
        QTest::newRow("12 KH is suit 4") << "12card" << 12 << "KH" << "s12" << 12 << 4 << "";
        QTest::newRow("12 names the aces, no picture") << "12card" << 13 << "AS" << "" << 13 << 4 << "";
        QTest::newRow("12 AH") << "12card" << 16 << "AH" << "" << 16 << 4 << "";
        QTest::newRow("12 code 0") << "12card" << 0 << "" << "" << 0 << 4 << "";
        QTest::newRow("16 KS") << "16card" << 3 << "KS" << "s3" << 3 << 1 << "";
        // The 16-card wheel gets a rank instead of the code: in these rows a king is 1, a queen 2
        // and an ace 4, and hearts are suit 5. Code 0 has no name or picture but still yields 1 on
        // both rings.
        QTest::newRow("16 QH: rank 2, hearts 5") << "16card" << 11 << "QH" << "s11" << 2 << 5 << "";
        QTest::newRow("16 AS: rank 4") << "16card" << 13 << "AS" << "s13" << 4 << 1 << "";
        QTest::newRow("16 AD") << "16card" << 14 << "AD" << "s14" << 4 << 2 << "";
        QTest::newRow("16 AH") << "16card" << 16 << "AH" << "s16" << 4 << 5 << "";
        QTest::newRow("16 code 0") << "16card" << 0 << "" << "" << 1 << 1 << "";
        QTest::newRow("52 AS") << "52card" << 1 << "AS" << "s1" << 1 << 1 << "A";
        QTest::newRow("52 10S") << "52card" << 10 << "10S" << "s1" << 10 << 1 << "10";
        // The 52-card codes run in blocks of 13 in the order spades, diamonds, clubs, hearts, and
        // the rank is the place in the block: 23 - 13 = 10 for the ten of diamonds. The picture
        // depends on the suit alone, and its number isn't the suit value: diamonds have suit 4 and
        // picture s4, but hearts have suit 5 and picture s2.
        QTest::newRow("52 AD: suit 4") << "52card" << 14 << "AD" << "s4" << 1 << 4 << "A";
        QTest::newRow("52 10D") << "52card" << 23 << "10D" << "s4" << 10 << 4 << "10";
        QTest::newRow("52 KD") << "52card" << 26 << "KD" << "s4" << 13 << 4 << "K";
        QTest::newRow("52 AC: suit 3") << "52card" << 27 << "AC" << "s3" << 1 << 3 << "A";
        QTest::newRow("52 KC") << "52card" << 39 << "KC" << "s3" << 13 << 3 << "K";
        QTest::newRow("52 AH: suit 5") << "52card" << 40 << "AH" << "s2" << 1 << 5 << "A";
        QTest::newRow("52 QH") << "52card" << 51 << "QH" << "s2" << 12 << 5 << "Q";
        QTest::newRow("52 KH") << "52card" << 52 << "KH" << "s2" << 13 << 5 << "K";
        // Codes outside 1 to 52 are treated as hearts, whose rank is the code minus 39. So 0
        // becomes -39 and 53 becomes 14, and that number is also used for the name, the label and
        // the wheel.
        QTest::newRow("52 code 0 is the heart -39") << "52card" << 0 << "-39H" << "s2" << -39 << 5 << "-39";
        QTest::newRow("52 code 53") << "52card" << 53 << "14H" << "s2" << 14 << 5 << "14";
        // The number shown is one less than the code, while the picture and the wheel use the code
        // unchanged. The suit stays 0 because this wheel has one ring.
        QTest::newRow("number 1 is 0") << "number" << 1 << "0" << "s1" << 1 << 0 << "";
        QTest::newRow("number 10 is 9") << "number" << 10 << "9" << "s10" << 10 << 0 << "";
        QTest::newRow("number 11 goes to the wheel as is") << "number" << 11 << "" << "" << 11 << 0 << "";
        QTest::newRow("number 0") << "number" << 0 << "" << "" << 0 << 0 << "";
    }
    void decks()
    {
        QFETCH(QString, game);
        QFETCH(int, code);
        // card() returns a usable DeckCard even for codes outside the deck, such as 0 or 53, so
        // the fallback values can be compared like any other.
        const DeckCard c = SceneCatalog::game(game)->deck.card(code);
        QTEST(c.name, "name");
        QTEST(c.picture, "picture");
        QTEST(c.wheelResult, "result");
        QTEST(c.suit, "suit");
        QTEST(c.rankText, "rank");
    }

    // Every value a screen hands its wheel has a piece on the matching ring.
    void wheelsHoldTheirDeck()
    {
        for (const SceneCatalog::GameRow &row : SceneCatalog::games()) {
            const GameDefinition *d = row.game;
            QSet<int> ring1, ring2;
            for (const WheelPieceSpec &p : d->wheel.ring1)
                ring1.insert(p.amount);
            for (const WheelPieceSpec &p : d->wheel.ring2)
                ring2.insert(p.amount);
            // A set drops duplicates, so equal sizes prove that no two ring-1 pieces share an
            // amount and that a result points to a single piece.
            QCOMPARE(ring1.size(), d->wheel.ring1.size());
            for (const DeckCard &c : d->deck.cards) {
                // The 12-card deck names the aces, but its ring has no pieces for them. Cards
                // without a picture are therefore exempt, in that game only.
                QVERIFY2(ring1.contains(c.wheelResult) || (d->code == u"12card" && c.picture.isEmpty()),
                         qPrintable(d->code + " " + c.name));
                // A single-ring wheel has nothing to match the suit against, so the suit is
                // checked only where a second ring is used.
                QVERIFY(d->wheel.singleRing || ring2.contains(c.suit));
            }
        }
        QCOMPARE(Card52Game::definition().wheel.ring1.size(), 13);
        QCOMPARE(NumberGame::definition().wheel.ring1.at(3).label, u"3");
        QVERIFY(NumberGame::definition().wheel.singleRing);
    }

    // The wheel a scene builds from each game's table: its pieces underline only the labels
    // the table names (a 6 and a 9 alone on the 52-card rank ring and the Number ring).
    void wheelUnderlinesFromItsTable()
    {
        QStringList seen;
        for (const SceneCatalog::GameRow &row : SceneCatalog::games()) {
            Scene scene(QStringLiteral("wheel"));
            // The screen is given the row's own definition. Relying on def() would build every
            // screen for whichever game was current, while the wheel came from the row's table.
            PickerWheel *wheel = GameScene::makeWheel(&scene, row.game->wheel, new CycleScreen(&scene, *row.game));
            QStringList underlined;
            for (const QList<WheelPiece *> &ring : {wheel->wheelPieces, wheel->wheelPieces2})
                for (const WheelPiece *p : ring)
                    if (p->Underlined)
                        underlined << p->Label;
            seen << row.game->code + ":" + underlined.join(QLatin1Char(' '));
        }
        // Labels are collected in ring order and joined with spaces, so a game without underlined
        // pieces leaves nothing after its colon.
        QCOMPARE(seen, QStringList({"12card:", "16card:", "52card:6 9", "number:6 9"}));
    }

    // Position data: ticket code, stored key, request number, priced.
    void boardPositions_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("priced");
        QTest::newRow("12 sj") << "12card" << 12 << "sj" << 0 << "JS" << "sj_chip_point" << 1 << true;
        QTest::newRow("12 hk") << "12card" << 12 << "hk" << 11 << "KH" << "hk_chip_point" << 12 << true;
        // The 16-card board places the aces after the other twelve cards, which keeps the first
        // twelve indexes the same as on the 12-card board: dq is index 4 and sa is 12.
        QTest::newRow("16 dq") << "16card" << 16 << "dq" << 4 << "QD" << "dq_chip_point" << 5 << true;
        QTest::newRow("16 sa") << "16card" << 16 << "sa" << 12 << "AS" << "sa_chip_point" << 13 << true;
        QTest::newRow("16 ha") << "16card" << 16 << "ha" << 15 << "AH" << "ha_chip_point" << 16 << true;
        // The Number board reuses the card position names: sj stands for 0 and hj for 9. Ten
        // numbers leave two of the twelve positions over, and those spares have no ticket code and
        // aren't priced.
        QTest::newRow("number 0") << "number" << 12 << "sj" << 0 << "No 0" << "sj_chip_point" << 1 << true;
        QTest::newRow("number 9") << "number" << 12 << "hj" << 9 << "No 9" << "hj_chip_point" << 10 << true;
        QTest::newRow("number spare hq") << "number" << 12 << "hq" << 10 << "" << "hq_chip_point" << 11 << false;
        QTest::newRow("number spare hk") << "number" << 12 << "hk" << 11 << "" << "hk_chip_point" << 12 << false;
        QTest::newRow("52 s1") << "52card" << 52 << "s1" << 0 << "AS" << "s1_point" << 1 << true;
        QTest::newRow("52 s10") << "52card" << 52 << "s10" << 9 << "10S" << "s10_point" << 10 << true;
        // The board lists its rows as spades, hearts, clubs, diamonds, but request numbers follow
        // the deck's order of spades, diamonds, clubs, hearts. So h1 is at index 13 with number
        // 40, and d1 is at index 39 with number 14. Never derive one from the other by adding 1.
        QTest::newRow("52 h1 after the spades") << "52card" << 52 << "h1" << 13 << "AH" << "h1_point" << 40 << true;
        QTest::newRow("52 c13") << "52card" << 52 << "c13" << 38 << "KC" << "c13_point" << 39 << true;
        QTest::newRow("52 d1 last row") << "52card" << 52 << "d1" << 39 << "AD" << "d1_point" << 14 << true;
        QTest::newRow("52 d13") << "52card" << 52 << "d13" << 51 << "KD" << "d13_point" << 26 << true;
    }
    void boardPositions()
    {
        QFETCH(QString, game);
        QFETCH(QString, position);
        QFETCH(int, index);
        const BoardTable &t = SceneCatalog::game(game)->board;
        QTEST(int(t.positions.size()), "count");
        // Checks name to index, and the lines below check index to data. A mismatch ends the row
        // here, before the index is used to read a position.
        QCOMPARE(t.indexOf(position), index);
        const BoardPosition &p = t.positions.at(index);
        QTEST(p.ticketCode, "code");
        QTEST(p.stakeKey, "key");
        QTEST(p.requestNumber, "number");
        QTEST(p.priced, "priced");
    }

    void boardGroups_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("positions");
        QTest::newRow("12 AllKings") << "12card" << "AllKings" << "sk dk ck hk";
        QTest::newRow("12 AllSpread") << "12card" << "AllSpread" << "sj sq sk";
        QTest::newRow("16 AllSpread has the ace") << "16card" << "AllSpread" << "sj sq sk sa";
        QTest::newRow("16 AllAce") << "16card" << "AllAce" << "sa da ca ha";
        QTest::newRow("number AllJocky: 0 3 6 9") << "number" << "AllJocky" << "sj dj cj hj";
        QTest::newRow("number AllKings adds to the spare hk") << "number" << "AllKings" << "sk dk ck hk";
        QTest::newRow("number AllHearts: 9 and both spares") << "number" << "AllHearts" << "hj hq hk";
        // Positions are expected in the group's own order, here spades, diamonds, clubs, hearts,
        // which differs from the row order of the 52-card board.
        QTest::newRow("52 ALL_7") << "52card" << "ALL_7" << "s7 d7 c7 h7";
        QTest::newRow("52 ALLheart")
            << "52card" << "ALLheart" << "h1 h2 h3 h4 h5 h6 h7 h8 h9 h10 h11 h12 h13";
        QTest::newRow("52 ALL_H_R removes the hearts row")
            << "52card" << "ALL_H_R" << "h1 h2 h3 h4 h5 h6 h7 h8 h9 h10 h11 h12 h13";
    }
    void boardGroups()
    {
        QFETCH(QString, game);
        QFETCH(QString, group);
        QFETCH(QString, positions);
        const BoardTable &t = SceneCatalog::game(game)->board;
        // Looks among the stake groups first and falls back to the row removals, so one table can
        // test both kinds. A name found in neither gives an empty list and fails the comparison
        // below.
        const QVector<int> members = t.groups.value(group, t.rowRemovals.value(group));
        QStringList names;
        for (int i : members)
            names << t.positions.at(i).name;
        QCOMPARE(names.join(' '), positions);
    }

    // Random picks on each game's board, many times over: how many positions, which ones.
    void randomPicks_data()
    {
        // "count" is what is asked for and "staked" what must result. They differ for a count the
        // board has no pick for: asking for 6 on these boards leaves no stakes at all.
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("staked");
        QTest::addColumn<QStringList>("never");
        QTest::addColumn<QString>("freePerSuit"); // suit letters with exactly one free card
        QTest::newRow("16 two") << "16card" << 2 << 2 << QStringList{"dj", "dq", "sj", "cj", "hj"} << "";
        QTest::newRow("16 eight") << "16card" << 8 << 8 << QStringList{"sk", "cq", "da", "ha"} << "";
        QTest::newRow("16 ten") << "16card" << 10 << 10 << QStringList{"dk", "ck", "da", "ha"} << "";
        // Twelve of sixteen positions leave four free, one in each suit, hence all four letters.
        // Fourteen leave two free, one in spades and one in diamonds.
        QTest::newRow("16 twelve") << "16card" << 12 << 12 << QStringList{} << "sdch";
        QTest::newRow("16 fourteen") << "16card" << 14 << 14 << QStringList{} << "sd";
        QTest::newRow("16 six") << "16card" << 6 << 0 << QStringList{} << "";
        QTest::newRow("52 twelve") << "52card" << 12 << 12 << QStringList{} << "";
        QTest::newRow("52 six") << "52card" << 6 << 0 << QStringList{} << "";
        // Twelve positions less the two spares are exactly ten, so this pick has to stake every
        // number.
        QTest::newRow("number ten, no spare") << "number" << 10 << 10 << QStringList{"hq", "hk"} << "";
        QTest::newRow("number eight") << "number" << 8 << 8 << QStringList{"hq", "hk"} << "";
        QTest::newRow("number four") << "number" << 4 << 4 << QStringList{"hq", "hk"} << "";
        QTest::newRow("number two") << "number" << 2 << 2 << QStringList{"hq", "hk"} << "";
        QTest::newRow("number six: cleared") << "number" << 6 << 0 << QStringList{} << "";
    }
    void randomPicks()
    {
        QFETCH(QString, game);
        QFETCH(int, count);
        QFETCH(int, staked);
        QFETCH(QStringList, never);
        QFETCH(QString, freePerSuit);
        StakeBoard board(nullptr, *SceneCatalog::game(game));
        board.setchipvalue(10);
        // The picks are random, so one round would prove little. The board is deliberately reused:
        // each call has to replace the previous picks, or stakes would pile up past 10 and the
        // total would no longer match.
        for (int round = 0; round < 200; ++round) {
            board.RandomCard(count);
            const QMap<QString, int> s = stakesOn(board);
            QCOMPARE(int(s.size()), staked);
            QCOMPARE(board.total(), staked * 10);
            for (int v : s)
                QCOMPARE(v, 10);
            for (const QString &n : never)
                QVERIFY2(!s.contains(n), qPrintable(n));
            for (QChar suit : freePerSuit) {
                // Builds position names from suit and rank, such as "s" and "j" for sj, and counts
                // those without a stake. This works only for the 16-card board, where each suit
                // has these four ranks.
                int free = 0;
                for (const char *rank : {"j", "q", "k", "a"})
                    free += s.contains(suit + QLatin1String(rank)) ? 0 : 1;
                QCOMPARE(free, 1);
            }
        }
    }

    // A Number removal never empties a number; the others empty a position at most.
    void removals_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("stake");
        QTest::addColumn<int>("after");
        QTest::newRow("12: 10 - 10") << "12card" << 10 << 0;
        QTest::newRow("number: 10 - 10 stays") << "number" << 10 << 10;
        QTest::newRow("number: 20 - 10") << "number" << 20 << 10;
    }
    void removals()
    {
        QFETCH(QString, game);
        QFETCH(int, stake);
        StakeBoard board(nullptr, *SceneCatalog::game(game));
        // Two clicks at half the stake build it up, so the stake must be even: 10 is 5 + 5. The
        // chip value is then set to 10, which is the amount the removal takes off.
        board.setchipvalue(stake / 2);
        board.add("dq");
        board.add("dq");
        board.setchipvalue(10);
        // A removal acts only in a frame that has a right-button press, so the press is noted
        // first. Advancing the clock afterwards ends that frame and keeps the press from counting
        // for a later call.
        FrameClock::instance()->notePress(Qt::RightButton);
        board.remove("dq");
        FrameClock::instance()->advance(0.016);
        // On the Number board 10 - 10 would leave nothing, so the stake stays at 10, while 20 - 10
        // goes through. On the 12-card board 10 - 10 does reach 0, and the chip must then be
        // hidden.
        QTEST(board.position("dq")->point(), "after");
        QCOMPARE(board.position("dq")->chip()->shown(), board.position("dq")->point() != 0);
    }

    // The 52-card board's members, generated from its lists, act on their positions.
    void generatedMembers()
    {
        Board52 board(nullptr);
        const QMetaObject *mo = board.metaObject();
        for (const char *p : {"s1chip_point", "s13chip_text", "h7chip", "c10chip_point", "d13chip"})
            QVERIFY2(mo->indexOfProperty(p) >= 0, p);
        // Lookup by signature is exact, including case and the irregular spellings such as
        // "S1CardClick", "c1cardRigctClick" and "d1cardRightclick". Tidying a name in the lists
        // breaks whatever calls the member by that name.
        for (const char *m : {"S1CardClick()", "S13CardClick()", "h1CardClick()", "c7CardClick()", "d13CardClick()",
                              "s1cardRightClick()", "h13cardRightClick()", "c1cardRigctClick()", "d1cardRightclick()",
                              "ALLSpread()", "ALLheart()", "ALLClubs()", "ALLDiamonds()", "ALL_1()", "ALL_13()",
                              "ALL_S_R()", "ALL_H_R()", "ALL_C_R()", "ALL_D_R()"})
            QVERIFY2(mo->indexOfMethod(m) >= 0, m);
        QSignalSpy changed(&board, &StakeBoard::stakesChanged);
        board.setchipvalue(10);
        // Calls the slot by name through the meta-object, which fails if the member isn't
        // invokable. Three clicks at 10 give 30 and must signal a change three times, once a
        // click.
        for (int i = 0; i < 3; ++i)
            QVERIFY(QMetaObject::invokeMethod(&board, "h7CardClick"));
        QCOMPARE(board.property("h7chip_point").toInt(), 30);
        QCOMPARE(board.h7chip_text()->text(), u"30");
        QVERIFY(board.h7chip()->shown());
        QCOMPARE(changed.size(), 3);
        board.setchipvalue(50);
        // Adds 50 to each of the four sevens. The 30 already on h7 becomes 80 and the board total
        // becomes 30 + 4 * 50 = 230.
        board.ALL_7();
        QCOMPARE(board.total(), 230);
        QCOMPARE(board.d7chip_point(), 50);

        // A row removal acts only while the row's ace holds a stake.
        board.setchipvalue(10);
        FrameClock::instance()->notePress(Qt::RightButton);
        // h1 has no stake yet, so this call leaves h7 at 80 even though the right button was
        // pressed.
        board.ALL_H_R();
        FrameClock::instance()->advance(0.016);
        QCOMPARE(board.h7chip_point(), 80);
        board.h1CardClick();
        FrameClock::instance()->notePress(Qt::RightButton);
        // With 10 on h1 the removal now takes 10 from the staked hearts: h1 drops to 0 and h7 to
        // 70. The unstaked h2 stays at 0 instead of going negative, and the ticket shows 230 + 10
        // - 20 = 220.
        board.ALL_H_R();
        FrameClock::instance()->advance(0.016);
        QCOMPARE(board.h1chip_point(), 0);
        QCOMPARE(board.h7chip_point(), 70);
        QCOMPARE(board.h2chip_point(), 0);
        QCOMPARE(board.ticketpriceText()->text(), u"$ 220");
        board.ALL_H_R(); // without a right-button press in this frame: nothing
        QCOMPARE(board.h7chip_point(), 70);
    }

    void generatedStripMembers()
    {
        // Must come before the strip is built, since its constructor takes the game from def() and
        // the rank labels in v exist only for a game whose table asks for them.
        g_game = QStringLiteral("52card");
        Strip52 strip(nullptr);
        QCOMPARE(strip.r.size(), 16);
        QCOMPARE(strip.property("r1").value<ImageField *>(), strip.r.first());
        QCOMPARE(strip.property("x16").value<TextLabel *>(), strip.x.last());
        QCOMPARE(strip.property("v16").value<TextLabel *>(), strip.v.last());
        // Slot members count from 1 and the lists from 0, so t9 is element 8.
        QCOMPARE(strip.t9(), strip.t[8]);
    }

    // Each game's screen through one cycle of the shared draw cycle, with its table.
    void cycle_data()
    {
        // The rows record where the games differ within the shared cycle. Their values are
        // positional and many are bare booleans, so a new column needs its value inserted at the
        // same place in all four rows.
        QTest::addColumn<QString>("game");
        QTest::addColumn<double>("countdownFrom40");
        QTest::addColumn<bool>("balanceBefore");   // the results request asks for the balance first
        QTest::addColumn<bool>("balanceAfter");    // and after its answer
        QTest::addColumn<double>("balancePause");   // the continuous refresh's pause, 0 for none
        QTest::addColumn<int>("code");             // r1 of the results answer
        QTest::addColumn<int>("landsOn");          // the ring-1 amount the wheel lands on
        QTest::addColumn<QString>("stopText");
        QTest::addColumn<QString>("rank");         // the rank label of slot 1, where there is one
        QTest::addColumn<bool>("detailsAtStop");
        QTest::addColumn<bool>("noticeGoesAt9");
        QTest::addColumn<bool>("drawWritesLiveTime");
        QTest::addColumn<bool>("drawSoundsNoBid");
        QTest::addColumn<double>("pause");
        QTest::addColumn<bool>("spinStopsAlert");
        QTest::addColumn<bool>("loadingEveryFrame");
        QTest::addColumn<bool>("failureToLobby");
        // An answer of 40 seconds starts the countdown at 30 in this game, ten less than was sent.
        // The 16-card row is the one that keeps the full 40.
        QTest::newRow("12-card") << "12card" << 30.0 << false << true << 0.0 << 5 << 5 << "QD\n1X" << ""
                                 << false << true << true << false << 0.5 << false << true << true;
        QTest::newRow("16-card") << "16card" << 40.0 << false << false << 2.0 << 11 << 2 << "QH\n1X" << ""
                                 << true << true << true << false << 0.5 << false << true << true;
        QTest::newRow("52-card") << "52card" << 30.0 << false << true << 0.0 << 51 << 12 << "QH\n1X" << "Q"
                                 << true << true << false << false << 3.0 << true << true << true;
        QTest::newRow("Number") << "number" << 30.0 << true << true << 0.0 << 4 << 4 << "3" << ""
                                << true << false << false << true << 0.5 << true << false << false;
    }
    void cycle()
    {
        QFETCH(QString, game);
        // Has to exist before the scene is loaded, because the screen sends its first requests
        // while opening and the test counts and answers them through this object.
        FakeTransport net;
        g_game = game;
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent"));
        StoredSettings::setInt(QStringLiteral("Show"), 1);
        SceneManager::instance()->load(QStringLiteral("game"));
        Scene *scene = SceneManager::instance()->scene();
        auto *s = scene->find<CycleScreen>();
        PickerWheel *wheel = scene->find<PickerWheel>();
        // Stops the row if a part is missing, and checks that screen and wheel refer to each
        // other, before any of these pointers is used further.
        QVERIFY(s && wheel && wheel->screen() == s && s->pickerWheel == wheel);
        QCOMPARE(scene->find<CycleBoard>()->gameidText(), s->gameid);
        QVERIFY(net.requests.first().startsWith(StaticStrings::baseURL + def().code + "api.php?method=gameid"));

        // Opening: the countdown from "timeleft", the results on the wheel and the strip.
        QFETCH(bool, balanceBefore);
        QFETCH(bool, balanceAfter);
        // Opening asks for the balance once. A game that also asks ahead of its results request
        // has reached two by now, and the answer to that request may add one more below.
        QCOMPARE(net.count("getbalance"), balanceBefore ? 2 : 1);
        QVERIFY(net.respond("method=gameid", details(40)));
        QTEST(s->cntdnw, "countdownFrom40");
        QFETCH(int, code);
        QVERIFY(net.respond("getresult", results(code)));
        QCOMPARE(net.count("getbalance"), (balanceBefore ? 2 : 1) + (balanceAfter ? 1 : 0));
        QVERIFY(wheel->IsSpinning());
        QCOMPARE(s->r[0]->picture(), def().deck.card(code).picture);
        QTEST(s->v.isEmpty() ? QString() : s->v[0]->text(), "rank");
        QCOMPARE(s->v.size(), def().draw.stripRankLabels ? 16 : 0);
        // Counted after the results answer and before the wheel stops, so a difference found later
        // can come only from the stop itself.
        const int detailsAsked = net.count("method=gameid");
        run(1.1);
        QVERIFY(!wheel->IsSpinning());
        QTEST(wheel->landedPiece()->Amount, "landsOn");
        QTEST(s->resultText()->text(), "stopText");
        QVERIFY(!s->LoadingWindoww->shown());
        QFETCH(bool, detailsAtStop);
        QCOMPARE(net.count("method=gameid"), detailsAsked + (detailsAtStop ? 1 : 0));
        const int balances = net.count("getbalance");
        QVERIFY(net.respond("getbalance", R"({"message":"success","balance":"90"})"));
        QFETCH(double, balancePause);
        QCOMPARE(net.count("getbalance"), balances);
        // Checks the refresh from both sides of its pause: with 2.0 seconds there is no new
        // request after 1.9 and exactly one after 2.1.
        if (balancePause > 0) {
            run(balancePause - 0.1);
            QCOMPARE(net.count("getbalance"), balances);
            run(0.2);
            QCOMPARE(net.count("getbalance"), balances + 1);
        }

        // The 11-second and 9-second marks, on a countdown a details answer has just started.
        while (net.respond("method=gameid", details(40))) {}
        // The loop above has answered all waiting details requests, so the next answer belongs to
        // this call and the countdown starts afresh.
        s->GetDetails();
        QVERIFY(net.respond("method=gameid", details(40)));
        // Set after the answer, which would otherwise overwrite it. One frame of 0.016 then brings
        // the countdown to about 11.48, and the last-chance window is opened so that its closing
        // can be seen.
        s->cntdnw = 11.5;
        s->LastChanceWindow->show();
        FrameClock::instance()->advance(0.016);
        QCOMPARE(s->no_bid->playCount(), 1);
        QVERIFY(s->ResultShowText->shown());
        QVERIFY(!s->BetBtn->interactable());
        QVERIFY(!s->LastChanceWindow->shown());
        // Leaves about 9.48 on the countdown, so the notice has to disappear on entering the last
        // 9 whole seconds and not at 9.0 exactly.
        run(2.0);
        QTEST(!s->ResultShowText->shown(), "noticeGoesAt9");

        // The draw moment and the spin that follows: betting stays closed until the next
        // draw's details arrive, and neither notice is up.
        s->livedrawtime->setText(QStringLiteral("before"));
        // Started by hand so that the spin has something to stop. Without it the later check would
        // hold even in a game that leaves the alert alone.
        s->alert->play();
        const int resultsAsked = net.count("getresult");
        // Runs frame by frame until the draw clears timercheck, so the pause below is measured
        // from that very moment. The limit of 1200 frames is 20 seconds, well over the time left,
        // and ends the loop if the draw never comes.
        for (int f = 0; f < 1200 && s->timercheck; ++f)
            FrameClock::instance()->advance(1.0 / 60);
        QVERIFY(!s->timercheck);
        QVERIFY(!s->BetBtn->interactable());
        QFETCH(bool, drawWritesLiveTime);
        QCOMPARE(s->livedrawtime->text(), drawWritesLiveTime ? s->drawtimelive : QStringLiteral("before"));
        QFETCH(bool, drawSoundsNoBid);
        // The count is already 1 from the 11-second mark, so a game that sounds again at the draw
        // reaches 2.
        QCOMPARE(s->no_bid->playCount(), drawSoundsNoBid ? 2 : 1);
        QVERIFY(!s->ResultShowText->shown());
        QVERIFY(!s->LastChanceWindow->shown());
        QTEST(!s->alert->playing(), "spinStopsAlert");
        QFETCH(double, pause);
        // The results request must fall between 0.1 seconds before and after the game's pause: for
        // 3.0 there is none at 2.9 and one at 3.1.
        run(pause - 0.1);
        QCOMPARE(net.count("getresult"), resultsAsked);
        run(0.2);
        QCOMPARE(net.count("getresult"), resultsAsked + 1);
        run(2.0);
        QFETCH(bool, loadingEveryFrame);
        // A timer updated each frame must have moved on from "00:00" but still be under ten
        // seconds. In a game that doesn't update it, the text must still be empty.
        QVERIFY2(loadingEveryFrame ? s->loadtimer->text().startsWith("00:0") && s->loadtimer->text() != "00:00"
                                   : s->loadtimer->text().isEmpty(), qPrintable(s->loadtimer->text()));

        // A details request that fails in transfer: back to the lobby, or the screen stays.
        QVERIFY(net.respondFailure("method=gameid"));
        QFETCH(bool, failureToLobby);
        // The scene was loaded under "game" but reports the name in its definition, so a Number
        // screen that stays is "Number" here.
        QCOMPARE(SceneManager::instance()->sceneName(), failureToLobby ? QStringLiteral("Menu") : def().screen.scene);
        // Leaves the game scene, which the Number row is still on, before the transport goes out
        // of scope at the end of the row.
        SceneManager::instance()->load(QStringLiteral("Menu"));
    }
};

// Runs the tests with a QCoreApplication and so without a display. The moc include below is needed
// because the Q_OBJECT classes are defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestGames)
#include "test_games.moc"
