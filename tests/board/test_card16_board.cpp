// The 16-card bet board: its aces and groups, its random picks counted per pick group, the
// purchase request and documents, what is stored after a sale, and the old-stakes button.
#include "BoardTest.h"
#include "scenes/card16/Card16ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QtTest>

namespace {
const QString kBuy = QStringLiteral("method=buyticket");
const QByteArray kSold = R"({"message":"success","ticketid":"T-16","balance":970})";
} // namespace

class TestCard16Board : public OneBoardTest<Card16ButtonController>
{
    Q_OBJECT

    QString stakesText() const { return OneBoardTest::stakesText(*m_board); }
    void place(const QString &stakes) { OneBoardTest::place(*m_board, stakes); }
    // Buys what the board holds; returns once the answer is handled and the ticket printed
    // (the one-second pause follows).
    void buy(const QByteArray &answer = kSold)
    {
        const int prints = m_out->prints;
        m_board->BuyTicket();
        QVERIFY(m_net->respond(kBuy, answer));
        if (m_out->printAvailable) {
            QCOMPARE(m_out->prints, prints + 1);
            QCOMPARE(m_out->finishPrints(), 1); // the print action ends
            QVERIFY(m_board->RePrintBtn()->interactable());
        }
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    void init() { setUp(QStringLiteral("agent"), QStringLiteral("16Card")); }
    void cleanup() { tearDown(); }

    // The aces' generated members act on their positions; the ace groups hold them.
    void acesAndGroups()
    {
        const QMetaObject *mo = m_board->metaObject();
        for (const char *m : {"SACardClick()", "DACardClick()", "CACardClick()", "HACardClick()", "SACardRightClick()",
                              "HACardRightClick()", "AllAce()", "AllSpread()", "SetOldChipPoint()", "Printpage(QString)"})
            QVERIFY2(mo->indexOfMethod(m) >= 0, m);
        for (const char *p : {"sa_chip_point", "da_chip_text", "ha_chip", "LogoPath"})
            QVERIFY2(mo->indexOfProperty(p) >= 0, p);

        m_board->AllSpread();
        QCOMPARE(stakesText(), u"sj=5 sq=5 sk=5 sa=5");
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 20");
        m_board->setchipvalue(10);
        m_board->AllAce();
        m_board->HACardClick();
        QCOMPARE(m_board->sa_chip_point(), 15);
        QCOMPARE(m_board->ha_chip_text()->text(), u"20");
        QVERIFY(m_board->da_chip()->shown());
        // A removal larger than the stake empties the ace, never below 0.
        m_board->setchipvalue(100);
        FrameClock::instance()->notePress(Qt::RightButton);
        m_board->SACardRightClick();
        FrameClock::instance()->advance(0.016);
        QCOMPARE(m_board->sa_chip_point(), 0);
        QVERIFY(!m_board->sa_chip()->shown());
        QCOMPARE(m_board->total(), 55);
    }

    // Each random pick, many times over: how many positions of each pick group it stakes.
    // Groups are listed with the number staked from them; every position outside them is
    // always staked ("rest" = n) or never ("rest" = 0). Each group's members must all come
    // up over the rounds, so a draw stuck on one member is caught too.
    void randomPicksPerGroup_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("groups"); // "dk sk ck sa da:1"
        QTest::addColumn<QString>("always");     // staked on every pick
        QTest::newRow("2") << 2 << QStringList{"dk sk ck sa da:1", "cq hk hq sq ca ha:1"} << "";
        QTest::newRow("4") << 4 << QStringList{"da sk ck:1", "cq ha hq sq:1", "dq dj sj:1", "cj hj:1"} << "";
        QTest::newRow("8") << 8 << QStringList{"dk sa ck:2", "ca hk hq sq:3", "dq dj sj:2", "cj hj:1"} << "";
        QTest::newRow("10") << 10 << QStringList{"sa sk ca:2", "cq hk hq sq:3"} << "sj dj dq hj cj";
        QTest::newRow("12") << 12 << QStringList{"sk sa sq sj:3", "dj dq dk da:3", "cj cq ck ca:3", "hj hq hk ha:3"} << "";
        QTest::newRow("14") << 14 << QStringList{"sk sa sq sj:3", "dj dq dk da:3"} << "cj cq ck ca hj hq hk ha";
        QTest::newRow("6 clears") << 6 << QStringList{} << "";
    }
    void randomPicksPerGroup()
    {
        QFETCH(int, count);
        QFETCH(QStringList, groups);
        QFETCH(QString, always);
        m_board->setchipvalue(10);
        QSet<QString> seen, free;
        for (int round = 0; round < 300; ++round) {
            m_board->add(QStringLiteral("dk")); // the pick clears the board first
            m_board->RandomCard(count);
            const QMap<QString, int> s = parseStakes(stakesText());
            int expected = always.split(' ', Qt::SkipEmptyParts).size();
            QSet<QString> covered;
            for (const QString &g : groups) {
                const QStringList members = g.section(':', 0, 0).split(' ');
                int staked = 0;
                for (const QString &m : members) {
                    covered.insert(m);
                    if (s.contains(m)) {
                        ++staked;
                        seen.insert(m);
                    } else {
                        free.insert(m);
                    }
                }
                QCOMPARE(staked, g.section(':', 1).toInt());
                expected += staked;
            }
            for (const QString &a : always.split(' ', Qt::SkipEmptyParts)) {
                QVERIFY2(s.contains(a), qPrintable(a));
                covered.insert(a);
            }
            for (auto it = s.cbegin(); it != s.cend(); ++it) {
                QVERIFY2(covered.contains(it.key()), qPrintable(it.key() + " staked outside the pick's groups"));
                QCOMPARE(it.value(), 10);
            }
            QCOMPARE(int(s.size()), expected);
            QCOMPARE(m_board->total(), expected * 10);
            QCOMPARE(expected, count == 6 ? 0 : count);
        }
        // Over 300 rounds every member of a group is both staked and left free at least once.
        for (const QString &g : groups)
            for (const QString &m : g.section(':', 0, 0).split(' ')) {
                QVERIFY2(seen.contains(m), qPrintable(m + " never staked"));
                QVERIFY2(free.contains(m), qPrintable(m + " never left free"));
            }
    }

    // The request carries the sixteen stakes in canonical order, then the total; the first
    // document's entries end without a comma, its duplicate's with one.
    void saleAndDuplicate()
    {
        place(QStringLiteral("hk=10 ha=20"));
        buy();
        QCOMPARE(m_net->requests.last(),
                 StaticStrings::baseURL + QStringLiteral("16cardapi.php?method=buyticket&player=agent&gameid=1700000000"
                                                         "&no1=0&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0"
                                                         "&no11=0&no12=10&no13=0&no14=0&no15=0&no16=20&total=30"));
        QCOMPARE(m_out->written.size(), 1);
        const TicketInputs first = m_out->written.first();
        QCOMPARE(first.betLines, QStringLiteral("\n KH  Pt : 10  AH  Pt : 20"));
        QCOMPARE(first.total, 30);
        QCOMPARE(m_out->titles.first(), QStringLiteral("Game : 16 CARD"));
        QCOMPARE(m_board->definition().ticket.smallPointSize, 8);
        frames(1.1);

        m_board->RePrint();
        QCOMPARE(m_out->prints, 2);
        QCOMPARE(m_out->finishPrints(), 1);
        const TicketInputs dup = m_out->written.last();
        QVERIFY(dup.duplicate);
        QCOMPARE(dup.ticketId, QStringLiteral("T-16"));
        QCOMPARE(dup.betLines, QStringLiteral("  KH  Pt : 10,\n AH  Pt : 20,")); // the count goes on at 2
        QCOMPARE(m_out->titles.last(), QStringLiteral("Game : 16 CARD"));
    }

    // During the second after a sale the agent adds a stake, or a draw moment clears the
    // board: what is stored is still the ticket sold, so Repeat and Reprint match it.
    void storedAfterTheSaleIsWhatWasSold_data()
    {
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("stake added") << true << "add";
        QTest::newRow("stake added, printing off") << false << "add";
        QTest::newRow("draw moment clears") << true << "clear";
    }
    void storedAfterTheSaleIsWhatWasSold()
    {
        QFETCH(bool, printing);
        QFETCH(QString, meanwhile);
        m_out->printAvailable = printing;
        place(QStringLiteral("hk=10 ha=20"));
        buy();
        frames(0.3);
        if (meanwhile == QLatin1String("add"))
            m_board->DQCardClick();
        else
            m_board->Clear();
        frames(1.0); // the pause ends: stored again, then the board is cleared
        QCOMPARE(stakesText(), QString());
        QCOMPARE(StoredSettings::getInt(QStringLiteral("dq_chip_point")), 0);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("ha_chip_point")), 20);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 30);

        m_board->Repeate();
        QCOMPARE(stakesText(), u"hk=10 ha=20");
        QCOMPARE(m_board->ticketpriceText()->text(), u"30");
        if (printing) {
            m_board->RePrint();
            QCOMPARE(m_out->prints, 2);
            QCOMPARE(m_out->finishPrints(), 1);
            QCOMPARE(m_out->written.last().betLines.simplified(), QStringLiteral("KH Pt : 10, AH Pt : 20,"));
            QCOMPARE(m_out->written.last().total, 30);
        }
        // A buy right after the repeat sends the same ticket again.
        m_net->answer(kBuy, kSold, false);
        m_board->BuyTicket();
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("&no12=10&no13=0&no14=0&no15=0&no16=20&total=30")));
    }

    // The old-stakes button brings back the stored stakes with their sum as the price, and
    // leaves the price label alone.
    void oldChipPoints()
    {
        StoredSettings::setInt(QStringLiteral("sa_chip_point"), 50);
        StoredSettings::setInt(QStringLiteral("sj_chip_point"), 5);
        StoredSettings::setInt(QStringLiteral("total"), 999); // another game's ticket
        m_board->add(QStringLiteral("hk"));
        m_board->SetOldChipPoint();
        QCOMPARE(stakesText(), u"sj=5 sa=50");
        QCOMPARE(m_board->total(), 55);
        QVERIFY(m_board->sa_chip()->shown());
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 5");
        // Without a header picture nothing is printed, and the board says so to the caller.
        m_board->LogoPath = m_dir.filePath(QStringLiteral("no-such-logo.png"));
        QVERIFY(!m_board->Printpage(QStringLiteral("hello")));
    }
};

QTEST_GUILESS_MAIN(TestCard16Board)
#include "test_card16_board.moc"
