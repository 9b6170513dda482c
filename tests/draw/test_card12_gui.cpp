// The 12-card screen in a real window: counting down, mid-spin and at rest, with the
// layout reading the controllers as the agent sees them.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "draw/init12card.h"
#include "wheel/PickerWheel.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCard12Gui : public QObject
{
    Q_OBJECT

    // Frames as the display would show them: the clock advances, the canned answers the
    // frame asked for arrive, the window renders.
    static void frames(FakeTransport &net, double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            FrameClock::instance()->advance(1.0 / 60);
            net.deliverAll();
            QCoreApplication::processEvents();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Sound::setAudioEnabled(false);
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString("uname", "agent7");
        StoredSettings::setString("balance", "1500");
        StoredSettings::setInt("Show", 1);
    }

    void countdownSpinAndRest()
    {
        FakeTransport net;
        net.answer("method=gameid", R"({"message":"success","gameid":1767225600,"timeleft":52})");
        net.answer("method=getbalance", R"({"message":"success","balance":"1500"})");
        net.answer("method=lastwon", R"({"message":"success","won":0})");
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

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestCard12Gui)
#include "test_card12_gui.moc"
