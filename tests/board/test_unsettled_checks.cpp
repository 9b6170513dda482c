// A sale or cancellation whose answer was lost is still being checked when the agent leaves
// the screen or the terminal restarts: the 12-card board and history opened again by that
// agent go on with the check from the stored settings, on the schedule counted from when the
// request left, and end it as the first screen would have. Canned answers; the time of day
// follows the frame clock, and a restart moves it on by the time the terminal was off.
#include "BoardTest.h"
#include "core/SaleCheck.h"
#include "games/Card12Game.h"
#include "scenes/SceneCatalog.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card12/Card12HistoryController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const QString kAgent = QStringLiteral("ida");
const QString kBuy = QStringLiteral("method=buyticket");
const QString kList = QStringLiteral("method=getusertickets");
const QString kChecking = QStringLiteral("Still checking with the server. Do not sell this ticket again yet.");
const QString kNotSold = QStringLiteral("Not sold: the server has no such ticket. You can buy again.");
const QString kUnknown = QStringLiteral("Sale outcome unknown. Check History before you sell this ticket again.");
const QString kCancelChecking = QStringLiteral("Still checking whether ticket 1234 is cancelled. Do not refund it yet.");

// A 12-card ticket of draw 1700000000 as the list gives it, 10 on sq unless told.
QJsonObject ticket(const QString &id, int sq = 10)
{
    QJsonObject t{{"id", id}, {"game_id", "1700000000"}, {"total", QString::number(sq)}, {"win_amount", "0"},
                  {"result", 0}, {"xratio", 0}};
    for (int i = 1; i <= 12; ++i)
        t.insert(QStringLiteral("no%1").arg(i), QString::number(i == 2 ? sq : 0));
    return t;
}
QByteArray list(const QList<QJsonObject> &tickets)
{
    QJsonArray a;
    for (const QJsonObject &t : tickets)
        a.append(t);
    return QJsonDocument(QJsonObject{{"message", "success"}, {"tickets", a}}).toJson(QJsonDocument::Compact);
}
QByteArray json(const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// A stored sale as the board keeps it, for the agent and game given.
QJsonObject storedSale(const QString &agent, const QString &game = QStringLiteral("12card"))
{
    QJsonArray stakes;
    for (int i = 0; i < 12; ++i)
        stakes.append(i == 1 ? 10 : 0);
    return {{"agent", agent}, {"game", game}, {"gameid", "1700000000"}, {"stakes", stakes}, {"total", 10},
            {"sent_at", 0}, {"known", QJsonArray()}};
}
} // namespace

class TestUnsettledChecks : public BoardTest<>
{
    Q_OBJECT

    qint64 m_offMs = 0; // the time of day is this far ahead of the frame clock
    Scene *m_scene = nullptr;
    Card12ButtonController *m_board = nullptr;
    Card12HistoryController *m_history = nullptr;

    // The 12-card screen's board or history opens, for the draw the screen shows.
    void open(bool board)
    {
        m_scene = new Scene(QStringLiteral("12Card"));
        auto *gameid = new TextLabel(m_scene, QStringLiteral("1700000000"));
        if (board) {
            m_board = new Card12ButtonController(m_scene, gameid);
            m_board->Toggelprint(true);
        } else {
            m_history = new Card12HistoryController(m_scene);
            m_history->setGameidText(gameid);
        }
        m_scene->start();
    }
    // The screen is left: its routines end with it.
    void leave()
    {
        m_scene->end();
        delete m_scene;
        m_scene = nullptr;
        m_board = nullptr;
        m_history = nullptr;
    }
    // The terminal stops and starts again `offSeconds` later: the stored settings are read
    // anew from their file; the frame clock has not moved.
    void restart(double offSeconds)
    {
        StoredSettings::setDataDir(m_dir.path());
        m_offMs += qint64(offSeconds * 1000);
    }
    static double now() { return FrameClock::instance()->seconds(); }
    QJsonArray stored(const QString &key) const
    {
        return QJsonDocument::fromJson(StoredSettings::getString(key).toUtf8()).array();
    }
    // The board's sale of 10 on sq leaves and its answer is lost; the first list does not
    // have it. Returns the frame time the request left.
    double loseSale()
    {
        open(true);
        place(*m_board, QStringLiteral("sq=10"));
        m_board->BuyTicket();
        const double sentAt = now();
        frames(0.5);
        [&] { QVERIFY(m_net->respondFailure(kBuy, QStringLiteral("connection closed"), HttpResult::Delivery::Unknown)); }();
        [&] { QVERIFY(m_net->respond(kList, list({}))); }();
        return sentAt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpCase());
        SaleCheck::setWallClock([this] { return 1'700'000'000'000LL + qint64(now() * 1000) + m_offMs; });
    }
    void cleanupTestCase() { SaleCheck::setWallClock(nullptr); }
    void init()
    {
        setUp(kAgent);
        m_offMs = 0;
    }
    void cleanup()
    {
        if (m_scene)
            leave();
        tearDown();
    }

    // The board opened again resumes the check: BUY unusable and amber at once, a list asked
    // at once and then on schedule, "not sold" only of a list asked once the settle time has
    // passed since the request left. `lists` answers the reads after the reopening in turn
    // (the last one again after those).
    void saleCheckResumed_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<double>("away"); // seconds between leaving and opening again
        QTest::addColumn<QList<QByteArray>>("lists");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("reads");
        using L = QList<QByteArray>;
        const QByteArray none = list({}), sold = list({ticket("T-7")});
        const QString found = QStringLiteral("Sold: the server has ticket T-7.");
        QTest::newRow("lobby: found") << false << 3.0 << L{none, sold} << found << 2;
        QTest::newRow("lobby: not sold after the settle time") << false << 3.0 << L{none} << kNotSold << 4;
        QTest::newRow("restart: found") << true << 10.0 << L{sold} << found << 1;
        QTest::newRow("restart: not sold after the settle time") << true << 10.0 << L{none} << kNotSold << 4;
        // Off for longer than the settle time: the list read at once settles it.
        QTest::newRow("restart after the settle time") << true << 60.0 << L{none} << kNotSold << 1;
        // A clock set back while the terminal was off: the settle time counts from the opening.
        QTest::newRow("restart, the clock set back") << true << -3600.0 << L{none} << kNotSold << 5;
        QTest::newRow("restart: the lists fail to the end") << true << 10.0 << L{QByteArray()} << kUnknown << 4;
    }
    void saleCheckResumed()
    {
        QFETCH(bool, restarted);
        QFETCH(double, away);
        QFETCH(QList<QByteArray>, lists);
        QFETCH(QString, notice);
        QFETCH(int, reads);
        const double sentAt = loseSale();
        QCOMPARE(m_board->saleNotice()->text(), kChecking);
        frames(2);
        leave();
        if (restarted)
            restart(away);
        else
            frames(away);
        const double openedAt = now();

        open(true);
        QVERIFY(!m_board->BuyBtn()->interactable());
        QCOMPARE(m_board->saleNotice()->text(), kChecking);
        QCOMPARE(m_board->saleNotice()->color(), StatusColor::pending());
        QCOMPARE(m_net->count(kList), 2); // asked at once
        m_board->BuyTicket();
        QCOMPARE(m_net->count(kBuy), 1);

        QList<double> askedAt; // seconds after the opening
        askedAt.append(0);
        QStringList notices;
        connect(m_board->saleNotice(), &TextLabel::textChanged, this, [&] { notices.append(m_board->saleNotice()->text()); });
        const auto settled = [&] { return m_board->saleNotice()->text() != kChecking; };
        for (int i = 0; i < 600 && !settled(); ++i) {
            if (m_net->count(kList) - 1 > askedAt.size())
                askedAt.append(now() - openedAt);
            const QByteArray answer = lists.value(askedAt.size() - 1, lists.last());
            if (answer.isEmpty() ? m_net->respondFailure(kList) : m_net->respond(kList, answer))
                continue;
            if (m_net->respond(QStringLiteral("getbalance"), R"({"message":"success","balance":"990"})"))
                continue;
            QVERIFY(!m_board->BuyBtn()->interactable());
            FrameClock::instance()->advance(0.1);
        }
        QVERIFY(settled());
        QCOMPARE(m_board->saleNotice()->text(), notice);
        QCOMPARE(askedAt.size(), reads);
        QCOMPARE(m_net->count(kBuy), 1); // never sent again
        if (notice == kNotSold) {
            QCOMPARE(notices.count(kNotSold), 1);
            // Counted from when the request left, the time the terminal was off included; from
            // the opening when the clock went back meanwhile.
            const double counted = away < 0 ? askedAt.last() : openedAt + askedAt.last() - sentAt + (restarted ? away : 0);
            QVERIFY2(counted >= StaticStrings::settleSeconds - 1e-6, qPrintable(QString::number(counted)));
            QVERIFY2(counted < StaticStrings::settleSeconds + 0.5 || reads == 1, qPrintable(QString::number(counted)));
            QVERIFY(m_board->BuyBtn()->interactable());
            QVERIFY(m_out->written.isEmpty());
        } else if (notice == kUnknown) {
            QVERIFY(m_board->BuyBtn()->interactable());
        } else {
            // As after an answer: stored, printed from what was sent, the board usable a second later.
            QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:T-7"));
            QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("990"));
            const SoldTicket t = SoldTicket::load(Card12Game::definition(), kAgent);
            QCOMPARE(t.ticketId, QStringLiteral("T-7"));
            QCOMPARE(t.stakes, QVector<int>({0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            QVERIFY(SaleCheck::known(QStringLiteral("12card"), QStringLiteral("1700000000")).contains(QStringLiteral("T-7")));
            QCOMPARE(m_out->written.size(), 1);
            QCOMPARE(m_out->written.last().ticketId, QStringLiteral("T-7"));
            QCOMPARE(m_out->written.last().gameId, QStringLiteral("1700000000"));
            QCOMPARE(m_out->written.last().total, 10);
            QCOMPARE(m_out->finishPrints(), 1);
            frames(1.1);
            QVERIFY(m_board->BuyBtn()->interactable());
        }

        // Settled, it is not checked again.
        leave();
        restart(0);
        const int listsAsked = m_net->count(kList);
        open(true);
        QVERIFY(m_board->BuyBtn()->interactable());
        QVERIFY(m_board->saleNotice()->text().isEmpty());
        QCOMPARE(m_net->count(kList), listsAsked);
    }

    // A sale being checked holds its own agent's board of its game, nobody else's.
    void anotherAgentNotHeld()
    {
        loseSale();
        leave();
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ben"));
        open(true);
        QVERIFY(m_board->BuyBtn()->interactable());
        QVERIFY(m_board->saleNotice()->text().isEmpty());
        QCOMPARE(m_net->count(kList), 1);
        // Ben sells the same ticket, answered: Ida's check is not his and stays.
        m_board->add(QStringLiteral("sq"));
        m_board->add(QStringLiteral("sq"));
        m_board->BuyTicket();
        QVERIFY(m_net->respond(kBuy, R"({"message":"success","ticketid":"T-9","balance":990})"));
        QCOMPARE(m_out->finishPrints(), 1);
        frames(1.1);
        QVERIFY(m_board->BuyBtn()->interactable());
        leave();

        StoredSettings::setString(QStringLiteral("uname"), kAgent);
        open(true);
        QVERIFY(!m_board->BuyBtn()->interactable());
        QCOMPARE(m_board->saleNotice()->text(), kChecking);
        QCOMPARE(m_net->requests.last(), QStringLiteral("https://server.test/cp/api/12cardapi.php?method=getusertickets&dealer=ida"));
    }

    // What a board cannot read back whole is dropped and holds nobody; one that names this
    // agent and game says that the outcome is unknown. Another agent's check stays.
    void brokenRecordDropped_data()
    {
        QTest::addColumn<QString>("text"); // %1: another agent's check, whole
        QTest::addColumn<bool>("own");     // the broken entry names this agent and game
        QTest::addColumn<bool>("kept");    // the other agent's check stays
        QJsonObject wrongTotal = storedSale(kAgent), textStake = storedSale(kAgent), fewer = storedSale(kAgent),
                    noTime = storedSale(kAgent);
        wrongTotal["total"] = 15;
        QJsonArray stakes = textStake["stakes"].toArray();
        stakes[1] = "10";
        textStake["stakes"] = stakes;
        stakes = fewer["stakes"].toArray();
        stakes.removeLast();
        fewer["stakes"] = stakes;
        noTime.remove(QStringLiteral("sent_at"));
        const auto with = [](const QJsonObject &o) { return "[%1, " + QString::fromUtf8(QJsonDocument(o).toJson()) + "]"; };
        QTest::newRow("not JSON") << R"([%1, {"agent":"ida","game":"12card",)" << false << false;
        QTest::newRow("no array") << R"({"entries":[%1]})" << false << false;
        QTest::newRow("an entry that is no object") << "[%1, 5]" << false << true;
        QTest::newRow("the total not the sum") << with(wrongTotal) << true << true;
        QTest::newRow("a stake in text") << with(textStake) << true << true;
        QTest::newRow("a stake fewer than the board has") << with(fewer) << true << true;
        QTest::newRow("no time sent") << with(noTime) << true << true;
    }
    void brokenRecordDropped()
    {
        QFETCH(QString, text);
        QFETCH(bool, own);
        QFETCH(bool, kept);
        const QString other = QString::fromUtf8(QJsonDocument(storedSale(QStringLiteral("ben"))).toJson(QJsonDocument::Compact));
        StoredSettings::setString(QStringLiteral("unsettled_sales"), text.arg(other));
        open(true);
        QVERIFY(m_board->BuyBtn()->interactable());
        QCOMPARE(m_board->saleNotice()->text(), own ? kUnknown : QString());
        QCOMPARE(m_net->count(kList), 0);
        QCOMPARE(stored(QStringLiteral("unsettled_sales")), kept ? QJsonArray{storedSale(QStringLiteral("ben"))} : QJsonArray());
        // The board sells as ever.
        m_board->add(QStringLiteral("sq"));
        m_board->BuyTicket();
        QCOMPARE(m_net->count(kBuy), 1);
    }

    // Opening a game's scene drops the checks of games this terminal does not offer.
    void unknownGameDropped()
    {
        const QJsonArray sales{storedSale(kAgent, QStringLiteral("poker")), storedSale(kAgent)};
        const QJsonObject pokerCancel{{"agent", "ida"}, {"game", "poker"}, {"ticketid", "1"}, {"sent_at", 0}};
        const QJsonObject cancel{{"agent", "ida"}, {"game", "12card"}, {"ticketid", "2"}, {"sent_at", 0}};
        StoredSettings::setString(QStringLiteral("unsettled_sales"), QString::fromUtf8(json(sales)));
        StoredSettings::setString(QStringLiteral("unsettled_cancellations"), QString::fromUtf8(json({pokerCancel, cancel})));
        delete SceneCatalog::makeGame(SceneCatalog::games().first());
        QCOMPARE(stored(QStringLiteral("unsettled_sales")), QJsonArray{storedSale(kAgent)});
        QCOMPARE(stored(QStringLiteral("unsettled_cancellations")), QJsonArray{cancel});
    }

    // A cancellation whose answer was lost: the history of its game opened again says it is
    // still checking that ticket, does not offer it for cancelling again, and settles it
    // from the lists as the first window would have.
    void cancellationCheckResumed_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("lobby: cancelled") << false << true;
        QTest::newRow("restart: still valid after the settle time") << true << false;
    }
    void cancellationCheckResumed()
    {
        QFETCH(bool, restarted);
        QFETCH(bool, cancelled);
        const QByteArray listed = list({ticket("1234"), ticket("99")}), gone = list({ticket("99")});
        open(false);
        QVERIFY(m_net->respond(kList, listed));
        m_history->ticketlistitemHolder()->row(0)->press(16); // the question first
        m_history->ConfirmCancel();
        const double sentAt = now();
        QVERIFY(m_net->respondFailure(QStringLiteral("cancleticket"), QStringLiteral("connection closed"),
                                      HttpResult::Delivery::Unknown));
        QVERIFY(m_net->respond(kList, listed));
        QCOMPARE(m_history->cancelNotice()->text(), kCancelChecking);
        frames(2);
        leave();
        if (restarted)
            restart(5);
        else
            frames(5);

        open(false);
        QSignalSpy balanceRefreshes(m_history, &HistoryController::balanceChanged);
        QCOMPARE(m_history->cancelNotice()->text(), kCancelChecking);
        QCOMPARE(m_history->cancelNotice()->color(), StatusColor::pending());
        QCOMPARE(m_net->count(kList), 4); // the window's list and the check's, at once
        QVERIFY(m_net->respond(kList, listed)); // the window's list
        const auto cancelUsable = [&](int row) { return m_history->ticketlistitemHolder()->row(row)->button(16)->interactable(); };
        QVERIFY(!cancelUsable(0));
        QVERIFY(cancelUsable(1));
        // Reopening the tickets view meanwhile keeps both.
        m_history->OpenTicketView();
        while (m_net->respond(kList, listed)) {
        }
        QCOMPARE(m_history->cancelNotice()->text(), kCancelChecking);
        QVERIFY(!cancelUsable(0));

        double lastAsked = 0;
        const auto settled = [&] { return m_history->cancelNotice()->text() != kCancelChecking; };
        for (int i = 0; i < 600 && !settled(); ++i) {
            lastAsked = now();
            if (m_net->respond(kList, cancelled && now() - sentAt > 10 ? gone : listed))
                continue;
            FrameClock::instance()->advance(0.1);
        }
        QCOMPARE(m_history->cancelNotice()->text(), cancelled ? QStringLiteral("Ticket 1234 is cancelled.")
                                                              : QStringLiteral("Ticket 1234 was not cancelled: it is still valid."));
        QCOMPARE(balanceRefreshes.size(), cancelled ? 1 : 0);
        QCOMPARE(m_net->count(QStringLiteral("cancleticket")), 1);
        if (!cancelled) {
            QVERIFY(lastAsked - sentAt + (restarted ? 5 : 0) >= StaticStrings::settleSeconds - 1e-6);
            QCOMPARE(m_history->ticketlistitemHolder()->row(0)->label(0)->text(), QStringLiteral("1234"));
            QVERIFY(cancelUsable(0)); // the server's list: it can be cancelled again
        }

        // Settled, it is not checked again.
        leave();
        const int listsAsked = m_net->count(kList);
        open(false);
        QVERIFY(m_history->cancelNotice()->text().isEmpty());
        QCOMPARE(m_net->count(kList), listsAsked + 1); // the window's own
        QVERIFY(m_net->respond(kList, listed));
        QVERIFY(cancelUsable(0));
    }
};

QTEST_GUILESS_MAIN(TestUnsettledChecks)
#include "test_unsettled_checks.moc"
