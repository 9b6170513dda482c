// A sale and a cancellation whose answers are lost on the way back, on the 12-card screen
// against a real gameserver behind a proxy that misbehaves for that one request: it cuts the
// answer off after the server has acted, drops the request unread, goes away with it, or
// drops the connection and carries the request to the server a moment later. The board and
// the history find out from the server's ticket list what happened, and say "not made" only
// of a list read once the settle time has passed; a screen left meanwhile and opened again
// goes on with the check.
#include "../core/DropServer.h"
#include "../draw/LiveSession.h"
#include "LiveGameTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/SaleCheck.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "history/HistoryController.h"
#include "games/Card12Game.h"

#include <QHostAddress>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Lost-answer-5521");

init12card *screen() { return SceneManager::instance()->scene()->find<init12card>(); }
Card12ButtonController *board() { return SceneManager::instance()->scene()->find<Card12ButtonController>(); }
HistoryController *history() { return SceneManager::instance()->scene()->find<HistoryController>(); }
} // namespace

class TestLostAnswers : public LiveGameTest
{
    Q_OBJECT

    GameServerFixture m_server;
    DropServer m_proxy;
    quint16 m_proxyPort = 0;
    const QString m_agent = QStringLiteral("ida");

    // The terminal speaks to the proxy; these go to the server itself.
    template<typename F>
    auto direct(F f)
    {
        const QString url = StaticStrings::baseURL, ca = StaticStrings::caFile;
        StaticStrings::baseURL = m_server.baseUrl();
        StaticStrings::caFile = m_server.caFile();
        auto out = f();
        StaticStrings::baseURL = url;
        StaticStrings::caFile = ca;
        return out;
    }
    QStringList serverTicketIds()
    {
        return direct([this] {
            QStringList ids;
            const ServerReply r = live::ask(Protocol::userTickets("12cardapi.php", m_agent));
            for (const QJsonValue &t : r.answer.array(QStringLiteral("tickets")))
                ids.append(t.toObject().value(QStringLiteral("id")).toString());
            return ids;
        });
    }
    QString serverBalance() { return direct([this] { return live::serverBalance(m_agent); }); }
    int proxied(const QString &method) const { return m_proxy.requestLines.filter(method).size(); }

    bool openScreen()
    {
        m_clock = std::make_unique<LiveClock>(m_server);
        SceneManager::instance()->load(QStringLiteral("12Card"));
        return m_clock->runUntil([] { return screen()->timercheck && !screen()->gameid->text().isEmpty(); }, 10);
    }

    // The row of a ticket in the history's list, or nullptr.
    static ListRow *ticketRow(HistoryController *h, const QString &id)
    {
        for (int i = 0; i < h->ticketlistitemHolder()->count(); ++i) {
            ListRow *row = h->ticketlistitemHolder()->row(i);
            if (row->label(h->table().ticketRow.idLabel)->text() == id)
                return row;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
        QString why;
        QVERIFY2(live::serveAgent(m_server, 600, m_agent, kPass, 1000, &why), qPrintable(why));
        // Every ticket here is for the one open draw, which is not decided while they run.
        QVERIFY2(m_server.placeNextDraw(590), qPrintable(m_server.lastError()));
        QVERIFY2(m_proxy.start(&why), qPrintable(why));
        m_proxyPort = m_proxy.serverPort();
        m_proxy.setUpstream(QStringLiteral("127.0.0.1"), quint16(m_server.port()), m_server.caFile());
        StaticStrings::baseURL = m_proxy.baseUrl();
        StaticStrings::caFile = m_proxy.caFile();
    }

    void cleanup()
    {
        SaleCheck::setWallClock(nullptr);
        tearDown();
        m_proxy.goneAfterFault = false;
        m_proxy.forwardHeld();
        if (!m_proxy.isListening())
            QVERIFY(m_proxy.listen(QHostAddress::LocalHost, m_proxyPort));
    }

    void cleanupTestCase() { tearDownCase(); }

    // The same ticket each time, in the same draw: what was sold before (answered or found
    // out) is never taken for the sale in question.
    void saleFoundOut_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("serverSold");
        QTest::addColumn<QString>("notice"); // %1: the ticket id
        QTest::newRow("sold, the answer cut off") << int(DropServer::Mode::ForwardThenDrop) << false << true
                                                  << "Sold: the server has ticket %1.";
        QTest::newRow("not sold, the request dropped unread") << int(DropServer::Mode::DropAfterRead) << false << false
                                                              << "Not sold: the server has no such ticket. You can buy again.";
        QTest::newRow("sold, then the server unreachable")
            << int(DropServer::Mode::ForwardThenDrop) << true << true
            << "Sale outcome unknown. Check History before you sell this ticket again.";
    }
    void saleFoundOut()
    {
        QFETCH(int, mode);
        QFETCH(bool, gone);
        QFETCH(bool, serverSold);
        QFETCH(QString, notice);
        m_proxy.mode = DropServer::Mode(mode);
        m_proxy.faultOn = "method=buyticket";
        m_proxy.goneAfterFault = gone;
        QString why;
        QVERIFY2(direct([&] { return live::login(m_agent, kPass, &why); }), qPrintable(why));
        QVERIFY(openScreen());
        const QString before = serverBalance();
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: ") + before, 15);
        const QStringList ticketsBefore = serverTicketIds();
        const int buysBefore = proxied(QStringLiteral("method=buyticket"));

        Card12ButtonController *b = board();
        b->Toggelprint(false);
        b->setchipvalue(10);
        b->SJCardClick();
        b->HKCardClick();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        QStringList notices;
        connect(b->saleNotice(), &TextLabel::textChanged, this, [&] { notices.append(b->saleNotice()->text()); });
        const double sentAt = m_clock->frameSeconds();
        b->BuyTicket();
        QVERIFY(!b->BuyBtn()->interactable());
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, StaticStrings::settleSeconds + 10);
        QVERIFY(b->BuyBtn()->interactable());
        QCOMPARE(proxied(QStringLiteral("method=buyticket")), buysBefore + 1); // one press, one request
        if (notice.startsWith(QStringLiteral("Not sold"))) {
            QCOMPARE(notices.count(notice), 1);
            QVERIFY(m_clock->frameSeconds() - sentAt >= StaticStrings::settleSeconds);
        }

        QStringList made = serverTicketIds();
        for (const QString &id : ticketsBefore)
            made.removeOne(id);
        QCOMPARE(made.size(), serverSold ? 1 : 0);
        const QString after = serverBalance();
        QCOMPARE(after.toInt(), before.toInt() - (serverSold ? 20 : 0));
        const QString id = made.value(0);
        QCOMPARE(b->saleNotice()->text(), notice.arg(id));
        const bool found = !gone && serverSold;
        QCOMPARE(b->saleNotice()->color(), found ? StatusColor::done() : StatusColor::refused());
        if (found) {
            // As after an answer: shown, stored, the board cleared; top bar and board agree.
            QCOMPARE(b->TicketIDText()->text(), QStringLiteral("Ticket ID:") + id);
            QCOMPARE(SoldTicket::load(Card12Game::definition(), m_agent).ticketId, id);
            QCOMPARE(SoldTicket::load(Card12Game::definition(), m_agent).stakes, QVector<int>({10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10}));
            QCOMPARE(b->balanceText()->text(), after);
            QCOMPARE(screen()->balance->text(), QStringLiteral("Point: ") + after);
            QCOMPARE(b->total(), 0);
        } else {
            // Nothing claimed: the stakes stay for another try.
            QVERIFY(!b->betsuccesstext()->shown());
            QCOMPARE(b->total(), 20);
            QVERIFY(SoldTicket::load(Card12Game::definition(), m_agent).ticketId != id || id.isEmpty());
        }
        // The stored balance is the server's where it could be asked, else left as it was.
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), gone ? before : after);
    }

    // The server records the sale a moment after the connection was cut (2 s later, as a
    // proxy that gave up first would leave it): the board keeps checking, in amber with BUY
    // unusable, and finds the ticket. It never says "not sold".
    void lateCommitFoundSold()
    {
        m_proxy.mode = DropServer::Mode::DropThenForwardLater;
        m_proxy.faultOn = "method=buyticket";
        QString why;
        QVERIFY2(direct([&] { return live::login(m_agent, kPass, &why); }), qPrintable(why));
        QVERIFY(openScreen());
        const QString before = serverBalance();
        const QStringList ticketsBefore = serverTicketIds();
        const int buysBefore = proxied(QStringLiteral("method=buyticket"));
        Card12ButtonController *b = board();
        b->Toggelprint(false);
        b->setchipvalue(5);
        b->SQCardClick();
        b->HKCardClick();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        QStringList notices;
        connect(b->saleNotice(), &TextLabel::textChanged, this, [&] { notices.append(b->saleNotice()->text()); });
        b->BuyTicket();
        const QString checking = QStringLiteral("Still checking with the server. Do not sell this ticket again yet.");
        LIVE_TRY_VERIFY(*m_clock, b->saleNotice()->text() == checking, 5);
        QCOMPARE(b->saleNotice()->color(), StatusColor::pending());
        QVERIFY(!b->BuyBtn()->interactable());
        QCOMPARE(serverTicketIds(), ticketsBefore); // not made yet
        LIVE_RUN(*m_clock, 2);

        const qsizetype answered = m_proxy.upstreamAnswers.size();
        QCOMPARE(m_proxy.forwardHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_proxy.upstreamAnswers.size() > answered; }, 30000));
        QVERIFY(m_proxy.upstreamAnswers.last().contains("\"success\""));
        QStringList made = serverTicketIds();
        for (const QString &id : ticketsBefore)
            made.removeOne(id);
        QCOMPARE(made.size(), 1);

        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, StaticStrings::settleSeconds + 10);
        QCOMPARE(b->saleNotice()->text(), QStringLiteral("Sold: the server has ticket %1.").arg(made.first()));
        QVERIFY2(notices.filter(QStringLiteral("Not sold")).isEmpty(), qPrintable(notices.join(QLatin1Char('|'))));
        QCOMPARE(proxied(QStringLiteral("method=buyticket")), buysBefore + 1); // one press, one request
        QCOMPARE(SoldTicket::load(Card12Game::definition(), m_agent).ticketId, made.first());
        QCOMPARE(serverBalance().toInt(), before.toInt() - 10);
        QCOMPARE(b->total(), 0);
    }

    // The agent goes to the lobby while the sale is being checked, and the server records it
    // meanwhile: the board opened again is unusable and amber at once, goes on asking, and
    // finds the ticket.
    void checkGoesOnAfterTheLobby()
    {
        // The stored check is counted by the time of day, which here follows the frame clock.
        SaleCheck::setWallClock([] { return 1'700'000'000'000LL + qint64(FrameClock::instance()->seconds() * 1000); });
        m_proxy.mode = DropServer::Mode::DropThenForwardLater;
        m_proxy.faultOn = "method=buyticket";
        QString why;
        QVERIFY2(direct([&] { return live::login(m_agent, kPass, &why); }), qPrintable(why));
        QVERIFY(openScreen());
        const QString before = serverBalance();
        const QStringList ticketsBefore = serverTicketIds();
        const int buysBefore = proxied(QStringLiteral("method=buyticket"));
        board()->Toggelprint(false);
        board()->SJCardClick();
        board()->BuyTicket();
        const QString checking = QStringLiteral("Still checking with the server. Do not sell this ticket again yet.");
        LIVE_TRY_VERIFY(*m_clock, board()->saleNotice()->text() == checking, 5);

        SceneManager::instance()->load(QStringLiteral("Menu"));
        LIVE_RUN(*m_clock, 2);
        const qsizetype answered = m_proxy.upstreamAnswers.size();
        QCOMPARE(m_proxy.forwardHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_proxy.upstreamAnswers.size() > answered; }, 30000));
        QVERIFY(m_proxy.upstreamAnswers.last().contains("\"success\""));

        SceneManager::instance()->load(QStringLiteral("12Card"));
        Card12ButtonController *b = board();
        QVERIFY(!b->BuyBtn()->interactable());
        QCOMPARE(b->saleNotice()->text(), checking);
        QCOMPARE(b->saleNotice()->color(), StatusColor::pending());
        b->SJCardClick();
        b->BuyTicket(); // not sent while the first one is being checked
        QStringList made;
        LIVE_TRY_VERIFY(*m_clock, b->saleNotice()->text().startsWith(QStringLiteral("Sold:")), 15);
        made = serverTicketIds();
        for (const QString &id : ticketsBefore)
            made.removeOne(id);
        QCOMPARE(made.size(), 1);
        QCOMPARE(b->saleNotice()->text(), QStringLiteral("Sold: the server has ticket %1.").arg(made.first()));
        QCOMPARE(proxied(QStringLiteral("method=buyticket")), buysBefore + 1);
        QCOMPARE(serverBalance().toInt(), before.toInt() - 5);
        QCOMPARE(SoldTicket::load(Card12Game::definition(), m_agent).ticketId, made.first());
        LIVE_TRY_VERIFY(*m_clock, b->BuyBtn()->interactable(), 5);
    }

    void lostCancellationSettled_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled, the answer cut off") << int(DropServer::Mode::ForwardThenDrop) << true;
        QTest::newRow("cancelled a moment after the connection was cut") << int(DropServer::Mode::DropThenForwardLater) << true;
        QTest::newRow("not cancelled, the request dropped unread") << int(DropServer::Mode::DropAfterRead) << false;
    }
    void lostCancellationSettled()
    {
        QFETCH(int, mode);
        QFETCH(bool, cancelled);
        const bool late = DropServer::Mode(mode) == DropServer::Mode::DropThenForwardLater;
        m_proxy.mode = DropServer::Mode(mode);
        m_proxy.faultOn = "method=cancleticket";
        QVERIFY(openScreen());
        Card12ButtonController *b = board();
        b->Toggelprint(false);
        b->setchipvalue(50);
        b->DQCardClick();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 30);
        const QString id = b->TicketIDText()->text().mid(QStringLiteral("Ticket ID:").size());
        QVERIFY(serverTicketIds().contains(id));
        const QString sold = serverBalance();
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: ") + sold, 5);

        HistoryController *h = history();
        h->OpenTicketView();
        QVERIFY(m_clock->waitForAnswers());
        ListRow *row = ticketRow(h, id);
        QVERIFY(row);
        QStringList notices;
        connect(h->cancelNotice(), &TextLabel::textChanged, this, [&] { notices.append(h->cancelNotice()->text()); });
        row->press(h->table().ticketRow.cancelButton);
        h->ConfirmCancel();
        if (late) {
            const QString checking = QStringLiteral("Still checking whether ticket %1 is cancelled. Do not refund it yet.").arg(id);
            LIVE_TRY_VERIFY(*m_clock, h->cancelNotice()->text() == checking, 5);
            QCOMPARE(h->cancelNotice()->color(), StatusColor::pending());
            LIVE_RUN(*m_clock, 2);
            const qsizetype answered = m_proxy.upstreamAnswers.size();
            QCOMPARE(m_proxy.forwardHeld(), 1);
            QVERIFY(QTest::qWaitFor([&] { return m_proxy.upstreamAnswers.size() > answered; }, 30000));
            QVERIFY(m_proxy.upstreamAnswers.last().contains("\"success\""));
        }
        const QString expected = cancelled ? QStringLiteral("Ticket %1 is cancelled.").arg(id)
                                           : QStringLiteral("Ticket %1 was not cancelled: it is still valid.").arg(id);
        LIVE_TRY_VERIFY(*m_clock, h->cancelNotice()->text() == expected, StaticStrings::settleSeconds + 10);
        QVERIFY2(notices.filter(QStringLiteral("still valid")).size() == (cancelled ? 0 : 1), qPrintable(notices.join(QLatin1Char('|'))));
        QCOMPARE(h->cancelNotice()->color(), cancelled ? StatusColor::done() : StatusColor::refused());
        QCOMPARE(serverTicketIds().contains(id), !cancelled);
        // The list shown is the server's: a ticket still valid can be cancelled again.
        ListRow *now = ticketRow(h, id);
        QCOMPARE(now != nullptr, !cancelled);
        if (now)
            QVERIFY(now->button(h->table().ticketRow.cancelButton)->interactable());
        const QString balance = serverBalance();
        QCOMPARE(balance.toInt(), sold.toInt() + (cancelled ? 50 : 0));
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: ") + balance, 5);
    }
};

QTEST_MAIN(TestLostAnswers)
#include "test_lost_answers.moc"
