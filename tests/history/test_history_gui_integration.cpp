// The 12-card screen's history window in the real window (offscreen) against a real
// gameserver, the frames and the server's clock moving together: a settled ticket and an
// open one listed, the open one cancelled with the mouse, and a screenshot of the window.
#include "GameServerFixture.h"
#include "GuiHarness.h"
#include "HistoryServerSupport.h"
#include "LiveGameTest.h"

#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "scenes/card12/Card12HistoryController.h"

#include <QtTest>

using namespace HistoryServer;

class TestHistoryGuiIntegration : public LiveGameTest
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
        GameServerFixture::Options options;
        options.drawIntervalSeconds = 60;
        QString error;
        QVERIFY2(m_server.start(options, &error), qPrintable(error));
        QVERIFY(m_server.addAgent(QStringLiteral("ivo"), QStringLiteral("Ivo-secret-31"), 5000));
        m_probeScene = std::make_unique<Scene>(QStringLiteral("probe"));
        m_probe = new Probe(m_probeScene.get(), m_server);
        ServerReply r;
        QVERIFY(m_probe->ask(Protocol::login(QStringLiteral("ivo"), QStringLiteral("Ivo-secret-31"),
                                             QStringLiteral("history-gui-device"), QStringLiteral("Phone")), &r));
        QVERIFY2(r.success(), r.body.constData());
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ivo"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("5000"));
        StoredSettings::setInt(QStringLiteral("Show"), 1);
    }

    void cleanupTestCase() { tearDownCase(); }


    void windowWithRealTickets()
    {
        // One ticket of a decided draw, one of the draw open now.
        QString gid = m_probe->openForBetting(14);
        QVERIFY(!gid.isEmpty());
        Bought settled{QString(), gid, stakesOn({{1, 10}, {4, 10}, {7, 10}, {10, 10}})};
        settled.id = m_probe->buy(gid, settled.stakes);
        QVERIFY(!settled.id.isEmpty());
        int code = 0, ratio = 0;
        QVERIFY(m_probe->decided(gid, &code, &ratio));
        // The draw may land on one of the settled ticket's cards; its winnings are in the balance.
        const qint64 afterCancel = 5000 - settled.total() + settled.win(code, ratio);
        // The open ticket stays open for cancelling while the window opens the screen and lists it.
        gid = m_probe->openForBetting(30);
        QVERIFY(!gid.isEmpty());
        const QString open = m_probe->buy(gid, stakesOn({{2, 5}, {12, 15}}));
        QVERIFY(!open.isEmpty());

        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        LiveClock clock(m_server);
        QVERIFY(gui.load(QStringLiteral("12Card")));
        Scene *scene = SceneManager::instance()->scene();
        auto *draw = scene->find<init12card>();
        auto *history = qobject_cast<Card12HistoryController *>(scene->controller(QStringLiteral("history")));
        QVERIFY(draw && history);
        LIVE_TRY_VERIFY(clock, draw->gameidLabel()->text() == gid, 15);

        LIVE_TRY_VERIFY(clock, !draw->LoadingWindoww->shown(), 15); // the opening spin is over
        QVERIFY(gui.click(QStringLiteral("historyButton")));
        LIVE_TRY_VERIFY(clock, history->historyWindow()->shown(), 5);
        QVERIFY(gui.click(QStringLiteral("history_tab_tickets")));
        LIVE_TRY_VERIFY(clock, history->ticketlistitemHolder()->count() == 2, 15);
        LIVE_TRY_VERIFY(clock, gui.item(QStringLiteral("history_cancel_0")), 5);
        QCOMPARE(history->ticketlistitemHolder()->row(0)->label(0)->text(), open);

        // Newest first: the open ticket leads; cancelling it leaves the settled one.
        QVERIFY(gui.click(QStringLiteral("history_cancel_0")));
        LIVE_TRY_VERIFY(clock, history->ticketlistitemHolder()->count() == 1, 15);
        LIVE_TRY_VERIFY(clock, draw->balance->text() == QStringLiteral("Point: %1").arg(afterCancel), 15);
        QVERIFY(history->ticketlistitemHolder()->row(0)->label(0)->text() != open);
        QVERIFY(history->historyWindow()->shown());
        LIVE_RUN(clock, 0.3); // the rebuilt list is laid out in the frames after it
        QVERIFY(!gui.screenshot(QStringLiteral("history-real-server")).isEmpty());
        QVERIFY2(GuiHarness::qmlWarnings().isEmpty(), qPrintable(GuiHarness::qmlWarnings().join(QLatin1Char('\n'))));
        scene->end();
    }

private:
    GameServerFixture m_server;
    std::unique_ptr<Scene> m_probeScene;
    Probe *m_probe = nullptr;
};

QTEST_MAIN(TestHistoryGuiIntegration)
#include "test_history_gui_integration.moc"
