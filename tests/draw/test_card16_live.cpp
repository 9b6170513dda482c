// The 16-card screen, board and history window against a real gameserver (HTTPS on
// loopback, its own database and test CA), the frame clock and the server's clock moving
// together frame by frame, tickets printed through a private CUPS queue: a ticket with aces
// and the ace group is sold, printed, reprinted, listed and cancelled; the countdown reaches
// its draw moment at the draw itself, the wheel lands on the server's ace, the win is shown
// and listed, today's report counts the tickets; details refused at a draw moment are asked
// for again until the server answers; the balance refresh stays paced throughout.
#include "../print/PdfTools.h"
#include "CupsFixture.h"
#include "LiveGameTest.h"
#include "LiveSession.h"
#include "scenes/card16/Card16ButtonController.h"
#include "core/StaticStrings.h"
#include "scenes/card16/init16card.h"
#include "scenes/card16/Card16HistoryController.h"
#include "print/PrintDispatch.h"
#include "print/PrintQueue.h"
#include "wheel/PickerWheel.h"
#include "wheel/WheelPiece.h"

#include <QJsonArray>
#include <QtTest>

namespace {
const QString kAgent = QStringLiteral("ines");
const QString kPass = QStringLiteral("Aces-pass-1616");
const int kInterval = 60;
const qint64 kOpening = 5000;

// Where the 16-card ticket row shows what.
enum Pos { Id = 1, FirstStake = 2, Result = 18, Total = 19, Won = 20, Time = 21, Cancel = 22, Multiplier = 24 };

init16card *screen() { return SceneManager::instance()->scene()->find<init16card>(); }
Card16ButtonController *board() { return SceneManager::instance()->scene()->find<Card16ButtonController>(); }
Card16HistoryController *history() { return SceneManager::instance()->scene()->find<Card16HistoryController>(); }
PickerWheel *wheel() { return SceneManager::instance()->scene()->find<PickerWheel>(); }

ListRow *rowOf(const QString &ticketId)
{
    ListContainer *list = history()->ticketlistitemHolder();
    for (int i = 0; i < list->count(); ++i)
        if (list->row(i)->label(Id)->text() == ticketId)
            return list->row(i);
    return nullptr;
}
} // namespace

class TestCard16Live : public LiveGameTest
{
    Q_OBJECT

    GameServerFixture m_server;
    CupsFixture m_cups;
    qint64 m_gid = 0;
    QString m_sold, m_cancelled;

    int serverCount(const QString &what) const
    {
        return live::serverRequestsSettled(m_server).filter(what).size();
    }

    // Sells what the board holds and returns the ticket id the board shows, once its
    // document is printed and the board is ready again.
    QString sell()
    {
        Card16ButtonController *b = board();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        if (!m_clock->waitForAnswers() || !m_clock->runUntil([&] { return !ended.isEmpty(); }, 5))
            return QString();
        return b->TicketIDText()->text().mid(QStringLiteral("Ticket ID:").size());
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase(Lobby::Quiet));
        CUPS_START_OR_SKIP(m_cups);
        QVERIFY(PrintDispatch::available());

        // A morning on the server's clock, so that today's report holds every ticket here.
        GameServerFixture::Options options;
        options.drawIntervalSeconds = kInterval;
        options.clockStartMs = QDateTime(QDate(2031, 5, 14), QTime(9, 30)).toMSecsSinceEpoch();
        QString why;
        QVERIFY2(m_server.start(options, &why), qPrintable(why));
        QVERIFY(m_server.addAgent(kAgent, kPass, kOpening));
        QVERIFY2(live::login(kAgent, kPass, &why), qPrintable(why));
        HistoryController::setToday([this] { return m_server.clockTime().date(); });
        StoredSettings::setInt(QStringLiteral("Show"), 0);

        // The screen opens 40 s before a draw that the server will decide as the ace of
        // hearts with a multiplier of 2.
        QVERIFY2(m_server.placeNextDraw(40), qPrintable(m_server.lastError()));
        m_gid = m_server.nextDraw();
        QString out;
        QVERIFY2(m_server.admin({QStringLiteral("draw-result"), QStringLiteral("16card"), QString::number(m_gid),
                                 QStringLiteral("16"), QStringLiteral("2")}, &out), qPrintable(out));
        m_clock = std::make_unique<LiveClock>(m_server);
        m_clock->waitAlsoWhile([] { return PrintQueue::instance()->pending() > 0; });
        SceneManager::instance()->load(QStringLiteral("16Card"));
        LIVE_TRY_VERIFY(*m_clock, screen()->timercheck && wheel()->landedPiece() && !wheel()->IsSpinning()
                                      && !screen()->LoadingWindoww->shown(), 10);
    }

    void cleanupTestCase()
    {
        tearDown();
        tearDownCase();
        QString out;
        if (m_server.port())
            QVERIFY2(m_server.admin({QStringLiteral("check")}, &out), qPrintable(out));
    }

    // The countdown is the server's exact time to the draw, plus the one second after which
    // the draw moment comes.
    void countdownFollowsTheServer()
    {
        init16card *d = screen();
        QCOMPARE(d->g_id16(), QString::number(m_gid));
        QCOMPARE(d->gameid->text(), QString::number(m_gid));
        const double left = (m_gid * 1000 - m_server.clockMs()) / 1000.0;
        QVERIFY2(qAbs(d->cntdnw - (left + 1.0)) <= 0.05, qPrintable(QStringLiteral("screen %1, server %2").arg(d->cntdnw).arg(left)));
        QCOMPARE(d->username->text(), kAgent);
    }

    // A ticket with aces, the ace group among them: the server's record, the printed
    // document (no commas after the entries), its duplicate (with them).
    void aceTicketSoldAndPrinted()
    {
        Card16ButtonController *b = board();
        b->setchipvalue(5);
        b->AllAce();
        b->HACardClick();
        b->setchipvalue(10);
        b->SKCardClick();
        QCOMPARE(b->total(), 35);
        m_sold = sell();
        QVERIFY(!m_sold.isEmpty());

        const ServerReply list = live::ask(Protocol::userTickets("16cardapi.php", kAgent));
        QVERIFY2(list.success(), list.body.constData());
        const QJsonObject t = list.answer.value(QStringLiteral("tickets")).toArray().first().toObject();
        QCOMPARE(t.value(QStringLiteral("id")).toString(), m_sold);
        QCOMPARE(t.value(QStringLiteral("no3")).toString(), u"10");
        QCOMPARE(t.value(QStringLiteral("no13")).toString(), u"5");
        QCOMPARE(t.value(QStringLiteral("no16")).toString(), u"10");
        QCOMPARE(t.value(QStringLiteral("total")).toString(), u"35");
        QCOMPARE(live::serverBalance(kAgent), QString::number(kOpening - 35));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QString::number(kOpening - 35));

        const QString printed = m_cups.waitForPrintedFile(60000, 1);
        QVERIFY(!printed.isEmpty());
        const QString text = PdfTools::textLines(printed).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("Game : 16 CARD")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("TID : ") + m_sold));
        QVERIFY(text.contains(QStringLiteral("Total : 35")));
        QVERIFY2(text.simplified().contains(QStringLiteral("KS Pt : 10 AS Pt : 5 AD Pt : 5 AC Pt : 5 AH Pt : 10")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Duplicate")));
        QCOMPARE(PdfTools::decodeBarcodes(printed), QStringList{m_sold});

        b->RePrint();
        LIVE_TRY_VERIFY(*m_clock, PrintQueue::instance()->pending() == 0, 5);
        const QString dup = m_cups.waitForPrintedFile(60000, 2);
        const QString dupText = PdfTools::textLines(dup).join(QLatin1Char('\n'));
        QVERIFY2(dupText.contains(QStringLiteral("Duplicate Copy")), qPrintable(dupText));
        QVERIFY(dupText.simplified().contains(QStringLiteral("KS Pt : 10, AS Pt : 5, AD Pt : 5, AC Pt : 5, AH Pt : 10,")));
        QVERIFY(dupText.contains(QStringLiteral("Total : 35")));
        QCOMPARE(PdfTools::decodeBarcodes(dup), QStringList{m_sold});
    }

    // A second ticket is listed with its sixteen stakes, then cancelled while its draw is
    // open: the list is rebuilt without it and the balance refresh is brought forward.
    void ticketListedAndCancelled()
    {
        board()->setchipvalue(50);
        board()->AllSpread();
        m_cancelled = sell();
        QVERIFY(!m_cancelled.isEmpty());
        history()->OpenTicketView();
        QVERIFY(m_clock->waitForAnswers());
        ListRow *row = rowOf(m_cancelled);
        QVERIFY(row);
        QCOMPARE(row->childCount(), 25);
        const QStringList stakes = {"50", "50", "50", "0", "0", "0", "0", "0", "0", "0", "0", "0", "50", "0", "0", "0"};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(row->label(FirstStake + i)->text(), stakes[i]);
        QCOMPARE(row->label(Total)->text(), u"TOTAL: 200");
        QCOMPARE(row->label(Won)->text(), u"WON: 0");
        QVERIFY(rowOf(m_sold));

        const int listed = history()->ticketlistitemHolder()->count();
        const int balanceAsked = m_clock->requestsSent();
        screen()->balance->setText(QStringLiteral("stale"));
        row->press(Cancel);
        history()->ConfirmCancel();
        QVERIFY(m_clock->waitForAnswers());
        QCOMPARE(history()->ticketlistitemHolder()->count(), listed - 1);
        QVERIFY(!rowOf(m_cancelled));
        // The refund reaches the screen within a second of frame time.
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: %1").arg(kOpening - 35), 1.2);
        QVERIFY(m_clock->requestsSent() > balanceAsked);
    }

    // Betting closes at 11 seconds; the draw moment comes at the draw on the server's clock;
    // the wheel turns onto the ace of hearts, the win is shown and listed.
    void drawMomentAtTheDrawOntoTheAce()
    {
        init16card *d = screen();
        PickerWheel *w = wheel();
        const int resultRequests = serverCount(QStringLiteral("16cardapi.php?method=getresult"));
        LIVE_TRY_VERIFY(*m_clock, !d->BetBtn->interactable(), 40);
        QVERIFY2(d->cntdnw >= 11 && d->cntdnw < 12, qPrintable(QString::number(d->cntdnw)));
        const double closedAt = (m_gid * 1000 - m_server.clockMs()) / 1000.0;
        QVERIFY2(closedAt >= 10 && closedAt < 11, qPrintable(QString::number(closedAt)));
        QVERIFY(d->ResultShowText->shown());

        // The draw moment opens betting again (its details answer, in before the next
        // frame, has started the next countdown by then).
        LIVE_TRY_VERIFY(*m_clock, d->BetBtn->interactable(), 15);
        const qint64 late = m_server.clockMs() - m_gid * 1000;
        QVERIFY2(late >= 0 && late <= 2 * LiveClock::kFrameMs, qPrintable(QString::number(late)));
        QCOMPARE(board()->total(), 0);

        LIVE_TRY_VERIFY(*m_clock, w->IsSpinning(), 2);
        QCOMPARE(d->spinduration, 5);
        LIVE_TRY_VERIFY(*m_clock, !w->IsSpinning(), 10);
        QCOMPARE(w->landedPiece()->Amount, 4);   // the ace
        QCOMPARE(d->resultText()->text(), u"AH\n2X");
        QCOMPARE(d->r[0]->picture(), u"s16");
        QCOMPARE(d->x[0]->text(), u"2 X");
        QCOMPARE(serverCount(QStringLiteral("16cardapi.php?method=getresult")), resultRequests + 1);
        // 10 points on the ace of hearts, 14 for 1, doubled.
        LIVE_TRY_VERIFY(*m_clock, d->alertwaitwindow->shown(), 2);
        QCOMPARE(d->alertwontext->text(), u"You Won 280");
        LIVE_TRY_VERIFY(*m_clock, d->balance->text() == QStringLiteral("Point: %1").arg(kOpening - 35 + 280), 3);
        LIVE_TRY_VERIFY(*m_clock, d->timercheck && d->g_id16() == QString::number(m_gid + kInterval), 10);

        history()->GetTickets();
        QVERIFY(m_clock->waitForAnswers());
        ListRow *row = rowOf(m_sold);
        QVERIFY(row);
        QCOMPARE(row->label(Result)->text(), u"AH");
        QCOMPARE(row->label(Multiplier)->text(), u"2 X");
        QCOMPARE(row->label(Won)->text(), u"WON: 280");
    }

    // Today's report counts the ticket sold and its win, not the one cancelled.
    void todaysReport()
    {
        history()->OpenReportView();
        QVERIFY(m_clock->waitForAnswers());
        QCOMPARE(history()->sales()->text(), u"35");
        QCOMPARE(history()->win()->text(), u"280");
        QCOMPARE(history()->claim()->text(), u"280");
        QCOMPARE(history()->name()->text(), kAgent);
    }

    // The server refuses the draw's details at the draw moment and again at the wheel stop
    // (for a while it knows no such agent): the screen sells nothing and keeps asking, and
    // once the server answers again the next countdown runs and betting opens, without the
    // screen being opened anew.
    void refusedDetailsAtTheDrawMoment()
    {
        init16card *d = screen();
        PickerWheel *w = wheel();
        const qint64 next = m_gid + kInterval;
        QCOMPARE(d->g_id16(), QString::number(next));
        LIVE_TRY_VERIFY(*m_clock, d->cntdnw < 3, kInterval);
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("nobody"));
        LIVE_TRY_VERIFY(*m_clock, !d->timercheck, 5);
        LIVE_TRY_VERIFY(*m_clock, w->IsSpinning(), 2);
        LIVE_TRY_VERIFY(*m_clock, !w->IsSpinning(), 10);
        const QString asking = QStringLiteral("16cardapi.php?method=gameid&uname=nobody");
        const int asked = serverCount(asking);
        LIVE_RUN(*m_clock, 3.0);
        QVERIFY(!d->timercheck);
        QCOMPARE(d->timer->text(), u"00:00");
        QVERIFY(!d->BetBtn->interactable());
        QVERIFY2(serverCount(asking) >= asked + 2, qPrintable(QString::number(serverCount(asking) - asked)));

        StoredSettings::setString(QStringLiteral("uname"), kAgent);
        LIVE_TRY_VERIFY(*m_clock, d->timercheck, 1.5);
        QCOMPARE(d->g_id16(), QString::number(next + kInterval));
        QVERIFY(d->BetBtn->interactable());
        QCOMPARE(SceneManager::instance()->sceneName(), u"16Card");
    }

    // Over the whole run the balance was asked one request at a time, about every two
    // seconds, however many refreshes were asked for.
    void balanceRefreshStayedPaced()
    {
        const int asked = serverCount(QStringLiteral("16cardapi.php?method=getbalance"));
        const double seconds = m_clock->frameSeconds();
        QVERIFY2(asked <= seconds / 2 + 4, qPrintable(QStringLiteral("%1 in %2 s").arg(asked).arg(seconds)));
        QVERIFY2(asked >= seconds / 3.5, qPrintable(QStringLiteral("%1 in %2 s").arg(asked).arg(seconds)));
    }
};

QTEST_MAIN(TestCard16Live)
#include "test_card16_live.moc"
