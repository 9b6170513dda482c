// The 12-card screen's history window in the real window (offscreen) against a real
// gameserver, the frame clock running in real time: a settled ticket and an open one
// listed, the open one cancelled with the mouse, and a screenshot of the window.
#include "GameServerFixture.h"
#include "GuiHarness.h"
#include "HistoryServerSupport.h"

#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "draw/init12card.h"
#include "history/Card12HistoryController.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace HistoryServer;

class TestHistoryGuiIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (GameServerFixture::serverBinary().isEmpty())
            QSKIP("the gameserver is not part of this build");
        QVERIFY(m_data.isValid());
        StoredSettings::setDataDir(m_data.path());
        Sound::setAudioEnabled(false);
        GameServerFixture::Options options;
        // Long enough that the open ticket, bought early in its draw, is still open for
        // cancelling once the window has started, opened the screen and listed it.
        options.drawIntervalSeconds = 40;
        QString error;
        QVERIFY2(m_server.start(options, &error), qPrintable(error));
        QVERIFY(m_server.addAgent(QStringLiteral("ivo"), QStringLiteral("Ivo-secret-31"), 5000));
        m_probeScene = std::make_unique<Scene>(QStringLiteral("probe"));
        m_probe = new Probe(m_probeScene.get());
        ServerReply r;
        QVERIFY(m_probe->ask(Protocol::login(QStringLiteral("ivo"), QStringLiteral("Ivo-secret-31"),
                                             QStringLiteral("history-gui-device"), QStringLiteral("Phone")), &r));
        QVERIFY2(r.success(), r.body.constData());
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ivo"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("5000"));
        StoredSettings::setInt(QStringLiteral("Show"), 1);
    }

    void cleanupTestCase() { FrameClock::instance()->stop(); }

    void windowWithRealTickets()
    {
        // One ticket of a decided draw, one of the draw open now.
        QString gid = m_probe->waitForBetting(14);
        QVERIFY(!gid.isEmpty());
        Bought settled{QString(), gid, stakesOn({{1, 10}, {4, 10}, {7, 10}, {10, 10}})};
        settled.id = m_probe->buy(gid, settled.stakes);
        QVERIFY(!settled.id.isEmpty());
        int code = 0, ratio = 0;
        QVERIFY(m_probe->waitForResult(gid, &code, &ratio));
        // The draw may land on one of the settled ticket's cards; its winnings are in the balance.
        const qint64 afterCancel = 5000 - settled.total() + settled.win(code, ratio);
        gid = m_probe->waitForBetting(30);
        QVERIFY(!gid.isEmpty());
        const QString open = m_probe->buy(gid, stakesOn({{2, 5}, {12, 15}}));
        QVERIFY(!open.isEmpty());

        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("12Card")));
        FrameClock::instance()->startRealTime(16);
        Scene *scene = SceneManager::instance()->scene();
        auto *draw = scene->find<init12card>();
        auto *history = qobject_cast<Card12HistoryController *>(scene->controller(QStringLiteral("history")));
        QVERIFY(draw && history);
        QTRY_COMPARE_WITH_TIMEOUT(draw->gameidLabel()->text(), gid, 15000);

        QTRY_VERIFY_WITH_TIMEOUT(!draw->LoadingWindoww->shown(), 15000); // the opening spin is over
        QVERIFY(gui.click(QStringLiteral("historyButton")));
        QTRY_VERIFY_WITH_TIMEOUT(history->historyWindow()->shown(), 5000);
        QVERIFY(gui.click(QStringLiteral("history_tab_tickets")));
        QTRY_COMPARE_WITH_TIMEOUT(history->ticketlistitemHolder()->count(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(gui.item(QStringLiteral("history_cancel_0")), 5000);
        QCOMPARE(history->ticketlistitemHolder()->row(0)->label(0)->text(), open);

        // Newest first: the open ticket leads; cancelling it leaves the settled one.
        QVERIFY(gui.click(QStringLiteral("history_cancel_0")));
        QTRY_COMPARE_WITH_TIMEOUT(history->ticketlistitemHolder()->count(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(draw->balance->text(), QStringLiteral("Point: %1").arg(afterCancel), 15000);
        QVERIFY(history->ticketlistitemHolder()->row(0)->label(0)->text() != open);
        QVERIFY(history->historyWindow()->shown());
        QTest::qWait(300); // let the rebuilt list render
        QVERIFY(!gui.screenshot(QStringLiteral("history-real-server")).isEmpty());
        QVERIFY2(GuiHarness::qmlWarnings().isEmpty(), qPrintable(GuiHarness::qmlWarnings().join(QLatin1Char('\n'))));
        FrameClock::instance()->stop();
        scene->end();
    }

private:
    QTemporaryDir m_data;
    GameServerFixture m_server;
    std::unique_ptr<Scene> m_probeScene;
    Probe *m_probe = nullptr;
};

QTEST_MAIN(TestHistoryGuiIntegration)
#include "test_history_gui_integration.moc"
