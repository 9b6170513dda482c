// The 16-card screen in a real window: the countdown, a spin onto an ace and the won window
// as the agent sees them; the sixteen cards of the board taking and losing chips by mouse,
// right click and long press; every control named for screen readers; and the screen at
// the counters' sizes with nothing over the wheel and every card in reach.
#include "GameGuiTest.h"
#include "scenes/card16/Card16ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/card16/init16card.h"
#include "wheel/PickerWheel.h"

#include <QAccessible>
#include <QtTest>

namespace {
// Suits run spades, diamonds, clubs, hearts and ranks jack, queen, king, ace, so index / 4 gives
// the suit and index % 4 the rank; everyControlNamed relies on this order. Index 6 is "dk": 6 / 4
// = 1 for diamonds, 6 % 4 = 2 for king.
const char *const kPositions[16] = {"sj", "sq", "sk", "sa", "dj", "dq", "dk", "da",
                                    "cj", "cq", "ck", "ca", "hj", "hq", "hk", "ha"};
// The first entry decides what the wheel lands on: r1 = 16 is the ace of hearts and x1 = 2 its
// multiplier, hence the text "AH\n2X" expected after a stop.
const QByteArray kResults = R"({"message":"success","r1":16,"r2":13,"r3":5,"r4":12,"r5":1,"r6":14,"r7":9,"r8":15,
  "t1":"10:58","t2":"10:56","t3":"10:54","t4":"10:52","t5":"10:50","t6":"10:48","t7":"10:46","t8":"10:44",
  "x1":2,"x2":1,"x3":1,"x4":1,"x5":3,"x6":1,"x7":1,"x8":1})";
} // namespace

class TestCard16Gui : public GameGuiTest
{
    Q_OBJECT

    static init16card *screen() { return SceneManager::instance()->scene()->find<init16card>(); }
    static Card16ButtonController *board() { return SceneManager::instance()->scene()->find<Card16ButtonController>(); }

    // Opens the screen with the canned server of a quiet countdown.
    static bool open(GuiHarness &gui, FakeTransport &net)
    {
        quietServer(net, details(52.5), 280);
        net.answer("method=getresult", kResults);
        emptyHistory(net);
        GuiHarness::clearQmlWarnings();
        if (!gui.load("16Card"))
            return false;
        frames(net, 1.5); // the opening spin of a second, and the overlay goes
        return screen() && !screen()->LoadingWindoww->shown();
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void countdownSpinAndWin()
    {
        StoredSettings::setInt("Show", 1);
        // Locals are destroyed in reverse order: declared first, the transport outlives the
        // harness that uses it.
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        QVERIFY(open(gui, net));
        init16card *d = screen();
        PickerWheel *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        // Only the tens digit is fixed: 52.5 less at most about 1.5 seconds of frames stays above
        // 50, whether or not the stop has read the details again.
        QVERIFY(text(gui, "timer").startsWith("00:5"));
        QCOMPARE(text(gui, "resultText"), u"AH\n2X");
        QCOMPARE(text(gui, "x1"), u"2 X");
        QCOMPARE(text(gui, "gameid"), u"1767225600");
        // The opening stop asked for the winnings: the screen's own won window.
        QVERIFY(gui.item("alertwaitwindow"));
        QCOMPARE(text(gui, "boxwontext"), u"WON:280");
        QVERIFY(!gui.screenshot("card16-countdown").isEmpty());

        // Set before the results are asked for, as their answer starts the spin. Five seconds
        // leave the wheel turning at 2.0 and stopped at 2.0 + 3.2 = 5.2.
        d->spinduration = 5;
        d->GetResultList();
        frames(net, 2.0);
        QVERIFY(wheel->IsSpinning());
        QVERIFY(!gui.item("indicator")->isVisible());
        QVERIFY(!gui.screenshot("card16-spinning").isEmpty());
        frames(net, 3.2);
        QVERIFY(!wheel->IsSpinning());
        QCOMPARE(wheel->landedPiece()->Amount, 4); // the ace
        QVERIFY(gui.item("alertwaitwindow")->isVisible());
        QCOMPARE(gui.item("alertwaitwindow")->property("visible").toBool(), true);
        QCOMPARE(text(gui, "alertwontext"), u"You Won 280");
        QVERIFY(!gui.screenshot("card16-won").isEmpty());
        // The won window came up at about 5.0 and stays for a second, so it is visible at 5.2 and
        // gone by 6.3.
        frames(net, 1.1);
        QVERIFY(!gui.item("alertwaitwindow")->isVisible());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // The sixteen cards by mouse and touch: a click adds a chip, a right click takes one
    // off (one per press), a long press does the same on a touch screen; the ace groups
    // and the random picks of 12 and 14 reach the board.
    void cardsByMouseAndTouch()
    {
        StoredSettings::setInt("Show", 0);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(open(gui, net));
        Card16ButtonController *b = board();
        QVERIFY(gui.click("card_sa"));
        QVERIFY(gui.click("card_sa"));
        QVERIFY(gui.click("card_sa"));
        // A chip is worth 5 on a fresh screen, so three clicks make 15. The retrying compare gives
        // the event loop time to carry the clicks through to the text.
        QTRY_COMPARE(text(gui, "stake_sa"), u"15");
        QVERIFY(gui.item("chip_sa")->isVisible());
        QVERIFY(gui.click("card_sa", Qt::RightButton));
        QTRY_COMPARE(b->sa_chip_point(), 10);
        QCOMPARE(text(gui, "stake_sa"), u"10");

        QQuickItem *card = gui.item("card_sa");
        // Mouse events take window positions, so the card's centre is mapped out of its own
        // coordinates first.
        const QPoint c = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mousePress(gui.window(), Qt::LeftButton, Qt::NoModifier, c);
        // The button stays down while this waits: the chip must go during the hold, before any
        // release.
        QTRY_COMPARE(b->sa_chip_point(), 5);
        QTest::mouseRelease(gui.window(), Qt::LeftButton, Qt::NoModifier, c);
        QCOMPARE(b->sa_chip_point(), 5); // one chip per long press, and the release adds none
        QVERIFY(gui.item("chip_sa")->isVisible());

        QVERIFY(gui.click("allAces"));
        // 5 left on the ace of spades plus four aces at 5 makes 25. The spades then add another 20
        // for 45, which puts the ace of spades at 5 + 5 + 5 = 15.
        QTRY_COMPARE(b->total(), 25);
        QCOMPARE(text(gui, "stake_ha"), u"5");
        QVERIFY(gui.click("allSpades"));
        QTRY_COMPARE(b->total(), 45);
        QCOMPARE(text(gui, "stake_sa"), u"15");
        QCOMPARE(text(gui, "ticketPrice"), u"$ 45");
        for (int count : {12, 14}) {
            QVERIFY(gui.click(QStringLiteral("random%1").arg(count)));
            // A random pick replaces the board instead of adding to it: 12 cards give 60, not 45 +
            // 60, and 14 then give 70.
            QTRY_COMPARE(b->total(), count * 5);
        }
        QVERIFY(!gui.screenshot("card16-board-random14").isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // A screen reader finds every control by a name that says what it is.
    void everyControlNamed()
    {
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(open(gui, net));
        // One staked card shows that the names carry the live stake: the ace of hearts, index 15,
        // must read 5 and the ticket price $ 5, while the other cards read 0.
        board()->add("ha");
        QCoreApplication::processEvents();
        // A failed check returns from this lambda alone, so the controls after it are still
        // examined and one run reports several wrong names.
        const auto named = [&](const QString &object, const QString &name) {
            QQuickItem *it = gui.item(object);
            QVERIFY2(it, qPrintable(object));
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(it);
            QVERIFY2(a, qPrintable(object));
            QCOMPARE(a->text(QAccessible::Name), name);
            // Static text is accepted as well as buttons and check boxes, because the ticket price
            // is a label.
            QVERIFY2(a->role() == QAccessible::Button || a->role() == QAccessible::CheckBox
                         || a->role() == QAccessible::StaticText || a->role() == QAccessible::PushButton,
                     qPrintable(object));
        };
        const char *const ranks[] = {"jack", "queen", "king", "ace"};
        const char *const suits[] = {"spades", "diamonds", "clubs", "hearts"};
        for (int i = 0; i < 16; ++i)
            named(QStringLiteral("card_") + QLatin1String(kPositions[i]),
                  QStringLiteral("%1 of %2, stake %3").arg(QLatin1String(ranks[i % 4]), QLatin1String(suits[i / 4]),
                                                           i == 15 ? QStringLiteral("5") : QStringLiteral("0")));
        for (const char *g : {"allJacks", "allQueens", "allKings", "allAces"})
            QVERIFY2(gui.item(QLatin1String(g)), g);
        named("allAces", "All A");
        named("allHearts", "All hearts");
        for (int count : {2, 4, 8, 10, 12, 14})
            named(QStringLiteral("random%1").arg(count), QStringLiteral("Random %1 cards").arg(count));
        named("chip5", "Chip 5, selected");
        named("buyButton", "BUY");
        named("reprintButton", "Reprint");
        named("repeatButton", "Repeat");
        named("printCheckBox", "Print tickets");
        named("ticketPrice", "Ticket price $ 5");
        // For these three the wording is left open: a name that is not empty is enough.
        for (const char *control : {"backToLobby", "historyButton", "soundToggle"})
            QVERIFY2(QAccessible::queryAccessibleInterface(gui.item(QLatin1String(control)))
                         && !QAccessible::queryAccessibleInterface(gui.item(QLatin1String(control)))->text(QAccessible::Name).isEmpty(),
                     control);
    }

    // At the counters' sizes: the wheel clear of everything, the sixteen cards inside the
    // board, none overlapping another and each large enough to hit.
    void layoutAtTheCountersSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("smallestCard"); // pixels, the shorter side
        QTest::newRow("1280x720") << QSize(1280, 720) << 60;
        QTest::newRow("1024x600") << QSize(1024, 600) << 44;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 80;
    }
    void layoutAtTheCountersSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, smallestCard);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        // Resized before the scene is loaded, so the screen is laid out at the tested size from
        // the start.
        gui.window()->resize(size);
        QVERIFY(open(gui, net));
        init16card *d = screen();
        // The crowded case: both message windows up together, with long amounts in the texts.
        d->alertwaitwindow->show();
        d->alertwontext->setText("You Won 25000");
        d->boxwontext->setText("WON:25000");
        d->LastChanceWindow->show();
        // The chip value comes first, because the group call stakes at the current value: four
        // aces at 500.
        board()->setchipvalue(500);
        board()->AllAce();
        // A few frames settle the layout, yet are short enough that the won window has not timed
        // out.
        frames(net, 0.05);
        const QRectF window(QPointF(0, 0), QSizeF(size));
        const QRectF wheel = sceneRect(gui.item("pickerWheel"));
        // An empty rectangle intersects nothing, so a collapsed wheel would pass the overlap
        // checks below. At 720 high it must be at least 216 wide.
        QVERIFY(wheel.width() >= 0.3 * size.height());
        for (const char *name : {"timercanvas", "resultcanvas", "LastChanceWindow", "alertwaitwindow", "resultStrip",
                                 "topBar", "card16Board"}) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible(), name);
            QVERIFY2(!sceneRect(it).intersects(wheel), name);
            QVERIFY2(window.contains(sceneRect(it)), name);
        }
        const QRectF area = sceneRect(gui.item("card16Board"));
        QList<QRectF> cards;
        for (const char *p : kPositions) {
            QQuickItem *card = gui.item(QStringLiteral("card_") + QLatin1String(p));
            QVERIFY2(card && card->isVisible(), p);
            const QRectF r = sceneRect(card);
            QVERIFY2(area.contains(r), p);
            QVERIFY2(qMin(r.width(), r.height()) >= smallestCard, qPrintable(QStringLiteral("%1: %2x%3").arg(QLatin1String(p)).arg(r.width()).arg(r.height())));
            // Compared with the cards already collected, so each pair is tested once. Rectangles
            // that merely share an edge do not intersect, so cards may touch.
            for (const QRectF &other : cards)
                QVERIFY2(!r.intersects(other), p);
            cards << r;
        }
        // A sample from each group of board controls; they must lie wholly inside the board, not
        // just be visible.
        for (const char *b : {"buyButton", "reprintButton", "chip500", "random14", "allAces", "allHearts", "printCheckBox"}) {
            QQuickItem *it = gui.item(QLatin1String(b));
            QVERIFY2(it && it->isVisible() && area.contains(sceneRect(it)), b);
        }
        QVERIFY(!gui.screenshot(QStringLiteral("card16-%1x%2").arg(size.width()).arg(size.height())).isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }
};

// Unlike a test of the screen's logic alone, this one opens a window and so needs a GUI
// application object, which the guiless main does not create.
QTEST_MAIN(TestCard16Gui)
#include "test_card16_gui.moc"
