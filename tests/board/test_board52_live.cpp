// The 52-card screen against a real gameserver (HTTPS on loopback, its own database, test CA
// and clock): a ticket made of a random pick, single cards, a row, a rank column, a row
// removal and a double is bought with "total" first, printed through a private CUPS queue
// (bet lines in row order, barcode read back), listed in the history with its stakes by
// card code, counted in today's report and cancelled while its draw is open; and a ticket
// on every card wins when the wheel lands on the server's result.
#include "../draw/LiveSession.h"
#include "../print/PdfTools.h"
#include "CupsFixture.h"
#include "LiveGameTest.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "scenes/card52/init52Card.h"
#include "scenes/card52/Card52HistoryController.h"
#include "print/PrintDispatch.h"
#include "print/PrintQueue.h"
#include "wheel/PickerWheel.h"
#include "games/Card52Game.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Deck-pass-5221");
const int kPayout52 = 50; // the server's default payout per point on the drawn card

Scene *scene() { return SceneManager::instance()->scene(); }
init52Card *screen() { return scene()->find<init52Card>(); }
card52buttoncon *board() { return scene()->find<card52buttoncon>(); }
Card52HistoryController *history() { return scene()->find<Card52HistoryController>(); }
PickerWheel *wheel() { return scene()->find<PickerWheel>(); }

const GameDefinition &def() { return Card52Game::definition(); }

// The ticket's row of the history list; -1 where the layout has no such label.
QString rowText(ListRow *row, int position) { return position >= 0 ? row->label(position)->text() : QString(); }
} // namespace

class TestBoard52Live : public LiveGameTest
{
    Q_OBJECT

    std::unique_ptr<GameServerFixture> m_server;

    // Starts a server of the test's own with one agent logged in, its clock at 10:00 on a
    // working day, and the history's "today" on that clock.
    bool serve(int interval, const QString &agent, qint64 balance)
    {
        m_server = std::make_unique<GameServerFixture>();
        GameServerFixture &server = *m_server;
        GameServerFixture::Options options;
        options.drawIntervalSeconds = interval;
        options.clockStartMs = QDateTime(QDate(2031, 5, 14), QTime(10, 0)).toMSecsSinceEpoch();
        QString why;
        if (!server.start(options, &why) || !server.addAgent(agent, kPass, balance) || !live::login(agent, kPass, &why)) {
            qWarning() << why << server.lastError();
            return false;
        }
        HistoryController::setToday([&server] { return server.clockTime().date(); });
        return true;
    }

    // Opens the 52-card screen with the draw secondsAhead away, its clock and the server's
    // moving together; waits for its draw id and the opening spin.
    bool openScreen(double secondsAhead)
    {
        if (!m_server->placeNextDraw(secondsAhead))
            return false;
        m_clock = std::make_unique<LiveClock>(*m_server);
        m_clock->waitAlsoWhile([] { return PrintQueue::instance()->pending() > 0; });
        SceneManager::instance()->load(QStringLiteral("52Card"));
        return m_clock->runUntil([] { return screen()->timercheck && !screen()->gameid->text().isEmpty(); }, 10)
            && m_clock->runUntil([] { return !wheel()->IsSpinning() && !screen()->LoadingWindoww->shown(); }, 10);
    }

    // Presses BET and runs until the purchase has ended.
    bool buy()
    {
        QSignalSpy ended(board(), &StakeBoard::purchaseEnded);
        board()->BET();
        return !board()->BuyBtn()->interactable() && m_clock->runUntil([&] { return !ended.isEmpty(); }, 10);
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
    }

    void cleanup()
    {
        SceneManager::instance()->load(QStringLiteral("Menu"));
        tearDown();
        m_server.reset();
    }

    void cleanupTestCase() { tearDownCase(); }

    void saleListedReportedCancelled()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        QVERIFY(PrintDispatch::available());
        const QString agent = QStringLiteral("Ida & Co");
        QVERIFY(serve(300, agent, 100000));
        GameServerFixture &server = *m_server;
        QVERIFY(openScreen(120));
        card52buttoncon *b = board();
        const QString gid = screen()->gameid->text();

        // A random pick of twelve, then a single card, a row, a rank column, a row removal
        // and a double on top of it.
        b->setchipvalue(5);
        b->CallRandomFunctions(12);
        QCOMPARE(b->total(), 60);
        b->setchipvalue(10);
        b->S1CardClick();
        b->ALLheart();
        b->ALL_7();
        b->setchipvalue(5);
        FrameClock::instance()->notePress(Qt::RightButton);
        b->ALL_H_R();
        QVERIFY(m_clock->frame());
        b->Double();
        const QVector<int> stakes = b->stakes();
        qint64 total = 0;
        for (int v : stakes) {
            QVERIFY(v >= 0);
            total += v;
        }
        QCOMPARE(qint64(b->total()), total);
        QVERIFY(b->h1chip_point() >= 10 && b->s7chip_point() >= 20);

        QVERIFY(buy());
        QVERIFY(b->BuyBtn()->interactable());
        const ServerReply list = live::ask(Protocol::userTickets("52cardapi.php", agent));
        const QJsonArray tickets = list.answer.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 1);
        const QJsonObject t = tickets.first().toObject();
        const QString ticketId = t.value(QStringLiteral("id")).toString();
        QCOMPARE(b->TicketIDText()->text(), QStringLiteral("Ticket ID:") + ticketId);
        QCOMPARE(t.value(QStringLiteral("total")).toString(), QString::number(total));
        for (int i = 0; i < stakes.size(); ++i) {
            const BoardPosition &p = def().board.positions.at(i);
            QCOMPARE(t.value(QStringLiteral("no%1").arg(p.requestNumber)).toString(), QString::number(stakes.at(i)));
        }
        QCOMPARE(live::serverBalance(agent), QString::number(100000 - total));
        QCOMPARE(b->balanceText()->text(), QString::number(100000 - total));

        // The request as the server received it: "total" before the stakes.
        const QStringList sent = live::serverRequestsSettled(server).filter(QStringLiteral("52cardapi.php?method=buyticket"));
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().contains(QStringLiteral("?method=buyticket&player=Ida%20%26%20Co&gameid=%1&total=%2&no1=%3&no2=")
                                           .arg(gid).arg(total).arg(stakes.at(0))),
                 qPrintable(sent.first()));

        // The printed ticket: its lines, the bet lines in row order (spades, hearts, clubs,
        // diamonds), the barcode read back.
        const QString printed = cups.waitForPrintedFile(60000);
        QVERIFY(!printed.isEmpty());
        const QString text = PdfTools::textLines(printed).join(QLatin1Char(' ')).simplified();
        for (const QString &line : {QStringLiteral("Game : 52CARD"), QStringLiteral("TID : %1 Agent:%2").arg(ticketId, agent),
                                    QStringLiteral("Game ID : ") + gid, QStringLiteral("Total : %1").arg(total)})
            QVERIFY2(text.contains(line), qPrintable(line + " in " + text));
        QStringList betLines;
        for (int i = 0; i < stakes.size(); ++i)
            if (stakes.at(i))
                betLines << QStringLiteral("%1 Pt : %2").arg(def().board.positions.at(i).ticketCode).arg(stakes.at(i));
        QVERIFY2(text.contains(betLines.join(QLatin1Char(' '))), qPrintable(betLines.join(' ') + " in " + text));
        QVERIFY(!text.contains(QLatin1Char(',')));
        QCOMPARE(PdfTools::decodeBarcodes(printed), QStringList{ticketId});

        // The board is cleared; a repeat brings the ticket back.
        QCOMPARE(b->total(), 0);
        b->Repeate();
        QCOMPARE(b->stakes(), stakes);
        QCOMPARE(b->ticketpriceText()->text(), QStringLiteral("$ %1").arg(total));
        b->Clear();

        // The history lists it with its stakes by card code, today's report counts it.
        Card52HistoryController *h = history();
        h->OpenTicketView();
        LIVE_TRY_VERIFY(*m_clock, h->ticketlistitemHolder()->count() == 1, 5);
        ListRow *row = h->ticketlistitemHolder()->row(0);
        const TicketRowLayout &layout = def().history.ticketRow;
        QCOMPARE(rowText(row, layout.idLabel), QStringLiteral("id: ") + ticketId);
        QCOMPARE(rowText(row, layout.totalLabel), QStringLiteral("Total: %1").arg(total));
        QCOMPARE(rowText(row, layout.wonLabel), QStringLiteral("Won: 0"));
        for (int i = 0; i < stakes.size(); ++i)
            QCOMPARE(rowText(row, layout.stakeLabels.at(i)),
                     QStringLiteral("%1: %2").arg(def().board.positions.at(i).ticketCode).arg(stakes.at(i)));
        h->OpenReportView();
        LIVE_TRY_VERIFY(*m_clock, h->sales()->text() == QString::number(total), 5);

        // Cancelled while its draw is open: the list is rebuilt, the balance comes back.
        row->press(layout.cancelButton);
        h->ConfirmCancel();
        LIVE_TRY_VERIFY(*m_clock, h->ticketlistitemHolder()->count() == 0, 5);
        QCOMPARE(live::serverBalance(agent), QStringLiteral("100000"));
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: 100000"), 5);
        h->OpenReportView();
        LIVE_TRY_VERIFY(*m_clock, h->sales()->text() == QStringLiteral("0"), 5);
        QString check;
        QVERIFY2(server.admin({QStringLiteral("check")}, &check), qPrintable(check));
    }

    // A ticket on every card wins whatever is drawn: the draw moment, three seconds later
    // the wheel onto the server's result and the strip of its sixteen latest, the won
    // window, the balance.
    void winShownAfterTheDraw()
    {
        const QString agent = QStringLiteral("max");
        QVERIFY(serve(60, agent, 1000));
        GameServerFixture &server = *m_server;
        StoredSettings::setInt(QStringLiteral("Show"), 0);
        QVERIFY(openScreen(30));
        card52buttoncon *b = board();
        b->Toggelprint(false);
        b->setchipvalue(5);
        for (const char *row : {"ALLSpread", "ALLheart", "ALLClubs", "ALLDiamonds"})
            QVERIFY(QMetaObject::invokeMethod(b, row));
        QCOMPARE(b->total(), 260);
        const QString gid = screen()->g_id;
        QVERIFY(buy());
        QCOMPARE(live::serverBalance(agent), QStringLiteral("740"));

        init52Card *d = screen();
        bool wonShown = false;
        QObject watch;
        connect(d->WonAlertWindow, &Panel::shownChanged, &watch, [&] { wonShown = wonShown || d->WonAlertWindow->shown(); });
        // The draw moment asks for the next draw at once.
        LIVE_TRY_VERIFY(*m_clock, d->gameid->text() != gid, 40);
        QVERIFY(wheel()->IsSpinning() == false);
        LIVE_TRY_VERIFY(*m_clock, wheel()->IsSpinning(), 4);
        QCOMPARE(wheel()->spinDuration, 5);
        LIVE_TRY_VERIFY(*m_clock, wonShown, 10);

        int code = 0, ratio = 0;
        QVERIFY(drawResultIn(live::ask(Protocol::allResults("52cardapi.php")), gid, &code, &ratio));
        const DeckCard card = def().deck.card(code);
        QCOMPARE(wheel()->landedPiece()->Amount, card.wheelResult);
        QCOMPARE(d->resultText()->text(), card.name + QStringLiteral("\n%1X").arg(ratio));
        QCOMPARE(d->r1()->picture(), card.picture);
        QCOMPARE(d->v1()->text(), card.rankText);
        const ServerReply results = live::ask(Protocol::results("52cardapi.php"));
        for (int k = 0; k < 16; ++k) {
            const QString n = QString::number(k + 1);
            QCOMPARE(d->v.at(k)->text(), def().deck.card(int(results.answer.integer(QLatin1Char('r') + n))).rankText);
            QCOMPARE(d->t.at(k)->text(), results.answer.text(QLatin1Char('t') + n));
        }
        const qint64 amount = qint64(5) * kPayout52 * ratio;
        QCOMPARE(d->alertwinText->text(), QStringLiteral("You Won %1").arg(amount));
        QCOMPARE(d->boxwintext->text(), QStringLiteral("WON:%1").arg(amount));
        const QString balance = QString::number(740 + amount);
        QCOMPARE(live::serverBalance(agent), balance);
        LIVE_TRY_VERIFY(*m_clock, d->balance->text() == QStringLiteral("Point: ") + balance, 10);
        LIVE_TRY_VERIFY(*m_clock, !d->WonAlertWindow->shown(), 5);
        QVERIFY(!d->LOADINGcHECKTIME->shown());
        QVERIFY(d->timercheck); // the next draw's countdown runs
        QString check;
        QVERIFY2(server.admin({QStringLiteral("check")}, &check), qPrintable(check));
    }
};

QTEST_MAIN(TestBoard52Live)
#include "test_board52_live.moc"
