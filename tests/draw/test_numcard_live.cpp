// The Number screen against a real gameserver (HTTPS on loopback, its own database and
// test CA), the frames and the server's clock moving together: a ticket of single numbers,
// a group and a random pick bought from the board as the server records it, listed in the
// Number history row, counted in today's report and cancelled while its draw is open;
// betting closed at 11 seconds; the wheel landing on the server's number; and the server
// gone at the draw moment and back 20 seconds later, the countdown resuming on the screen
// that stayed open.
#include "LiveGameTest.h"
#include "LiveSession.h"
#include "scenes/number/NumButtonController.h"
#include "core/ListContainer.h"
#include "scenes/number/initNumcard.h"
#include "history/HistoryController.h"
#include "scenes/number/NumHistoryController.h"
#include "wheel/PickerWheel.h"
#include "wheel/WheelPiece.h"

#include <QJsonArray>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Number-pass-4406");
const QString kAgent = QStringLiteral("nell");
const int kInterval = 60;
// Where the Number ticket row shows what.
enum Pos { Id = 0, FirstStake = 1, Total = 13, Won = 14, Cancel = 16, GameId = 17 };

Scene *scene() { return SceneManager::instance()->scene(); }
initNumcard *screen() { return scene()->find<initNumcard>(); }
}

class TestNumcardLive : public LiveGameTest
{
    Q_OBJECT

    GameServerFixture m_server;

    // The Number screen open on the shared clock, with the next draw secondsAhead away.
    bool openScreen(double secondsAhead)
    {
        if (!m_server.placeNextDraw(secondsAhead))
            return false;
        m_clock = std::make_unique<LiveClock>(m_server);
        SceneManager::instance()->load(QStringLiteral("Number"));
        return m_clock->runUntil([] {
            return screen()->timercheck && !scene()->find<PickerWheel>()->IsSpinning() && !screen()->LoadingWindoww->shown();
        }, 10);
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase(Lobby::Quiet));
        QString why;
        QVERIFY2(live::serveAgent(m_server, kInterval, kAgent, kPass, 1000, &why), qPrintable(why));
    }

    void cleanup() { tearDown(); }

    void cleanupTestCase()
    {
        tearDownCase();
        QString out;
        if (m_server.port())
            QVERIFY2(m_server.admin({QStringLiteral("check")}, &out), qPrintable(out));
    }

    void saleListedCountedCancelled()
    {
        QVERIFY2(openScreen(45), qPrintable(m_server.lastError() + m_clock->lastError()));
        auto *draw = screen();
        auto *board = scene()->find<NumButtonController>();
        auto *history = scene()->find<NumHistoryController>();
        QVERIFY(board && history);
        const QString gid = draw->gameid->text();
        QCOMPARE(gid, QString::number(m_server.nextDraw()));

        // A random pick of 4, then number 0 and the Jocky group (0, 3, 6, 9) on top.
        board->Toggelprint(false);
        board->setchipvalue(10);
        board->RandomCard(4);
        board->setchipvalue(5);
        board->SJCardClick();
        board->AllJocky();
        QVector<int> stakes;
        int total = 0;
        for (int n = 0; n < 10; ++n) {
            stakes.append(board->positionAt(n)->point());
            total += stakes.last();
        }
        QCOMPARE(total, 40 + 5 + 20);
        board->BuyTicket();
        QVERIFY(m_clock->waitForAnswers());
        QVERIFY(board->betsuccesstext()->shown());
        const QString ticketId = board->TicketIDText()->text().mid(QStringLiteral("Ticket ID:").size());
        QVERIFY(!ticketId.isEmpty());
        QCOMPARE(board->balanceText()->text(), QString::number(1000 - total));
        LIVE_RUN(*m_clock, 1.1);
        QCOMPARE(board->total(), 0);
        QVERIFY(board->BuyBtn()->interactable());

        // As the server keeps it: the ten numbers, then the two unused positions at 0.
        const ServerReply listed = live::ask(Protocol::userTickets("numberapi.php", kAgent));
        const QJsonObject t = listed.answer.array(QStringLiteral("tickets")).first().toObject();
        QCOMPARE(t.value(QStringLiteral("id")).toString(), ticketId);
        for (int n = 0; n < 12; ++n)
            QCOMPARE(t.value(QStringLiteral("no%1").arg(n + 1)).toString(), QString::number(n < 10 ? stakes[n] : 0));
        QCOMPARE(t.value(QStringLiteral("total")).toString(), QString::number(total));

        // The history row, today's report and the cancellation.
        history->OpenTicketView();
        QVERIFY(m_clock->waitForAnswers());
        ListContainer *rows = history->ticketlistitemHolder();
        QCOMPARE(rows->count(), 1);
        ListRow *row = rows->row(0);
        QCOMPARE(row->label(Id)->text(), ticketId);
        for (int n = 0; n < 12; ++n)
            QCOMPARE(row->label(FirstStake + n)->text(), QString::number(n < 10 ? stakes[n] : 0));
        QCOMPARE(row->label(Total)->text(), QString::number(total));
        QCOMPARE(row->label(Won)->text(), u"0");
        QCOMPARE(row->label(GameId)->text(), gid);

        // Today is the server's day, whatever the machine's clock says.
        const QDate serverDay = m_server.clockTime().date();
        HistoryController::setToday([serverDay] { return serverDay; });
        history->OpenReportView();
        QVERIFY(m_clock->waitForAnswers());
        QCOMPARE(history->sales()->text(), QString::number(total));
        QCOMPARE(history->name()->text(), kAgent);

        draw->balance->setText(QStringLiteral("stale"));
        row->press(Cancel);
        history->ConfirmCancel();
        QVERIFY(m_clock->waitForAnswers());
        QCOMPARE(draw->balance->text(), u"Point: 1000");
        QCOMPARE(rows->count(), 0);
        QCOMPARE(live::serverBalance(kAgent), u"1000");
    }

    // Betting closes at 11 seconds and opens at the draw moment; the wheel then lands on
    // the number the server drew, and the strip shows it.
    void cycleFollowsTheServer()
    {
        QVERIFY2(openScreen(15), qPrintable(m_server.lastError() + m_clock->lastError()));
        initNumcard *d = screen();
        PickerWheel *w = scene()->find<PickerWheel>();
        const QString gid = d->gameid->text();
        QVERIFY2(qAbs(d->cntdnw - live::countdownNow(kAgent)) <= 1.0, qPrintable(QString::number(d->cntdnw)));
        QVERIFY(d->BetBtn->interactable());

        LIVE_TRY_VERIFY(*m_clock, !d->BetBtn->interactable(), 10);
        QVERIFY2(d->cntdnw >= 11 && d->cntdnw < 12, qPrintable(QString::number(d->cntdnw)));
        QVERIFY(d->ResultShowText->shown());
        // The draw moment: its details answer names the next draw within the same frame.
        LIVE_TRY_VERIFY(*m_clock, d->gameid->text() != gid, 12);
        QCOMPARE(d->no_bid->playCount(), 2);
        QVERIFY(d->BetBtn->interactable());
        QVERIFY(!d->ResultShowText->shown());

        LIVE_TRY_VERIFY(*m_clock, w->IsSpinning(), 2);
        QCOMPARE(w->spinDuration, 5);
        LIVE_TRY_VERIFY(*m_clock, !w->IsSpinning(), 6);
        int code = 0, ratio = 0;
        QVERIFY(drawResultIn(live::ask(Protocol::allResults("numberapi.php")), gid, &code, &ratio));
        QCOMPARE(w->landedPiece()->Amount, code);
        QCOMPARE(d->resultText()->text(), QString::number(code - 1));
        QCOMPARE(d->r[0]->picture(), QStringLiteral("s%1").arg(code));
        QVERIFY(d->timercheck);
        QCOMPARE(d->gameid->text(), QString::number(gid.toLongLong() + kInterval));
    }

    // The server is gone from just before the draw moment until 20 seconds later: the
    // screen stays, asks again at its pace, and counts down to the next draw once it is back.
    void serverGoneAtTheDrawMoment()
    {
        QVERIFY2(openScreen(13), qPrintable(m_server.lastError() + m_clock->lastError()));
        initNumcard *d = screen();
        const QString gid = d->gameid->text();
        LIVE_TRY_VERIFY(*m_clock, d->cntdnw < 1.2, 14);
        m_server.stop();
        LIVE_TRY_VERIFY(*m_clock, !d->timercheck, 1);
        const int before = m_clock->requestsSent();
        LIVE_RUN(*m_clock, 19.5);
        // The results with their two balance requests, then the details every 5 seconds.
        QCOMPARE(m_clock->requestsSent() - before, 3 + 3);
        QCOMPARE(SceneManager::instance()->sceneName(), u"Number");
        QCOMPARE(d->timer->text(), u"00:00");
        QCOMPARE(d->gameid->text(), gid);

        QString why;
        QVERIFY2(m_server.restart(&why), qPrintable(why));
        LIVE_TRY_VERIFY(*m_clock, d->timercheck, 5.5);
        QCOMPARE(d->gameid->text(), QString::number(m_server.nextDraw()));
        const double server = live::countdownNow(kAgent);
        QVERIFY2(qAbs(d->cntdnw - server) <= 1.0, qPrintable(QStringLiteral("screen %1 s, server %2 s").arg(d->cntdnw).arg(server)));
        QVERIFY(d->timercanvas->shown() && d->gameidcanvas->shown());
        QVERIFY(d->BetBtn->interactable());
        QCOMPARE(SceneManager::instance()->sceneName(), u"Number");
    }
};

QTEST_MAIN(TestNumcardLive)
#include "test_numcard_live.moc"
