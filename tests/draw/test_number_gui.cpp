// The Number screen in a real window: a cycle as the agent sees it (the numbers staked by
// click and group, taken off by right click and long press, one chip a press; BUY closed
// from the 11-second mark to the draw; the one-ring wheel turning onto the drawn number and
// the strip of number balls), and the layout at the sizes of the counters' screens.
#include "GameGuiTest.h"
#include "scenes/number/NumButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/number/initNumcard.h"
#include "wheel/PickerWheel.h"

#include <QtTest>

class TestNumberGui : public GameGuiTest
{
    Q_OBJECT

    static QByteArray results(int r1)
    {
        return QStringLiteral(R"({"message":"success","r1":%1,"r2":10,"r3":1,"r4":7,"r5":3,"r6":9,"r7":2,"r8":6,
            "t1":"09:58","t2":"09:56","t3":"09:54","t4":"09:52","t5":"09:50","t6":"09:48","t7":"09:46","t8":"09:44",
            "x1":1,"x2":2,"x3":1,"x4":1,"x5":3,"x6":1,"x7":1,"x8":1})").arg(r1).toUtf8();
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void cycleInTheWindow()
    {
        FakeTransport net;
        // Fifteen seconds to the draw moment as the screen opens; the next draw is far off.
        for (int i = 0; i < 3; ++i) // opening, last result, the opening spin's stop
            net.answer("method=gameid", details(25), false);
        quietServer(net, details(70, 1767225660)); // the next draw, far off
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("Number"));
        auto *draw = SceneManager::instance()->scene()->find<initNumcard>();
        auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        auto *board = SceneManager::instance()->scene()->find<NumButtonController>();
        QVERIFY(draw && wheel && board);
        net.deliverAll();
        QVERIFY(net.respond("method=getresult", results(5)));
        frames(net, 1.5); // the opening spin of one second, and the overlays go

        QVERIFY(!draw->LoadingWindoww->shown() && !draw->waitcanvas->shown());
        QCOMPARE(text(gui, "resultText"), u"4");
        const QList<QQuickItem *> slot1 = gui.item("r1")->childItems(); // the newest slot's ball
        QVERIFY(!slot1.isEmpty());
        QCOMPARE(slot1.first()->property("digit").toInt(), 4);
        QCOMPARE(text(gui, "x2"), u"2 X");
        QVERIFY(text(gui, "timer").startsWith("00:1"));
        QVERIFY(!gui.screenshot("number-countdown").isEmpty());

        // Stakes by click, a group, a right click and a long press; the board's rule keeps a
        // removal from emptying a number.
        QVERIFY(gui.click("number_0"));
        QVERIFY(gui.click("number_0"));
        QVERIFY(gui.click("numbers0369"));
        QTRY_COMPARE(text(gui, "stake_0"), u"15");
        QCOMPARE(accessibleName(gui, "number_0"), u"number 0, stake 15");
        QCOMPARE(text(gui, "stake_9"), u"5");
        QQuickItem *tile = gui.item("number_0");
        const QPoint c = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(gui.window(), Qt::LeftButton, Qt::NoModifier, c); // a long press
        QTRY_COMPARE(text(gui, "stake_0"), u"10");
        QTest::mouseRelease(gui.window(), Qt::LeftButton, Qt::NoModifier, c);
        // A right button held down takes one chip off, however long it is held (from 15, so
        // that the board's rule would let a second one go).
        QVERIFY(gui.click("number_0"));
        QTRY_COMPARE(text(gui, "stake_0"), u"15");
        QSignalSpy held(gui.item("press_0"), SIGNAL(pressAndHold(QQuickMouseEvent *)));
        QTest::mousePress(gui.window(), Qt::RightButton, Qt::NoModifier, c);
        QTRY_COMPARE(text(gui, "stake_0"), u"10");
        QVERIFY(held.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(text(gui, "stake_0"), u"10");
        QTest::mouseRelease(gui.window(), Qt::RightButton, Qt::NoModifier, c);
        QVERIFY(gui.click("number_0", Qt::RightButton));
        QTRY_COMPARE(text(gui, "stake_0"), u"5");
        QVERIFY(gui.click("number_9", Qt::RightButton)); // 5 less 5 would empty it: nothing
        QCOMPARE(board->sj_chip_point(), 5);
        QCOMPARE(board->hj_chip_point(), 5);
        QCOMPARE(text(gui, "ticketPrice"), u"$ 20");
        QVERIFY(usable(gui, "buyButton"));

        // Betting closes at 11 seconds: BUY is unavailable and a press sends nothing, until
        // the draw moment opens it again.
        frames(net, 3.6);
        QVERIFY(!draw->BetBtn->interactable());
        QTRY_VERIFY(!usable(gui, "buyButton"));
        QVERIFY(gui.item("ResultShowText")->isVisible());
        QVERIFY(gui.click("buyButton"));
        QCOMPARE(net.count("buyticket"), 0);
        QVERIFY(!gui.screenshot("number-betting-closed").isEmpty());
        frames(net, 10.6);
        QVERIFY(usable(gui, "buyButton"));
        QVERIFY(!gui.item("ResultShowText")->isVisible());
        QCOMPARE(text(gui, "stake_0"), u"0"); // the draw moment cleared the board

        // The results turn the wheel for five seconds onto the number; the flicker shows digits.
        QVERIFY(net.respond("method=getresult", results(8)));
        frames(net, 2.0);
        QVERIFY(wheel->IsSpinning());
        QVERIFY(draw->resultText()->text().size() == 1);
        QVERIFY(!gui.screenshot("number-spinning").isEmpty());
        frames(net, 3.2);
        QVERIFY(!wheel->IsSpinning());
        QCOMPARE(text(gui, "resultText"), u"7");
        QVERIFY(!gui.screenshot("number-rest").isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // The board's numbers, groups and buttons inside the board, none over another, large
    // enough to hit; the frame keeps them off the wheel.
    void layoutAtTheCounterSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void layoutAtTheCounterSizes()
    {
        QFETCH(QSize, size);
        FakeTransport net; // nothing answers: the screen stays as the test sets it
        GuiHarness gui;
        QVERIFY(gui.ok());
        gui.window()->resize(size);
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("Number"));
        auto *draw = SceneManager::instance()->scene()->find<initNumcard>();
        auto *board = SceneManager::instance()->scene()->find<NumButtonController>();
        draw->LoadingWindoww->hide();
        draw->timer->setText("01:45");
        draw->resultText()->setText("7");
        draw->balance->setText("Point: 1500000");
        board->setchipvalue(500);
        board->AllJocky();
        board->AllKings();
        frames(net, 0.1);
        QVERIFY(!gui.screenshot(QStringLiteral("number-%1x%2").arg(size.width()).arg(size.height())).isEmpty());

        const QRectF area = sceneRect(gui.item("numberBoard"));
        const QRectF wheel = sceneRect(gui.item("pickerWheel"));
        QList<QPair<QString, QRectF>> placed;
        QStringList names;
        for (int n = 0; n < 10; ++n)
            names << QStringLiteral("number_%1").arg(n);
        names << QStringList{"numbers0369", "numbers147", "numbers258", "numbers012", "numbers345", "numbers678",
                             "chip5", "chip500", "random2", "random10", "doubleButton", "repeatButton", "reprintButton",
                             "printCheckBox", "buyButton", "ticketPrice"};
        for (const QString &name : names) {
            QQuickItem *it = gui.item(name);
            QVERIFY2(it && it->isVisible(), qPrintable(name));
            const QRectF r = sceneRect(it);
            QVERIFY2(area.contains(r) && !r.intersects(wheel), qPrintable(name));
            QVERIFY2(r.height() >= 24 && r.width() >= 24, qPrintable(name));
            for (const auto &[other, o] : placed)
                QVERIFY2(!r.intersects(o), qPrintable(name + " over " + other));
            placed.append({name, r});
        }
        QVERIFY(sceneRect(gui.item("number_4")).height() >= 0.07 * size.height());
        QCOMPARE(accessibleName(gui, "random4"), u"Random 4 numbers");
        QCOMPARE(accessibleName(gui, "numbers147"), u"Numbers 1, 4, 7");
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }
};

QTEST_MAIN(TestNumberGui)
#include "test_number_gui.moc"
