// The 52-card bet board on its screen against canned answers: stakes, row and rank buttons,
// removals that never go below 0, the purchase with "total" first, the sale's snapshot
// against the draw moment and the agent's later changes, and BUY waiting for the print.
#include "BoardTest.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card52/init52Card.h"
#include "scenes/GameScene.h"
#include "scenes/card52/Card52HistoryController.h"
#include "print/PrintQueue.h"
#include "games/Card52Game.h"

#include <QtTest>
#include <limits>

namespace {
const QString kBuy = QStringLiteral("method=buyticket");
const QByteArray kSold = R"({"message":"success","ticketid":"T-52","balance":985})";
constexpr int kMax = std::numeric_limits<int>::max();
} // namespace

// Records the ticket documents asked for; their print actions end when the test says.
class HeldPrints : public PrintOutput
{
public:
    HeldPrints() { PrintQueue::setOutput(this); }
    ~HeldPrints() override
    {
        releaseAll();
        PrintQueue::setOutput(nullptr);
    }
    bool available() const override { return true; }
    bool write(const PrintJob &job, QString *error) override
    {
        if (!job.ticket()) {
            *error = QStringLiteral("not a ticket");
            return false;
        }
        written.append(job.ticket()->inputs);
        titles.append(job.ticket()->values.titleLine);
        return true;
    }
    void print(const QString &, QObject *, std::function<void(bool, const QString &)> done) override
    {
        held.append(std::move(done));
    }
    // Ends the oldest print action still running.
    void release()
    {
        if (!held.isEmpty())
            held.takeFirst()(true, QString());
    }
    void releaseAll()
    {
        while (!held.isEmpty())
            release();
    }
    QList<TicketInputs> written;
    QStringList titles;
    QList<std::function<void(bool, const QString &)>> held;
};

class TestBoard52 : public BoardTest<HeldPrints>
{
    Q_OBJECT

    card52buttoncon *m_board = nullptr;
    init52Card *m_screen = nullptr;

    static void frames(double seconds) { BoardTest::frames(seconds, 0.05); }
    static QMap<QString, int> parse(const QString &stakes) { return parseStakes(stakes); }
    void rightPress(const std::function<void()> &removal)
    {
        FrameClock::instance()->notePress(Qt::RightButton);
        removal();
        FrameClock::instance()->advance(0.016);
    }
    void stake(const QString &stakes) { place(*m_board, stakes); }
    // Every position's stake, label and marker as the agent sees them.
    void checkBoard(const QString &expected, int line)
    {
        const auto want = parse(expected);
        for (const BoardPosition &p : m_board->table().positions) {
            BetPosition *pos = m_board->position(p.name);
            const int v = want.value(p.name);
            if (pos->point() != v || pos->text()->text() != QString::number(v) || pos->chip()->shown() != (v != 0))
                QTest::qFail(qPrintable(QStringLiteral("%1: %2 %3 (marker %4), expected %5")
                                            .arg(p.name).arg(pos->point()).arg(pos->text()->text())
                                            .arg(pos->chip()->shown()).arg(v)),
                             __FILE__, line);
        }
    }
    QMap<QString, int> storedPoints() const
    {
        QMap<QString, int> m;
        for (const BoardPosition &p : m_board->table().positions)
            if (int v = StoredSettings::getInt(p.stakeKey))
                m.insert(p.name, v);
        return m;
    }
    // The purchase request sent last, after "52cardapi.php?".
    QString lastPurchase() const { return m_net->requests.filter(kBuy).value(m_net->requests.filter(kBuy).size() - 1); }
    // Waits for the sale's second to pass (frames) and its print action to end.
    void finishSale(int line)
    {
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        frames(1.1);
        QTRY_VERIFY(!m_out->held.isEmpty());
        m_out->release();
        if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5000))
            QTest::qFail("the purchase did not end", __FILE__, line);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpCase());
        SceneManager::instance()->registerScene(QStringLiteral("52Card"), QString(), [] {
            return GameScene::make<init52Card, card52buttoncon, Card52HistoryController>(Card52Game::definition());
        });
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    }

    void init()
    {
        setUp(QStringLiteral("ann & co"));
        SceneManager::instance()->load(QStringLiteral("52Card"));
        Scene *scene = SceneManager::instance()->scene();
        m_board = scene->find<card52buttoncon>();
        m_screen = scene->find<init52Card>();
        QVERIFY(m_board && m_screen);
        QCOMPARE(m_board->gameidText(), m_screen->gameid);
        // Ninety seconds of betting on draw 1700000000 (the opening asks twice).
        for (int k = 0; k < 2; ++k)
            QVERIFY(m_net->respond("method=gameid", R"({"message":"success","gameid":1700000000,"timeleft":100})"));
        QCOMPARE(m_screen->gameid->text(), u"1700000000");
    }

    void cleanup()
    {
        SceneManager::instance()->load(QStringLiteral("Menu"));
        tearDown();
    }

    // Stakes, labels and markers after each script of operations; "right X" is a removal
    // with the right button down in its frame, "rightrow R" a row removal likewise.
    void stakes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("marker"); // the chip whose marker is shown
        QTest::newRow("three adds with chip 10") << "chip 10; add h7; add h7; add h7" << "h7=30" << "$ 30" << 10;
        QTest::newRow("removal on an empty card") << "right s1" << "" << "$ 0" << 5;
        QTest::newRow("double, then a removal") << "add s1; chip 10; add d2; double; chip 5; right d2"
                                                << "s1=10 d2=15" << "$ 25" << 5;
        QTest::newRow("a removal larger than the stake empties it") << "add s1; add s1; chip 100; right s1" << "" << "$ 0" << 100;
        QTest::newRow("rank column") << "chip 50; group ALL_7" << "s7=50 d7=50 c7=50 h7=50" << "$ 200" << 50;
        QTest::newRow("row") << "chip 10; group ALLClubs"
                             << "c1=10 c2=10 c3=10 c4=10 c5=10 c6=10 c7=10 c8=10 c9=10 c10=10 c11=10 c12=10 c13=10"
                             << "$ 130" << 10;
        QTest::newRow("row removal needs the row's ace") << "add h5; add s1; rightrow ALL_H_R" << "h5=5 s1=5" << "$ 10" << 5;
        QTest::newRow("row removal stops every card at 0")
            << "chip 10; add h1; add h3; add h3; add s1; rightrow ALL_H_R" << "h3=10 s1=10" << "$ 20" << 10;
        QTest::newRow("a row that would pass the largest price changes nothing")
            << "chip 100000000; group ALLSpread; group ALLheart" << "s1=100000000 s2=100000000 s3=100000000 "
               "s4=100000000 s5=100000000 s6=100000000 s7=100000000 s8=100000000 s9=100000000 s10=100000000 "
               "s11=100000000 s12=100000000 s13=100000000" << "$ 1300000000" << 5;
        QTest::newRow("chip 20 changes no chip marker") << "chip 20; add c3" << "c3=20" << "$ 20" << 5;
    }
    void stakes()
    {
        QFETCH(QString, script);
        for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList w = step.simplified().split(QLatin1Char(' '));
            const QString op = w.value(0), arg = w.value(1);
            if (op == u"chip") m_board->setchipvalue(arg.toInt());
            else if (op == u"add") m_board->add(arg);
            else if (op == u"right") rightPress([&] { m_board->remove(arg); });
            else if (op == u"rightrow") rightPress([&] { QVERIFY(QMetaObject::invokeMethod(m_board, arg.toLatin1())); });
            else if (op == u"group") QVERIFY(QMetaObject::invokeMethod(m_board, arg.toLatin1()));
            else if (op == u"double") m_board->Double();
            else QFAIL(qPrintable(step));
        }
        QFETCH(QString, stakes);
        checkBoard(stakes, __LINE__);
        QTEST(m_board->ticketpriceText()->text(), "price");
        QFETCH(int, marker);
        const Panel *chips[5] = {m_board->chip5(), m_board->chip10(), m_board->chip50(), m_board->chip100(), m_board->chip500()};
        const int values[5] = {5, 10, 50, 100, 500};
        for (int k = 0; k < 5; ++k)
            QCOMPARE(chips[k]->shown(), values[k] == marker);
    }

    // The row removal never leaves a negative stake, whatever the row held and the chip.
    void rowRemovalNeverNegative()
    {
        const QVector<int> holdings{0, 5, 10, 15, 500};
        for (int chip : {5, 10, 50, 100, 500}) {
            for (int ace : {5, 10, 100}) {
                m_board->Clear();
                m_board->setchipvalue(5);
                for (int v = 0; v < ace; v += 5)
                    m_board->h1CardClick();
                for (int rank = 2; rank <= 13; ++rank)
                    for (int v = 0; v < holdings.at(rank % holdings.size()); v += 5)
                        m_board->add(QStringLiteral("h%1").arg(rank));
                const int before = m_board->total();
                m_board->setchipvalue(chip);
                rightPress([&] { m_board->ALL_H_R(); });
                qint64 sum = 0;
                for (int rank = 1; rank <= 13; ++rank) {
                    BetPosition *p = m_board->position(QStringLiteral("h%1").arg(rank));
                    QVERIFY2(p->point() >= 0, qPrintable(QStringLiteral("chip %1, h%2").arg(chip).arg(rank)));
                    QCOMPARE(p->chip()->shown(), p->point() != 0);
                    sum += p->point();
                }
                QCOMPARE(m_board->total(), int(sum));
                QVERIFY(m_board->total() < before);
            }
        }
    }

    void randomPicks()
    {
        m_board->setchipvalue(100);
        m_board->CallRandomFunctions(12);
        int staked = 0;
        for (const BoardPosition &p : m_board->table().positions)
            staked += m_board->position(p.name)->point() == 100 ? 1 : 0;
        QCOMPARE(staked, 12);
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 1200");
        m_board->CallRandomFunctions(6);
        checkBoard(QString(), __LINE__);
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 0");
    }

    // The request as built: "total" before the stakes, each stake under its card code.
    void request()
    {
        stake("d1=10 h13=5 h1=5 s1=5 c13=20");
        m_board->BET();
        QString expected = StaticStrings::baseURL
            + QStringLiteral("52cardapi.php?method=buyticket&player=ann%20%26%20co&gameid=1700000000&total=45");
        for (int n = 1; n <= 52; ++n) {
            const int v = n == 14 ? 10 : n == 52 ? 5 : n == 40 ? 5 : n == 1 ? 5 : n == 39 ? 20 : 0;
            expected += QStringLiteral("&no%1=%2").arg(n).arg(v);
        }
        QCOMPARE(lastPurchase(), expected);
        QCOMPARE(m_net->count(kBuy), 1);
        m_board->BET(); // one press, one request: BUY is unusable while the sale is in flight
        QCOMPARE(m_net->count(kBuy), 1);
        QCOMPARE(m_board->drawtime(), u"1700000000");
    }

    // The checks before anything is sent; the stored points are zeroed whatever comes of it.
    void betChecks_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        QTest::newRow("balance covers the price exactly") << "100" << "s1=100" << "$ 100" << true;
        QTest::newRow("balance below the price") << "100" << "s1=100 s2=50" << "Low balance" << false;
        QTest::newRow("no stake") << "0" << "" << "Invalid" << false;
        QTest::newRow("a balance that is no whole number") << "12.5x" << "s1=5" << "Low balance" << false;
    }
    void betChecks()
    {
        QFETCH(QString, balance);
        QFETCH(QString, stakes);
        StoredSettings::setString(QStringLiteral("balance"), balance);
        StoredSettings::setInt(QStringLiteral("c3_point"), 5);
        StoredSettings::setInt(QStringLiteral("total"), 5);
        stake(stakes);
        m_board->BET();
        QTEST(m_board->ticketpriceText()->text(), "shown");
        QTEST(m_net->count(kBuy) == 1, "sent");
        QCOMPARE(m_board->BuyBtn()->interactable(), m_net->count(kBuy) == 0);
        QCOMPARE(m_board->WinamountText()->text(), u"Win 0");
        QVERIFY(storedPoints().isEmpty());
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), m_net->count(kBuy) ? 100 : 5);
        m_board->Repeate();
        checkBoard(QString(), __LINE__);
    }

    // 52 stakes whose sum passes 32 bits never get onto the board, and never onto the wire.
    void noOverflow()
    {
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("9000000000"));
        m_board->setchipvalue(50000000);
        for (const char *row : {"ALLSpread", "ALLheart", "ALLClubs", "ALLDiamonds"})
            QVERIFY(QMetaObject::invokeMethod(m_board, row));
        QCOMPARE(m_board->total(), 39 * 50000000);
        QCOMPARE(m_board->d1chip_point(), 0);
        m_board->Double();
        QCOMPARE(m_board->total(), 39 * 50000000);

        card52buttoncon::Snapshot s = m_board->snapshot();
        QVERIFY(s.sendable());
        s.stakes.fill(50000000);
        s.total = qint64(52) * 50000000;
        QVERIFY(!s.sendable());
        s.total = kMax;
        s.stakes[7] = -1;
        QVERIFY(!s.sendable());

        m_board->BET();
        QVERIFY(lastPurchase().contains(QStringLiteral("&total=1950000000&no1=50000000&")));
    }

    // The sale: the answer's ticket id and balance, the document of the ticket sent, the
    // stored points, then a second later the board cleared.
    void sale()
    {
        stake("s1=5 s3=10 h13=20 d1=5");
        m_board->BET();
        QVERIFY(!m_board->BuyBtn()->interactable());
        QVERIFY(m_net->respond(kBuy, kSold));
        QVERIFY(m_board->betsuccesstext()->shown());
        QCOMPARE(m_board->TicketIDText()->text(), u"Ticket ID:T-52");
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), u"985");
        QCOMPARE(m_out->written.size(), 1);
        const TicketInputs &doc = m_out->written.first();
        QCOMPARE(doc.ticketId, u"T-52");
        QCOMPARE(doc.gameId, u"1700000000");
        QCOMPARE(doc.total, 40);
        QCOMPARE(doc.betLines, u" AS  Pt : 5  3S  Pt : 10  KH  Pt : 20\n AD  Pt : 5");
        QCOMPARE(m_out->titles.first(), u"Game : 52CARD");
        QCOMPARE(StoredSettings::getString(QStringLiteral("ticket_id")), u"T-52");
        QCOMPARE(m_board->count(), 4);

        frames(1.1);
        QVERIFY(!m_board->betsuccesstext()->shown());
        QCOMPARE(m_board->betsuccess()->playCount(), 1);
        QCOMPARE(m_board->balanceText()->text(), u"985");
        checkBoard(QString(), __LINE__);
        QCOMPARE(storedPoints(), parse("s1=5 s3=10 h13=20 d1=5"));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 40);

        // The next ticket of the open screen carries on the count of listed cards.
        stake("s2=5 s5=5");
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        m_out->release();
        QTRY_COMPARE(ended.size(), 1);
        m_board->BET();
        QVERIFY(m_net->respond(kBuy, kSold));
        QTRY_COMPARE(m_out->written.size(), 2);
        QCOMPARE(m_out->written.last().betLines, u"  2S  Pt : 5  5S  Pt : 5");
        QCOMPARE(m_board->count(), 6);

        // A repeat brings back the last ticket sold, with its price.
        finishSale(__LINE__);
        m_board->Repeate();
        checkBoard("s2=5 s5=5", __LINE__);
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 10");

        // Its duplicate is the 52-card ticket sold, whatever the board holds.
        m_board->Clear();
        m_board->RePrint();
        QCOMPARE(m_out->written.size(), 3);
        QVERIFY(m_out->written.last().duplicate);
        QCOMPARE(m_out->written.last().total, 10);
        QCOMPARE(m_out->written.last().betLines, u"\n 2S  Pt : 5  5S  Pt : 5"); // the count goes on
        QCOMPARE(m_out->titles.last(), u"Game : 52CARD");
    }

    // The printed ticket is the ticket sent: the draw moment clearing the board before the
    // answer, or stakes added in the second after it, do not reach the document, the stored
    // points or a repeat.
    void snapshot_data()
    {
        QTest::addColumn<bool>("drawMomentFirst");
        QTest::newRow("answered just before the draw moment") << true;
        QTest::newRow("stakes added in the second after the answer") << false;
    }
    void snapshot()
    {
        QFETCH(bool, drawMomentFirst);
        if (drawMomentFirst) {
            m_screen->GetDetails(); // the draw is two seconds away
            QVERIFY(m_net->respond("method=gameid", R"({"message":"success","gameid":1700000000,"timeleft":12})"));
        }
        stake("s13=10 c7=5");
        m_board->BET();
        if (drawMomentFirst) {
            frames(2.2);
            QVERIFY(!m_screen->timercheck);
            checkBoard(QString(), __LINE__);
        }
        QVERIFY(m_net->respond(kBuy, kSold));
        m_board->setchipvalue(500);
        m_board->ALL_1();
        m_board->d13CardClick();
        finishSale(__LINE__);
        QCOMPARE(m_out->written.size(), 1);
        QCOMPARE(m_out->written.first().betLines, u"\n KS  Pt : 10  7C  Pt : 5");
        QCOMPARE(m_out->written.first().total, 15);
        QCOMPARE(storedPoints(), parse("s13=10 c7=5"));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 15);
        checkBoard(QString(), __LINE__);
        m_board->Repeate();
        checkBoard("s13=10 c7=5", __LINE__);
    }

    // BUY becomes usable again only when the ticket's print has ended, not at the second.
    void buyWaitsForThePrint()
    {
        stake("h4=5");
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        m_board->BET();
        QVERIFY(m_net->respond(kBuy, kSold));
        frames(3.0);
        QVERIFY(!m_board->BuyBtn()->interactable());
        QVERIFY(ended.isEmpty());
        QCOMPARE(m_out->held.size(), 1);
        m_out->release();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(m_board->BuyBtn()->interactable());

        // With printing off, the second alone.
        m_board->Toggelprint(false);
        stake("h4=5");
        m_board->BET();
        QVERIFY(m_net->respond(kBuy, kSold));
        frames(0.9);
        QVERIFY(!m_board->BuyBtn()->interactable());
        frames(0.2);
        QVERIFY(m_board->BuyBtn()->interactable());
        QCOMPARE(ended.size(), 2);
        QCOMPARE(m_out->written.size(), 1);
    }

    // A refused sale clears the board; a transfer failure keeps the stakes for another try.
    // Either way the stored points are zero and BUY is usable at once.
    void unsold_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("price");
        QTest::newRow("refused") << true << "" << "Failed";
        QTest::newRow("transfer failure") << false << "s9=10 d12=5" << "$ 15";
    }
    void unsold()
    {
        QFETCH(bool, refused);
        StoredSettings::setInt(QStringLiteral("s9_point"), 40);
        stake("s9=10 d12=5");
        m_board->BET();
        if (refused)
            QVERIFY(m_net->respond(kBuy, R"({"message":"draw closed"})"));
        else
            QVERIFY(m_net->respondFailure(kBuy));
        QFETCH(QString, stakes);
        checkBoard(stakes, __LINE__);
        QTEST(m_board->ticketpriceText()->text(), "price");
        QVERIFY(m_board->BuyBtn()->interactable());
        QVERIFY(!m_board->betsuccesstext()->shown());
        QVERIFY(storedPoints().isEmpty());
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), u"1000");
        QVERIFY(m_out->written.isEmpty());
    }

    // A sale whose answer is lost is found out from the server's ticket list, by the stakes
    // sent by card code: sold (the ticket printed as after an answer) or not sold.
    void lostAnswerFoundOut_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("the server has the ticket") << true;
        QTest::newRow("the server has another ticket") << false;
    }
    void lostAnswerFoundOut()
    {
        QFETCH(bool, listed);
        stake("s1=5 d1=10 h13=20");
        m_board->BET();
        QVERIFY(m_net->respondFailure(kBuy, QStringLiteral("connection closed without an answer"),
                                      HttpResult::Delivery::Unknown));
        QVERIFY(!m_board->BuyBtn()->interactable());
        QVERIFY(m_net->requests.last().contains(QStringLiteral("52cardapi.php?method=getusertickets")));
        // Stakes by card code: the ace of spades is no1, of diamonds no14, the king of hearts no52.
        QJsonObject ticket{{"id", "T-77"}, {"game_id", 1700000000}, {"total", 35}};
        for (int n = 1; n <= 52; ++n)
            ticket.insert(QStringLiteral("no%1").arg(n), 0);
        ticket["no1"] = 5;
        ticket["no14"] = listed ? 10 : 15;
        ticket["no52"] = 20;
        const QByteArray list = QJsonDocument(QJsonObject{{"message", "success"}, {"tickets", QJsonArray{ticket}}}).toJson();
        // The history's opening list and the screen's balance may be in flight too: every
        // one gets the same answer. A list without the ticket is asked again until the
        // settle time has passed.
        const auto settled = [&] { return !m_board->saleNotice()->text().startsWith(QStringLiteral("Still checking"))
                                          && !m_board->saleNotice()->text().startsWith(QStringLiteral("No answer")); };
        for (int i = 0; i < 400 && !settled(); ++i) {
            bool answered = false;
            while (m_net->respond(QStringLiteral("getusertickets"), list))
                answered = true;
            while (m_net->respond(QStringLiteral("getbalance"), R"({"message":"success","balance":965})"))
                answered = true;
            if (!answered) {
                QVERIFY(!m_board->BuyBtn()->interactable());
                FrameClock::instance()->advance(0.1);
            }
        }
        QVERIFY(settled());
        QCOMPARE(m_net->count(kBuy), 1);
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), u"965");
        if (!listed) {
            QCOMPARE(m_board->saleNotice()->text(), u"Not sold: the server has no such ticket. You can buy again.");
            QVERIFY(m_board->BuyBtn()->interactable());
            QVERIFY(m_out->written.isEmpty());
            checkBoard("s1=5 d1=10 h13=20", __LINE__);
            return;
        }
        QCOMPARE(m_board->saleNotice()->text(), u"Sold: the server has ticket T-77.");
        QCOMPARE(m_board->TicketIDText()->text(), u"Ticket ID:T-77");
        QCOMPARE(m_out->written.size(), 1);
        QCOMPARE(m_out->written.first().ticketId, u"T-77");
        QCOMPARE(m_out->written.first().total, 35);
        finishSale(__LINE__);
        QCOMPARE(SoldTicket::load(Card52Game::definition(), StoredSettings::getString(QStringLiteral("uname"))).ticketId, u"T-77");
        checkBoard(QString(), __LINE__);
    }
};

QTEST_GUILESS_MAIN(TestBoard52)
#include "test_board52.moc"
