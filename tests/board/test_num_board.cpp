// The Number bet board: what sets it apart from the 12-card board it is built on. Its ten
// numbers are priced, sent, stored and printed; its two spare positions take chips from
// the group buttons and their own handlers but reach none of these.
#include "BoardTest.h"
#include "scenes/number/NumButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintQueue.h"

#include <QtTest>
#include <climits>

// Keeps the ticket documents asked for; nothing is written or printed.
class TicketsAsked : public PrintOutput
{
public:
    TicketsAsked() { PrintQueue::setOutput(this); }
    ~TicketsAsked() override { PrintQueue::setOutput(nullptr); }
    bool available() const override { return true; }
    bool write(const PrintJob &job, QString *) override
    {
        if (job.ticket())
            tickets.append(*job.ticket());
        return true;
    }
    void print(const QString &, QObject *context, std::function<void(bool, const QString &)> done) override
    {
        QTimer::singleShot(0, context, [done] { done(true, QString()); });
    }
    QList<TicketPrint> tickets;
};

namespace {
// The stakes on the ten numbers, "0=50 4=10", numbers at 0 left out.
QString numbers(const NumButtonController &b)
{
    QStringList out;
    for (int n = 0; n < 10; ++n)
        if (int v = b.positionAt(n)->point())
            out << QStringLiteral("%1=%2").arg(n).arg(v);
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestNumBoard : public OneBoardTest<NumButtonController, TicketsAsked>
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    void init() { setUp(QStringLiteral("ann"), QStringLiteral("Number"), QStringLiteral("1000"), QStringLiteral("1700000040")); }
    void cleanup() { tearDown(); }

    // 50 on number 0 with both spares staked: the spares stay out of the price, the
    // request, the stored keys and the ticket.
    void saleWithSparesSet()
    {
        StoredSettings::setInt(QStringLiteral("hq_chip_point"), 7);
        m_board->setchipvalue(50);
        m_board->SJCardClick();
        m_board->HQCardClick();
        m_board->HKCardClick();
        QCOMPARE(m_board->hq_chip_point(), 50);
        QCOMPARE(m_board->hk_chip_point(), 50);
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 50");
        m_board->BuyTicket();
        QCOMPARE(m_net->requests, QStringList(StaticStrings::baseURL
                                              + "numberapi.php?method=buyticket&player=ann&gameid=1700000040&no1=50"
                                                "&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0"
                                                "&total=50"));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("sj_chip_point")), 50);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("hq_chip_point")), 7);
        QVERIFY(!StoredSettings::hasKey(QStringLiteral("hk_chip_point")));

        QVERIFY(m_net->respond("method=buyticket", R"({"message":"success","ticketid":"N-7","balance":950})"));
        QCOMPARE(m_out->tickets.size(), 1);
        const TicketPrint &t = m_out->tickets.first();
        QCOMPARE(t.inputs.betLines, u" No 0  Pt : 50,");
        QCOMPARE(t.inputs.total, 50);
        QCOMPARE(t.values.titleLine, u"Game : Number Game");
        QCOMPARE(t.values.smallPointSize, 7);
        QTRY_COMPARE(PrintQueue::instance()->pending(), 0);
    }

    // The group buttons on the numbers (and the spares, which add nothing to the price).
    void groups_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<int>("hq");
        QTest::addColumn<int>("hk");
        QTest::newRow("AllJocky") << QByteArray("AllJocky") << "0=5 3=5 6=5 9=5" << 0 << 0;
        QTest::newRow("AllKings and the spare hk") << QByteArray("AllKings") << "2=5 5=5 8=5" << 0 << 5;
        QTest::newRow("AllQueens and the spare hq") << QByteArray("AllQueens") << "1=5 4=5 7=5" << 5 << 0;
        QTest::newRow("AllHearts: 9 and both spares") << QByteArray("AllHearts") << "9=5" << 5 << 5;
        QTest::newRow("AllSpread") << QByteArray("AllSpread") << "0=5 1=5 2=5" << 0 << 0;
        QTest::newRow("AllDiamond") << QByteArray("AllDiamond") << "3=5 4=5 5=5" << 0 << 0;
        QTest::newRow("AllClubs") << QByteArray("AllClubs") << "6=5 7=5 8=5" << 0 << 0;
    }
    void groups()
    {
        QFETCH(QByteArray, group);
        QFETCH(QString, numbers);
        QVERIFY(QMetaObject::invokeMethod(m_board, group.constData()));
        QCOMPARE(::numbers(*m_board), numbers);
        QTEST(m_board->hq_chip_point(), "hq");
        QTEST(m_board->hk_chip_point(), "hk");
        QCOMPARE(m_board->total(), 5 * int(numbers.count(QLatin1Char('='))));
    }

    // A spare near the largest stake does not stop the numbers' adds, doubles or groups;
    // it stops at the end of the range itself.
    void sparesNeverStopTheNumbers()
    {
        m_board->setchipvalue(INT_MAX - 3);
        m_board->HKCardClick();
        m_board->setchipvalue(5);
        m_board->AllKings();
        QCOMPARE(numbers(*m_board), u"2=5 5=5 8=5");
        QCOMPARE(m_board->hk_chip_point(), INT_MAX);
        m_board->Dubble();
        QCOMPARE(numbers(*m_board), u"2=10 5=10 8=10");
        QCOMPARE(m_board->ticketpriceText()->text(), u"$ 30");
        // The numbers keep their own limit.
        m_board->setchipvalue(INT_MAX - 20);
        m_board->SJCardClick();
        QCOMPARE(numbers(*m_board), u"2=10 5=10 8=10");
        m_board->Clear();
        QCOMPARE(m_board->hk_chip_point(), 0);
        QCOMPARE(m_board->total(), 0);
    }

    // A removal never empties a number: only while the stake stays above 0.
    void removal_data()
    {
        QTest::addColumn<int>("adds");
        QTest::addColumn<int>("chip");
        QTest::addColumn<bool>("rightButton");
        QTest::addColumn<int>("after");
        QTest::newRow("10 less 10 stays 10") << 1 << 10 << true << 10;
        QTest::newRow("20 less 10 leaves 10") << 2 << 10 << true << 10;
        QTest::newRow("10 less 50 stays 10") << 1 << 50 << true << 10;
        QTest::newRow("without the right button nothing") << 2 << 10 << false << 20;
    }
    void removal()
    {
        QFETCH(int, adds);
        QFETCH(int, chip);
        QFETCH(bool, rightButton);
        m_board->setchipvalue(10);
        for (int i = 0; i < adds; ++i)
            m_board->DQCardClick();
        m_board->setchipvalue(chip);
        FrameClock::instance()->notePress(rightButton ? Qt::RightButton : Qt::LeftButton);
        m_board->DQCardRightClick();
        FrameClock::instance()->advance(0.016);
        QTEST(m_board->dq_chip_point(), "after");
        QVERIFY(m_board->dq_chip()->shown());
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("$ %1").arg(m_board->dq_chip_point()));
    }

    // The page printed under the logo refuses a logo it cannot load.
    void printpageWithoutLogo()
    {
        m_board->setProperty("LogoPath", m_dir.filePath(QStringLiteral("no-such-logo.png")));
        QCOMPARE(m_board->LogoPath, m_dir.filePath(QStringLiteral("no-such-logo.png")));
        QVERIFY(!m_board->Printpage(QStringLiteral("Number 4 wins")));
    }
};

QTEST_GUILESS_MAIN(TestNumBoard)
#include "test_num_board.moc"
