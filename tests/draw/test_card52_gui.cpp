// The 52-card screen in a real window: counting down, mid-spin and at rest with its strip
// of sixteen suit pictures and rank texts; the board driven by clicks, right clicks and a
// long press; and at the terminals' screen sizes, every card a whole target showing its
// stake, nothing over the wheel.
#include "GameGuiTest.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/card52/init52Card.h"
#include "wheel/PickerWheel.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const char *const kSuits = "shcd";

QByteArray results(int r1, int x1)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 16; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? r1 : 3 * k);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:%1").arg(60 - k, 2, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("x%1").arg(k), k == 1 ? x1 : k == 5 ? 3 : 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

class TestCard52Gui : public GameGuiTest
{
    Q_OBJECT

    static void cannedServer(FakeTransport &net)
    {
        quietServer(net, details(80));
        emptyHistory(net);
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void countdownSpinAndRest()
    {
        FakeTransport net;
        cannedServer(net);
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("52Card"));
        auto *draw = SceneManager::instance()->scene()->find<init52Card>();
        auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        QVERIFY(draw && wheel);
        net.deliverAll();
        QVERIFY(net.respond("method=getresult", results(51, 1)));
        frames(net, 1.5);
        QVERIFY(!draw->LoadingWindoww->shown());
        QVERIFY(gui.item("timer")->isVisible());
        QCOMPARE(text(gui, "resultText"), u"QH\n1X");
        // The strip: sixteen slots, the suit picture and the rank text of each.
        QCOMPARE(text(gui, "v1"), u"Q");
        QCOMPARE(text(gui, "v16"), u"9"); // code 48, the nine of hearts
        QCOMPARE(text(gui, "t16"), u"10:44");
        QCOMPARE(text(gui, "x5"), u"3 X");
        QVERIFY(gui.item("r16")->isVisible());
        const auto picture = [&](const char *slot) {
            QQuickItem *face = gui.item(QLatin1String(slot))->childItems().value(0);
            return face ? QAccessible::queryAccessibleInterface(face)->text(QAccessible::Name) : QString();
        };
        QCOMPARE(picture("r1"), QString::fromUtf8("\u2665"));  // code 51, a heart
        QCOMPARE(picture("r5"), QString::fromUtf8("\u2666"));  // code 15, a diamond
        QCOMPARE(picture("r9"), QString::fromUtf8("\u2663"));  // code 27, a club
        QCOMPARE(picture("r2"), QString::fromUtf8("\u2660"));  // code 6, a spade
        QVERIFY(!gui.screenshot("card52-countdown").isEmpty());

        draw->spinduration = 5;
        draw->GetResultList();
        QVERIFY(net.respond("method=getresult", results(23, 2)));
        frames(net, 2.0);
        QVERIFY(wheel->IsSpinning());
        QVERIFY(!gui.item("indicator")->isVisible());
        QVERIFY(!gui.screenshot("card52-spinning").isEmpty());
        frames(net, 3.2);
        QVERIFY(!wheel->IsSpinning());
        QCOMPARE(text(gui, "resultText"), u"10D\n2X");
        QVERIFY(!gui.screenshot("card52-rest").isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // The board as the agent works it: clicks add, a right click or a long press takes one
    // chip off (a right button held down takes only the one), the row and rank buttons,
    // and BUY only while betting is open.
    void boardByHand()
    {
        FakeTransport net;
        cannedServer(net);
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("52Card"));
        auto *board = SceneManager::instance()->scene()->find<card52buttoncon>();
        auto *draw = SceneManager::instance()->scene()->find<init52Card>();
        net.deliverAll();
        QVERIFY(net.respond("method=getresult", results(5, 1)));
        frames(net, 1.5);

        QVERIFY(gui.click("chip10"));
        for (int k = 0; k < 3; ++k) {
            QVERIFY(gui.click("card_h7"));
            frames(net, 0.05);
        }
        QCOMPARE(board->h7chip_point(), 30);
        QCOMPARE(text(gui, "stake_h7"), u"30");
        QVERIFY(gui.item("chip_h7")->isVisible());
        QVERIFY(gui.item("7 of hearts, stake 30"));
        QCOMPARE(text(gui, "ticketPrice"), u"$ 30");

        QVERIFY(gui.click("card_h7", Qt::RightButton));
        frames(net, 0.05);
        QCOMPARE(board->h7chip_point(), 20);

        // A right button held past the long-press time takes one chip only.
        QQuickItem *card = gui.item("card_h7");
        const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QSignalSpy held(gui.item("press_h7"), SIGNAL(pressAndHold(QQuickMouseEvent *)));
        QTest::mousePress(gui.window(), Qt::RightButton, Qt::NoModifier, centre);
        QVERIFY(held.wait(3000));
        QTest::mouseRelease(gui.window(), Qt::RightButton, Qt::NoModifier, centre);
        frames(net, 0.05);
        QCOMPARE(board->h7chip_point(), 10);
        // A long press of the left button (a finger on a touch screen) takes one off.
        QTest::mousePress(gui.window(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(held.wait(3000));
        QTest::mouseRelease(gui.window(), Qt::LeftButton, Qt::NoModifier, centre);
        frames(net, 0.05);
        QCOMPARE(board->h7chip_point(), 0);
        QVERIFY(!gui.item("chip_h7")->isVisible());

        // A rank column, a row, and a right click on the row's button.
        QVERIFY(gui.click("allRank1"));
        frames(net, 0.05);
        QVERIFY(gui.click("allRow_h"));
        frames(net, 0.05);
        QCOMPARE(board->h1chip_point(), 20);
        QCOMPARE(board->h13chip_point(), 10);
        QCOMPARE(board->s1chip_point(), 10);
        QVERIFY(gui.click("allRow_h", Qt::RightButton));
        frames(net, 0.05);
        QCOMPARE(board->h1chip_point(), 10);
        QCOMPARE(board->h13chip_point(), 0);
        QCOMPARE(board->s1chip_point(), 10);
        QCOMPARE(board->total(), 40);
        QVERIFY(!gui.screenshot("card52-staked").isEmpty());

        // BUY: only while betting is open. With no draw known (as between a draw moment and
        // the next draw's details) a press sends nothing; the details reopen it.
        draw->timercheck = false;
        draw->BetBtn->setInteractable(false);
        frames(net, 0.05);
        QVERIFY(gui.click("buyButton"));
        frames(net, 0.05);
        QCOMPARE(net.count("method=buyticket"), 0);
        draw->GetDetails();
        frames(net, 0.05);
        QVERIFY(draw->BetBtn->interactable());
        QVERIFY(gui.click("buyButton"));
        frames(net, 0.05);
        QCOMPARE(net.count("method=buyticket"), 1);
        QVERIFY(net.requests.filter("buyticket").first().contains("&total=40&no1=10&"));
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // At the terminals' screen sizes: the 52 cards each a whole target of their own inside
    // the board, showing their stakes, the row and rank buttons, the strip of sixteen, and
    // nothing over the wheel.
    void layoutAtScreenSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("minCardWidth");
        QTest::addColumn<double>("minCardHeight");
        QTest::newRow("1280x720") << QSize(1280, 720) << 44.0 << 60.0;
        QTest::newRow("1024x600") << QSize(1024, 600) << 34.0 << 48.0;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 66.0 << 90.0;
    }
    void layoutAtScreenSizes()
    {
        QFETCH(QSize, size);
        QFETCH(double, minCardWidth);
        QFETCH(double, minCardHeight);
        FakeTransport net; // nothing answers: the screen stays as the test sets it
        GuiHarness gui;
        QVERIFY(gui.ok());
        gui.window()->resize(size);
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("52Card"));
        auto *draw = SceneManager::instance()->scene()->find<init52Card>();
        auto *board = SceneManager::instance()->scene()->find<card52buttoncon>();
        draw->LoadingWindoww->hide();
        draw->LOADINGcHECKTIME->hide(); // a cycle shows one notice at a time
        draw->LastChanceWindow->show();
        draw->WonAlertWindow->show();
        draw->balance->setText("Point: 1500000");
        draw->boxwintext->setText("WON:25000");
        draw->alertwinText->setText("You Won 25000");
        draw->gameid->setText("1767225600");
        draw->timer->setText("01:45");
        draw->nextdraw->setText("Next Draw:\n12:00:AM");
        draw->resultText()->setText("10D\n10X");
        for (int k = 0; k < 16; ++k) {
            draw->v[k]->setText(k % 2 ? "10" : "Q");
            draw->t[k]->setText("10:58");
            draw->x[k]->setText(k % 3 ? "" : "10 X");
        }
        board->setchipvalue(500);
        board->ALL_10();
        board->ALL_10(); // stakes of four digits
        frames(net, 0.05);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QVERIFY(!gui.screenshot("card52-" + tag).isEmpty());

        const QRectF window(QPointF(0, 0), QSizeF(size));
        const QRectF wheel = sceneRect(gui.item("pickerWheel"));
        QVERIFY(wheel.width() >= 0.3 * size.height());
        const QRectF boardArea = sceneRect(gui.item("card52Board"));
        QVERIFY(window.contains(boardArea));
        QVERIFY(!boardArea.intersects(wheel));
        for (const char *name : {"timercanvas", "resultcanvas", "LastChanceWindow", "WonAlertWindow", "resultStrip", "topBar"}) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible(), name);
            QVERIFY2(!sceneRect(it).intersects(wheel), name);
            QVERIFY2(window.contains(sceneRect(it)), name);
        }
        QVERIFY(!sceneRect(gui.item("LastChanceWindow")).intersects(sceneRect(gui.item("resultStrip"))));
        // Every card: a target of its own, large enough, its stake shown whole.
        QList<QRectF> cards;
        for (const char *suit = kSuits; *suit; ++suit) {
            for (int rank = 1; rank <= 13; ++rank) {
                const QString pos = QLatin1Char(*suit) + QString::number(rank);
                QQuickItem *c = gui.item("card_" + pos);
                QVERIFY2(c && c->isVisible(), qPrintable(pos));
                const QRectF r = sceneRect(c);
                QVERIFY2(r.width() >= minCardWidth && r.height() >= minCardHeight,
                         qPrintable(QStringLiteral("%1 is %2x%3").arg(pos).arg(r.width()).arg(r.height())));
                QVERIFY2(boardArea.contains(r), qPrintable(pos));
                for (const QRectF &other : cards)
                    QVERIFY2(!r.intersects(other), qPrintable(pos));
                cards << r;
                QQuickItem *stake = gui.item("stake_" + pos);
                QCOMPARE(stake->property("text").toString(), rank == 10 ? u"1000" : u"0");
                if (rank == 10)
                    QVERIFY2(stake->property("contentWidth").toDouble() <= stake->width(), qPrintable(pos));
                // Each card tells a screen reader what it is and what it holds.
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c);
                QVERIFY(a && a->text(QAccessible::Name).endsWith(", stake " + stake->property("text").toString()));
            }
        }
        for (const char *name : {"allRow_s", "allRow_h", "allRow_c", "allRow_d", "allRank1", "allRank13", "random12",
                                 "chip500", "doubleButton", "repeatButton", "reprintButton", "buyButton", "printCheckBox"}) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible() && boardArea.contains(sceneRect(it)), name);
        }
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }
};

QTEST_MAIN(TestCard52Gui)
#include "test_card52_gui.moc"
