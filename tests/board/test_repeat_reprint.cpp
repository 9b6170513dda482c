// Repeat and Reprint on the four boards, which share stored keys: each brings back or prints
// the last ticket sold on its own game, and only for the agent who sold it.
#include "BoardTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card16/Card16ButtonController.h"
#include "scenes/number/NumButtonController.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"

#include <QtTest>

namespace {
const QString kBuy = QStringLiteral("method=buyticket");
const QString kNothingToReprint = QStringLiteral("Nothing to reprint: you have sold no ticket on this game yet.");
} // namespace

class TestRepeatReprint : public BoardTest<>
{
    Q_OBJECT

    std::vector<std::unique_ptr<Scene>> m_scenes;
    QMap<QString, StakeBoard *> m_boards; // by game code

    StakeBoard *board(const QString &game) const { return m_boards.value(game); }

    template<typename Board>
    void open(const QString &game, const QString &scene)
    {
        auto s = std::make_unique<Scene>(scene);
        auto *gameid = new TextLabel(s.get(), QStringLiteral("1700000000"));
        m_boards.insert(game, new Board(s.get(), gameid));
        s->start();
        m_scenes.push_back(std::move(s));
    }

    void login(const QString &agent) { StoredSettings::setString(QStringLiteral("uname"), agent); }

    // Stakes "name=stake ..." in chips of 5, bought and answered as sold with ticket id.
    void sell(StakeBoard *b, const QString &stakes, const QString &id)
    {
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("1000"));
        b->Clear();
        place(*b, stakes);
        m_net->answer(kBuy, QStringLiteral(R"({"message":"success","ticketid":"%1","balance":900})").arg(id).toUtf8(), false);
        QSignalSpy ended(b, &StakeBoard::purchaseEnded);
        b->BuyTicket();
        QCOMPARE(m_net->deliverAll(), 1);
        for (int i = 0; i < 20 && ended.isEmpty(); ++i) {
            m_out->finishPrints();
            QCoreApplication::processEvents();
            FrameClock::instance()->advance(0.1);
        }
        QCOMPARE(ended.size(), 1);
        QCOMPARE(b->TicketIDText()->text(), QStringLiteral("Ticket ID:") + id);
    }

    // Reprint: the id of the duplicate it printed, or empty when it printed none.
    QString reprint(StakeBoard *b)
    {
        const qsizetype before = m_out->written.size();
        b->RePrint();
        m_out->finishPrints();
        if (m_out->written.size() == before)
            return QString();
        if (!m_out->written.last().duplicate)
            return QStringLiteral("not a duplicate");
        return m_out->written.last().ticketId;
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void init()
    {
        setUp(QStringLiteral("ann"), QString()); // each sale stores its own balance
        open<Card12ButtonController>(QStringLiteral("12card"), QStringLiteral("12Card"));
        open<Card16ButtonController>(QStringLiteral("16card"), QStringLiteral("16Card"));
        open<NumButtonController>(QStringLiteral("number"), QStringLiteral("Number"));
        open<card52buttoncon>(QStringLiteral("52card"), QStringLiteral("52Card"));
    }

    void cleanup()
    {
        for (auto &s : m_scenes)
            s->end();
        m_scenes.clear();
        m_boards.clear();
        tearDown();
    }

    // A 16-card ticket, a 12-card one and a 52-card one; the Number board has sold nothing.
    void eachGameItsOwnTicket()
    {
        sell(board("16card"), QStringLiteral("sa=10"), QStringLiteral("T-16"));
        sell(board("12card"), QStringLiteral("sq=5 hk=10"), QStringLiteral("T-12"));
        sell(board("52card"), QStringLiteral("h1=5"), QStringLiteral("T-52"));

        const struct { const char *game, *stakes, *price, *duplicate, *title; } expected[] = {
            {"16card", "sa=10", "10", "T-16", "Game : 16 CARD"},
            {"12card", "sq=5 hk=10", "15", "T-12", "Game : Vodev 12"},
            {"number", "", "0", "", ""}, // nothing of the 12-card ticket's keys, spares included
            {"52card", "h1=5", "$ 5", "T-52", "Game : 52CARD"},
        };
        for (const auto &e : expected) {
            StakeBoard *b = board(QLatin1String(e.game));
            b->add(b->table().positions.first().name); // something to be replaced
            b->Repeate();
            QVERIFY2(stakesText(*b) == QLatin1String(e.stakes), e.game);
            QCOMPARE(b->ticketpriceText()->text(), QLatin1String(e.price));
            QCOMPARE(reprint(b), QLatin1String(e.duplicate));
            if (*e.duplicate)
                QCOMPARE(m_out->titles.last(), QLatin1String(e.title));
            QCOMPARE(b->printNotice()->text(), *e.duplicate ? QString() : kNothingToReprint);
        }
        // A buy right after a repeat sends that game's ticket and no other's.
        m_net->answer(kBuy, R"({"message":"success","ticketid":"T-17","balance":880})", false);
        board("16card")->Repeate();
        board("16card")->BuyTicket();
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("&no1=0&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0"
                                                               "&no10=0&no11=0&no12=0&no13=10&no14=0&no15=0&no16=0&total=10")));
    }

    // After a logout and a login as another agent, nothing of the previous agent's comes
    // back; the other agent's own sale does, and then it is the previous agent who gets none.
    void aTicketBelongsToItsAgent_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("annStakes");
        QTest::addColumn<QString>("bobStakes");
        QTest::newRow("12-card") << "12card" << "sj=5" << "dq=10";
        QTest::newRow("16-card") << "16card" << "ha=20" << "sk=5";
        QTest::newRow("Number") << "number" << "dk=5" << "sq=15";
        QTest::newRow("52-card") << "52card" << "s7=10" << "d13=5";
    }
    void aTicketBelongsToItsAgent()
    {
        QFETCH(QString, game);
        QFETCH(QString, annStakes);
        QFETCH(QString, bobStakes);
        StakeBoard *b = board(game);
        sell(b, annStakes, QStringLiteral("T-ANN"));
        const auto check = [&](const QString &stakes, const QString &duplicate) {
            b->Clear();
            b->Repeate();
            QCOMPARE(stakesText(*b), stakes);
            QCOMPARE(reprint(b), duplicate);
            QCOMPARE(b->printNotice()->text(), duplicate.isEmpty() ? kNothingToReprint : QString());
        };
        check(annStakes, QStringLiteral("T-ANN"));
        login(QString()); // the lobby's logout
        check(QString(), QString());
        login(QStringLiteral("bob"));
        check(QString(), QString());
        login(QStringLiteral("ann")); // back before anyone else sold: still hers
        check(annStakes, QStringLiteral("T-ANN"));
        login(QStringLiteral("bob"));
        sell(b, bobStakes, QStringLiteral("T-BOB"));
        check(bobStakes, QStringLiteral("T-BOB"));
        QCOMPARE(m_out->written.last().agent, QStringLiteral("bob"));
        login(QStringLiteral("ann"));
        check(QString(), QString());
    }

    // A reprint that prints nothing says why on the board, on every board.
    void reprintSaysWhyNothingPrinted()
    {
        const QString off = QStringLiteral("Printing is off: no duplicate was printed. Tick Print and press Reprint.");
        const QString none = QStringLiteral("No printer here: no duplicate was printed.");
        const QStringList stakes = {QStringLiteral("sj=5"), QStringLiteral("sa=5"), QStringLiteral("sj=5"), QStringLiteral("s1=5")};
        int k = 0;
        for (StakeBoard *b : {board("12card"), board("16card"), board("number"), board("52card")}) {
            const QString id = QStringLiteral("T-%1").arg(k);
            sell(b, stakes.at(k++), id);
            b->Toggelprint(false);
            QCOMPARE(reprint(b), QString());
            QCOMPARE(b->printNotice()->text(), off);
            b->Toggelprint(true);
            m_out->printAvailable = false;
            QCOMPARE(reprint(b), QString());
            QCOMPARE(b->printNotice()->text(), none);
            m_out->printAvailable = true;
            QCOMPARE(reprint(b), id);
            QVERIFY(b->printNotice()->text().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestRepeatReprint)
#include "test_repeat_reprint.moc"
