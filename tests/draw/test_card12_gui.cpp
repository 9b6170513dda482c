// The 12-card screen in a real window: counting down, mid-spin and at rest, with the
// layout reading the controllers as the agent sees them; after a draw, with results that
// keep failing, and at the screen sizes of the counters, with nothing over the wheel.
#include "GameGuiTest.h"
#include "core/FrameClock.h"
#include "scenes/SceneCatalog.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/card12/init12card.h"
#include "history/HistoryController.h"
#include "wheel/PickerWheel.h"

#include <QtTest>

class TestCard12Gui : public GameGuiTest
{
    Q_OBJECT

    static QByteArray results(int r1, int x1)
    {
        return QStringLiteral(R"({"message":"success","r1":%1,"x1":%2,"r2":5,"x2":1,"t1":"09:58 PM","t2":"09:56 PM"})")
            .arg(r1).arg(x1).toUtf8();
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void countdownSpinAndRest()
    {
        FakeTransport net;
        quietServer(net, details(52));
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("12Card"));
        auto *draw = SceneManager::instance()->scene()->find<init12card>();
        auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        QVERIFY(draw && wheel);
        net.deliverAll();
        QVERIFY(net.pendingCount() >= 1);
        QVERIFY(net.respond("method=getresult", R"({"message":"success","r1":5,"r2":12,"r3":1,"r4":8,"r5":10,"r6":3,"r7":6,"r8":11,
            "t1":"09:58 PM","t2":"09:56 PM","t3":"09:54 PM","t4":"09:52 PM","t5":"09:50 PM","t6":"09:48 PM","t7":"09:46 PM","t8":"09:44 PM",
            "x1":1,"x2":2,"x3":1,"x4":1,"x5":3,"x6":1,"x7":1,"x8":1})"));
        frames(net, 1.5); // the opening spin of one second, and the overlays go

        QVERIFY(!draw->LoadingWindoww->shown());
        QQuickItem *timer = gui.item("timer");
        QVERIFY(timer && timer->isVisible());
        QCOMPARE(timer->property("text").toString(), draw->timer->text());
        QVERIFY(draw->timer->text().startsWith("00:4"));
        QCOMPARE(gui.item("resultText")->property("text").toString(), u"QD\n1X");
        QVERIFY(gui.item("r2"));
        QCOMPARE(gui.item("x2")->property("text").toString(), u"2 X");
        QVERIFY(!gui.screenshot("card12-countdown").isEmpty());

        // The next results spin the wheel for five seconds.
        draw->spinduration = 5;
        draw->GetResultList();
        QVERIFY(net.respond("method=getresult", R"({"message":"success","r1":9,"x1":2,"r2":5,"x2":1})"));
        frames(net, 2.0);
        QVERIFY(wheel->IsSpinning());
        QVERIFY(!gui.item("indicator")->isVisible());
        QVERIFY(!gui.screenshot("card12-spinning").isEmpty());
        frames(net, 3.2);
        QVERIFY(!wheel->IsSpinning());
        QVERIFY(gui.item("indicator")->isVisible());
        QCOMPARE(gui.item("resultText")->property("text").toString(), u"KC\n2X");
        QVERIFY(!gui.screenshot("card12-rest").isEmpty());

        // The buttons reach the screen.
        QVERIFY(gui.click("historyButton"));
        frames(net, 0.05);
        QVERIFY(draw->HistoryWindow->shown());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // After the draw moment the countdown's area gives way to the loading countdown
    // (00:05 ... 00:00), and the result area stays hidden while the wheel turns.
    void afterTheDraw()
    {
        FakeTransport net;
        // The first countdown reaches its draw moment in three seconds; the next is far off.
        net.answer("method=gameid", details(13), false);
        quietServer(net, details(70, 1767225660));
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("12Card"));
        auto *draw = SceneManager::instance()->scene()->find<init12card>();
        auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        net.deliverAll();
        QCOMPARE(net.count("method=getresult"), 1);
        QVERIFY(net.respond("method=getresult", results(5, 1)));
        frames(net, 1.5); // the opening spin
        QVERIFY(!wheel->IsSpinning());
        QVERIFY(onScreen(gui, "timer") && !onScreen(gui, "loadtimer"));

        frames(net, 0.6); // the draw moment (under a second left), then its half-second pause
        QVERIFY(!draw->timercanvas->shown());
        frames(net, 0.6);
        QVERIFY(!onScreen(gui, "timercanvas"));
        QVERIFY(onScreen(gui, "loadtimer"));
        QCOMPARE(gui.item("loadtimer")->property("text").toString(), u"00:05");
        QVERIFY(!sceneRect(gui.item("loadingCountdown")).intersects(sceneRect(gui.item("pickerWheel"))));
        QVERIFY(!gui.screenshot("card12-loading-countdown").isEmpty());
        frames(net, 1.0);
        QCOMPARE(gui.item("loadtimer")->property("text").toString(), u"00:04");

        // The results come: the wheel turns with the result area hidden, the loading
        // countdown goes on beside it.
        QCOMPARE(net.count("method=getresult"), 2);
        QVERIFY(net.respond("method=getresult", results(9, 2)));
        frames(net, 1.0);
        QVERIFY(wheel->IsSpinning());
        QVERIFY(!onScreen(gui, "resultcanvas"));
        QVERIFY(onScreen(gui, "loadtimer"));
        QCOMPARE(gui.item("loadtimer")->property("text").toString(), u"00:03");
        QVERIFY(!gui.screenshot("card12-turning").isEmpty());
        frames(net, 4.5);
        QVERIFY(!wheel->IsSpinning());
        QVERIFY(onScreen(gui, "resultcanvas") && onScreen(gui, "timer") && !onScreen(gui, "loadtimer"));
        QCOMPARE(gui.item("resultText")->property("text").toString(), u"KC\n2X");
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // Opening results that keep failing leave the loading overlay up; Lobby and History
    // still answer the agent's clicks.
    void loadingLeavesLobbyAndHistory_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("refused") << QByteArray(R"({"message":"failed"})");
        QTest::newRow("unusable") << QByteArray("<html>Bad gateway</html>");
    }
    void loadingLeavesLobbyAndHistory()
    {
        QFETCH(QByteArray, answer);
        FakeTransport net;
        quietServer(net, details(52));
        net.answer("method=getresult", answer);
        net.answer("method=getusertickets", R"({"message":"success","tickets":[]})");
        GuiHarness gui;
        QVERIFY(gui.ok());
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QStringLiteral("ComingSoon.qml"),
                                                [] { return new Scene(QStringLiteral("Menu")); });
        QVERIFY(gui.load("12Card"));
        auto *draw = SceneManager::instance()->scene()->find<init12card>();
        frames(net, 2.0);
        QCOMPARE(net.count("method=getresult"), 1);
        QVERIFY(draw->LoadingWindoww->shown());
        QVERIFY(onScreen(gui, "LoadingWindoww"));
        QVERIFY(!gui.screenshot(QStringLiteral("card12-loading-") + QTest::currentDataTag()).isEmpty());

        // History opens above the overlay and takes clicks there.
        QVERIFY(gui.click("historyButton"));
        frames(net, 0.05);
        QVERIFY(draw->HistoryWindow->shown());
        QVERIFY(gui.click("history_tab_results"));
        frames(net, 0.05);
        QVERIFY(SceneManager::instance()->scene()->find<HistoryController>()->resultView()->shown());
        QVERIFY(gui.click("history_close"));
        frames(net, 0.05);
        QVERIFY(!draw->HistoryWindow->shown());

        QVERIFY(gui.click("backToLobby"));
        QCOMPARE(SceneManager::instance()->sceneName(), u"Menu");
        SceneCatalog::registerAll(); // the real lobby again for the next test
    }

    // Every part of the frame that can show during a cycle stays clear of the wheel and
    // inside the window, at the sizes of the terminals' screens.
    void nothingCoversTheWheel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1024x600") << QSize(1024, 600);
    }
    void nothingCoversTheWheel()
    {
        QFETCH(QSize, size);
        FakeTransport net; // nothing answers: the screen stays as the test sets it
        GuiHarness gui;
        QVERIFY(gui.ok());
        gui.window()->resize(size);
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load("12Card"));
        auto *draw = SceneManager::instance()->scene()->find<init12card>();
        // Texts as long as a cycle writes them, the won window up.
        draw->LoadingWindoww->hide();
        draw->WonAlertWindow->show();
        draw->username->setText("agent7");
        draw->balance->setText("Point: 1500000");
        draw->boxwintext->setText("WON:25000");
        draw->alertwinText->setText("You Won 25000");
        draw->gameid->setText("1767225600");
        draw->timer->setText("01:45");
        draw->nextdraw->setText("Next Draw:\n12:00:AM");
        draw->resultText()->setText("QD\n10X");
        draw->livedrawtime->setText("Draw Time\n11:58:PM");
        draw->loadtimer->setText("00:05");
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());

        const QRectF window(QPointF(0, 0), QSizeF(size));
        const auto check = [&](const char *name) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible(), name);
            const QRectF r = sceneRect(it);
            QVERIFY2(!r.intersects(sceneRect(gui.item("pickerWheel"))), name);
            QVERIFY2(window.contains(r), name);
        };
        // Each notice in its turn (a cycle shows one at a time), with the countdown and the
        // result, then the loading countdown in the countdown's place.
        Panel *const notices[] = {draw->LastChanceWindow, draw->ResultShowText, draw->LOADINGcHECKTIME};
        const char *const noticeNames[] = {"LastChanceWindow", "ResultShowText", "LOADINGcHECKTIME"};
        for (int n = 0; n < 3; ++n) {
            for (Panel *p : notices)
                p->setShown(p == notices[n]);
            frames(net, 0.05);
            QVERIFY(sceneRect(gui.item("pickerWheel")).width() >= 0.3 * size.height());
            for (const char *name : {"timercanvas", "resultcanvas", noticeNames[n], "WonAlertWindow", "resultStrip",
                                     "topBar", "card12Board"})
                check(name);
            QVERIFY(!gui.screenshot(QStringLiteral("card12-%1-%2").arg(QLatin1String(noticeNames[n]), tag)).isEmpty());
        }
        draw->timercanvas->hide();
        frames(net, 0.05);
        check("loadingCountdown");
        check("resultcanvas");

        // The top bar's parts side by side, none cut off.
        QList<QRectF> bar;
        for (const char *name : {"backToLobby", "balance", "boxwintext", "gameidcanvas", "Clock", "soundToggle", "historyButton"}) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible(), name);
            const QRectF r = sceneRect(it);
            QVERIFY2(window.contains(r), name);
            for (const QRectF &other : bar)
                QVERIFY2(!r.intersects(other), name);
            bar << r;
        }
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }
};

QTEST_MAIN(TestCard12Gui)
#include "test_card12_gui.moc"
