// The 12-card screen's history window in the real window (offscreen) against a real
// gameserver, the frames and the server's clock moving together: a settled ticket and an
// open one listed; each found by the barcode read back from its printed ticket and typed
// into the find field as a scanner types it, an id the server does not list refused; the
// open one cancelled from its found row through the confirmation, by keyboard; and a
// screenshot of the window.
#include "GameServerFixture.h"
#include "GuiHarness.h"
#include "HistoryServerSupport.h"
#include "LiveGameTest.h"
#include "../print/PdfTools.h"

#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "scenes/card12/Card12HistoryController.h"
#include "games/Card12Game.h"
#include "print/TicketDocument.h"

#include <QtTest>

using namespace HistoryServer;

namespace {
// The text a scanner reads off the ticket the board prints for this sale.
QString scanned(const QString &dir, const QString &ticketId, const QString &gid, qint64 total)
{
    TicketInputs in;
    in.ticketId = ticketId;
    in.agent = QStringLiteral("ivo");
    in.gameId = gid;
    in.total = total;
    in.betLines = QStringLiteral("Bets");
    const QString path = dir + QStringLiteral("/Ticket-") + ticketId + QStringLiteral(".pdf");
    QString error;
    if (!TicketDocument::write(path, in, Card12Game::definition().ticket, &error)) {
        qWarning() << "ticket document:" << error;
        return QString();
    }
    const QStringList codes = PdfTools::decodeBarcodes(path);
    return codes.size() == 1 ? codes.first() : QString();
}

// Keys as a scanner sends them: every character of the text, then Return.
void scan(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
}
} // namespace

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

        // Newest first: the open ticket leads.
        QCOMPARE(history->ticketlistitemHolder()->row(1)->label(0)->text(), settled.id);

        // The printed barcodes read back, typed into the field as a scanner types them.
        const QString openScan = scanned(m_dir.path(), open, gid, 20);
        const QString settledScan = scanned(m_dir.path(), settled.id, settled.gid, settled.total());
        QCOMPARE(openScan, open);
        QCOMPARE(settledScan, settled.id);
        QQuickItem *field = gui.item(QStringLiteral("history_find"));
        QVERIFY(field && field->hasActiveFocus());
        const auto findNotice = [&] { return history->findNotice()->text(); };

        scan(gui.window(), QStringLiteral("9") + open); // an id the server does not list
        LIVE_TRY_VERIFY(clock, findNotice() == QStringLiteral("No ticket 9%1 in this game's ticket list.").arg(open), 15);
        QVERIFY(!history->foundTicket());

        // The settled ticket: its stakes, result and win, and no cancelling after its draw.
        scan(gui.window(), settledScan);
        LIVE_TRY_VERIFY(clock, history->foundTicket(), 15);
        QCOMPARE(history->foundTicket()->label(0)->text(), settled.id);
        QCOMPARE(history->foundTicket()->label(14)->text(), QString::number(settled.win(code, ratio)));
        QVERIFY(!history->foundCancellable());
        LIVE_RUN(clock, 0.1);
        QVERIFY(!gui.item(QStringLiteral("history_foundCancel"))->isVisible());

        // The open one, cancelled from its found row: the cancel button asks, Tab and Enter confirm.
        scan(gui.window(), openScan);
        LIVE_TRY_VERIFY(clock, history->foundTicket() && history->foundTicket()->label(0)->text() == open, 15);
        QVERIFY(history->foundCancellable());
        LIVE_RUN(clock, 0.1);
        QVERIFY(gui.click(QStringLiteral("history_foundCancel")));
        LIVE_TRY_VERIFY(clock, history->cancelConfirm()->shown(), 5);
        QCOMPARE(history->cancelQuestion()->text(), QStringLiteral("Cancel ticket %1 with a total of 20?").arg(open));
        const int sent = clock.requestsSent();
        LIVE_RUN(clock, 0.1);
        QCOMPARE(clock.requestsSent(), sent); // nothing leaves before the confirmation
        QTest::keyClick(gui.window(), Qt::Key_Tab);
        QTest::keyClick(gui.window(), Qt::Key_Return);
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
