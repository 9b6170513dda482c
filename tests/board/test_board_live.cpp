// The 12-card bet board on its screen against a real gameserver (HTTPS on loopback, its own
// database and test CA): a sale printed through a private CUPS queue, a refusal, a server
// that has gone, the request as the server receives it for a name with a space and an
// ampersand, and a win settled by the server and shown by the draw screen.
#include "../draw/LiveSession.h"
#include "../print/PdfTools.h"
#include "CupsFixture.h"
#include "LiveGameTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "print/PrintDispatch.h"
#include "print/PrintQueue.h"
#include "wheel/PickerWheel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Board-pass-7719");

init12card *screen() { return SceneManager::instance()->scene()->find<init12card>(); }
Card12ButtonController *board() { return SceneManager::instance()->scene()->find<Card12ButtonController>(); }

QJsonObject agentRecord(GameServerFixture &server, const QString &name)
{
    QString out;
    if (!server.admin({QStringLiteral("show"), name}, &out))
        return {};
    return QJsonDocument::fromJson(out.toUtf8()).object();
}
}

class TestBoardLive : public LiveGameTest
{
    Q_OBJECT

    GameServerFixture m_server;
    const QString m_agent = QStringLiteral("fay");

    // Opens the 12-card screen, the server's clock and the frames moving together, with
    // betting on the open draw minLeft seconds or more to run, and waits for its draw id.
    // Prints take no frame time: frames wait for them as for answers.
    bool openScreen(GameServerFixture &server, double minLeft = 15)
    {
        if ((server.nextDraw() * 1000 - server.clockMs()) / 1000.0 < minLeft + 1 && !server.placeNextDraw(minLeft + 1))
            return false;
        m_clock = std::make_unique<LiveClock>(server);
        m_clock->waitAlsoWhile([] { return PrintQueue::instance()->pending() > 0; });
        SceneManager::instance()->load(QStringLiteral("12Card"));
        return m_clock->runUntil([] { return screen()->timercheck && !screen()->gameid->text().isEmpty(); }, 10);
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
        // No draw may be decided while these tests run: a ticket they bought could win and
        // move the balances they compare. The clock moves only with their frames.
        QString why;
        QVERIFY2(live::serveAgent(m_server, 600, m_agent, kPass, 1000, &why), qPrintable(why));
        QVERIFY2(m_server.placeNextDraw(590), qPrintable(m_server.lastError()));
    }

    void cleanup() { tearDown(); }

    void cleanupTestCase() { tearDownCase(); }

    void saleShownStoredAndPrinted()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        QVERIFY(PrintDispatch::available());
        QVERIFY(openScreen(m_server));
        Card12ButtonController *b = board();
        const QString gid = screen()->gameid->text();
        b->setchipvalue(10);
        b->SJCardClick();
        b->setchipvalue(5);
        b->HKCardClick();
        QCOMPARE(b->total(), 15);
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        // The answer comes, the ticket is written and handed to the printer before the next frame.
        b->BuyTicket();
        QVERIFY(!b->BuyBtn()->interactable());
        QVERIFY(m_clock->waitForAnswers());
        QVERIFY(b->betsuccesstext()->shown());

        // The server's record of the sale.
        const ServerReply list = live::ask(Protocol::userTickets("12cardapi.php", m_agent));
        QVERIFY2(list.success(), list.body.constData());
        const QJsonArray tickets = list.answer.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 1);
        const QJsonObject t = tickets.first().toObject();
        const QString ticketId = t.value(QStringLiteral("id")).toString();
        QCOMPARE(QString::number(t.value(QStringLiteral("game_id")).toInteger()), gid);
        QCOMPARE(t.value(QStringLiteral("no1")).toString(), QStringLiteral("10"));
        QCOMPARE(t.value(QStringLiteral("no12")).toString(), QStringLiteral("5"));
        QCOMPARE(t.value(QStringLiteral("total")).toString(), QStringLiteral("15"));
        QCOMPARE(live::serverBalance(m_agent), QStringLiteral("985"));

        QCOMPARE(b->TicketIDText()->text(), QStringLiteral("Ticket ID:") + ticketId);
        QCOMPARE(b->balanceText()->text(), QStringLiteral("985"));
        QCOMPARE(screen()->balance->text(), QStringLiteral("Point: 985")); // the top bar agrees at once
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("985"));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("sj_chip_point")), 10);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("hk_chip_point")), 5);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("sq_chip_point")), 0);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 15);

        const QString printed = cups.waitForPrintedFile(60000);
        QVERIFY(!printed.isEmpty());
        const QString text = PdfTools::textLines(printed).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("TID : ") + ticketId), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Game ID : ") + gid));
        QVERIFY(text.contains(QStringLiteral("Total : 15")));
        QVERIFY(text.simplified().contains(QStringLiteral("JS Pt : 10, KH Pt : 5,")));
        QCOMPARE(PdfTools::decodeBarcodes(printed), QStringList{ticketId});

        // A second after the print action the board is cleared and can buy again.
        QCOMPARE(ended.size(), 0);
        LIVE_RUN(*m_clock, 0.9);
        QCOMPARE(ended.size(), 0);
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 0.2);
        QCOMPARE(StoredSettings::getString(QStringLiteral("ticket_id")), ticketId);
        QCOMPARE(b->total(), 0);
        QCOMPARE(b->sj_chip_point(), 0);
        QVERIFY(!b->betsuccesstext()->shown());
        QVERIFY(b->BuyBtn()->interactable());
        QVERIFY(b->printNotice()->text().isEmpty());
        QString check;
        QVERIFY2(m_server.admin({QStringLiteral("check")}, &check), qPrintable(check));
    }

    // The stored balance covers the ticket but the server's does not: the server decides.
    void refusalKeepsTheStakes()
    {
        QVERIFY(m_server.admin({QStringLiteral("set-balance"), m_agent, QStringLiteral("3")}));
        QVERIFY(openScreen(m_server));
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: 3"), 15);
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("985"));
        Card12ButtonController *b = board();
        b->setchipvalue(10);
        b->DQCardClick();
        b->DQCardClick();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 10);
        QCOMPARE(b->ticketpriceText()->text(), QStringLiteral("Failed"));
        QCOMPARE(b->dq_chip_point(), 20);
        QCOMPARE(b->total(), 20);
        QVERIFY(!b->betsuccesstext()->shown());
        QVERIFY(b->BuyBtn()->interactable());
        QCOMPARE(StoredSettings::getInt(QStringLiteral("dq_chip_point")), 20);
        QCOMPARE(live::serverBalance(m_agent), QStringLiteral("3"));
        QCOMPARE(live::ask(Protocol::userTickets("12cardapi.php", m_agent)).answer.value(QStringLiteral("tickets")).toArray().size(), 1);
        QVERIFY(m_server.admin({QStringLiteral("set-balance"), m_agent, QStringLiteral("985")}));
    }

    // The name reaches the server percent-encoded, the parameters in their fixed order, and
    // the ticket is charged to that agent.
    void requestAsTheServerReceivesIt()
    {
        const QString name = QStringLiteral("Lee & Sons 2");
        QVERIFY(m_server.addAgent(name, kPass, 500));
        QString why;
        QVERIFY2(live::login(name, kPass, &why), qPrintable(why));
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), name);
        QVERIFY(openScreen(m_server));
        QCOMPARE(screen()->username->text(), name);
        Card12ButtonController *b = board();
        b->Toggelprint(false);
        b->setchipvalue(10);
        b->SQCardClick();
        const QString gid = screen()->gameid->text();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 10);

        const QStringList sent = live::serverRequestsSettled(m_server).filter(QStringLiteral("method=buyticket&player=Lee"));
        QCOMPARE(sent.size(), 1);
        const QString expected = QStringLiteral(" GET /cp/api/12cardapi.php?method=buyticket&player=Lee%20%26%20Sons%202&gameid=") + gid
            + QStringLiteral("&no1=0&no2=10&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=10 -> 200 success ");
        QVERIFY2(sent.first().contains(expected), qPrintable(sent.first()));
        QCOMPARE(agentRecord(m_server, name).value(QStringLiteral("balance")).toInteger(), 490);
        QCOMPARE(agentRecord(m_server, m_agent).value(QStringLiteral("balance")).toInteger(), 985);
        QCOMPARE(b->balanceText()->text(), QStringLiteral("490"));
    }

    // The server goes away while the agent buys: nothing is sold, nothing is lost.
    void serverGone()
    {
        QString why;
        QVERIFY2(live::login(m_agent, kPass, &why), qPrintable(why));
        QVERIFY(openScreen(m_server));
        LIVE_TRY_VERIFY(*m_clock, screen()->balance->text() == QStringLiteral("Point: 985"), 15);
        Card12ButtonController *b = board();
        b->setchipvalue(50);
        b->CKCardClick();
        b->setchipvalue(5);
        b->HJCardClick();
        m_server.stop();
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        QVERIFY(!b->BuyBtn()->interactable());
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 30);
        QVERIFY(b->BuyBtn()->interactable());
        QCOMPARE(b->ck_chip_point(), 50);
        QCOMPARE(b->hj_chip_point(), 5);
        QCOMPARE(b->total(), 55);
        QCOMPARE(b->ticketpriceText()->text(), QStringLiteral("$ 55"));
        QVERIFY(!b->betsuccesstext()->shown());
        QCOMPARE(StoredSettings::getInt(QStringLiteral("ck_chip_point")), 50);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 55);
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("985"));
        // The server, back on its database, has not sold it.
        QVERIFY2(m_server.restart(&why), qPrintable(why));
        QCOMPARE(live::serverBalance(m_agent), QStringLiteral("985"));
    }

    // Every card staked, so whatever is drawn wins: the server settles it and the draw
    // screen's won window shows the amount; the balance follows.
    void winShownAfterTheDraw()
    {
        GameServerFixture server;
        const int interval = 60;
        const QString agent = QStringLiteral("gus");
        QString why;
        QVERIFY2(live::serveAgent(server, interval, agent, kPass, 1000, &why), qPrintable(why));
        StoredSettings::setInt(QStringLiteral("Show"), 0);
        // The draw soon, but not before the screen has opened, spun and sold the ticket
        // with betting still open.
        QVERIFY2(server.placeNextDraw(35), qPrintable(server.lastError()));
        QVERIFY(openScreen(server, 22));
        init12card *d = screen();
        LIVE_TRY_VERIFY(*m_clock, !SceneManager::instance()->scene()->find<PickerWheel>()->IsSpinning(), 10);
        Card12ButtonController *b = board();
        b->Toggelprint(false);
        b->setchipvalue(5);
        b->AllKings();
        b->AllQueens();
        b->AllJocky();
        QCOMPARE(b->total(), 60);
        const QString gid = d->g_id;
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        LIVE_TRY_VERIFY(*m_clock, ended.size() == 1, 10);
        QVERIFY2(b->TicketIDText()->text().startsWith(QStringLiteral("Ticket ID:1")), qPrintable(b->ticketpriceText()->text()));
        QCOMPARE(live::serverBalance(agent), QStringLiteral("940"));

        // The won window shows for a second: watched, not looked for.
        bool wonShown = false;
        QObject watch; // the connection ends with this test
        connect(d->WonAlertWindow, &Panel::shownChanged, &watch, [&] { wonShown = wonShown || d->WonAlertWindow->shown(); });
        LIVE_TRY_VERIFY(*m_clock, wonShown, interval + 30);
        // The multiplier of the ticket's own draw, whichever draws have come since.
        int code = 0, ratio = 0;
        QVERIFY(live::drawResult(gid, &code, &ratio));
        const qint64 amount = 5 * 11 * ratio;
        QCOMPARE(live::ask(Protocol::lastWon("12cardapi.php", agent, gid)).answer.integer(QStringLiteral("won")), amount);
        QCOMPARE(d->alertwinText->text(), QStringLiteral("You Won ") + QString::number(amount));
        QCOMPARE(d->boxwintext->text(), QStringLiteral("WON:") + QString::number(amount));
        QCOMPARE(d->alertwinText->color(), QColor::fromRgbF(0, 1, 0, 1));
        const QString balance = QString::number(940 + amount);
        QCOMPARE(live::serverBalance(agent), balance);
        LIVE_TRY_VERIFY(*m_clock, d->balance->text() == QStringLiteral("Point: ") + balance, 15);
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), balance);
        LIVE_TRY_VERIFY(*m_clock, !d->WonAlertWindow->shown(), 10);
        QCOMPARE(b->total(), 0); // the draw moment cleared the board
        QString check;
        QVERIFY2(server.admin({QStringLiteral("check")}, &check), qPrintable(check));
        cleanup(); // the clock follows this test's own server, which ends here
    }
};

QTEST_MAIN(TestBoardLive)
#include "test_board_live.moc"
