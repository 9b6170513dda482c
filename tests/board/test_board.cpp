// The 12-card bet board on its own: stakes, picks, repeat, the buy checks, the purchase
// against canned answers, and the ticket documents it asks for.
#include "BoardTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/SaleCheck.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintQueue.h"
#include "games/Card12Game.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// In the order of the request's no1 to no12: sj is no1, sq is no2 and hk is no12. The stake
// vectors built in these tests use the same order, so index 1 means sq.
static const char *kPositions[12] = {"sj", "sq", "sk", "dj", "dq", "dk", "cj", "cq", "ck", "hj", "hq", "hk"};
// A piece of the request URL, by which the fake network picks out the purchases among the
// requests.
static const QString kBuy = QStringLiteral("method=buyticket");
// The balance here is a JSON number; the tests start from a stored balance of 1000, so 970 shows
// that the answer's figure was taken over.
static const QByteArray kSold = R"({"message":"success","ticketid":"T-1001","balance":970})";

// A 12-card ticket as the ticket list gives it: `sq` staked, the others 0.
static QJsonObject ticket(const QString &id, qint64 gameId = 1700000000, int sq = 10, int total = 10, bool numbers = false)
{
    QJsonObject t{{"id", id}, {"win_amount", "0"}, {"result", 0}, {"xratio", 0}};
    // The list may carry its figures as strings or as JSON numbers; the flag switches between them
    // so that both forms are tested.
    const auto value = [numbers](qint64 v) { return numbers ? QJsonValue(v) : QJsonValue(QString::number(v)); };
    t.insert(QStringLiteral("game_id"), numbers ? QJsonValue(gameId) : QJsonValue(QString::number(gameId)));
    t.insert(QStringLiteral("total"), value(total));
    // Whatever sq leaves of the total goes on no3, so the stakes still add up: sq 10 with total 15
    // puts 5 on no3.
    for (int i = 1; i <= 12; ++i)
        t.insert(QStringLiteral("no%1").arg(i), value(i == 2 ? sq : i == 3 ? total - sq : 0));
    return t;
}
// An empty list still gives a well-formed success answer with no tickets in it, which the board
// must tell apart from a read that failed.
static QByteArray list(const QList<QJsonObject> &tickets)
{
    QJsonArray a;
    for (const QJsonObject &t : tickets)
        a.append(t);
    return QJsonDocument(QJsonObject{{"message", "success"}, {"tickets", a}}).toJson(QJsonDocument::Compact);
}

class TestBoard : public OneBoardTest<Card12ButtonController>
{
    Q_OBJECT

    // Every position's stake, label and marker as "sj=10 hk=20" says (a position not named at 0).
    void checkStakes(const QString &expected)
    {
        // Positions missing from the text count as 0, so an empty string demands an empty board.
        // Stake, label and chip marker are compared together, which catches a display that has
        // fallen behind its stake.
        const auto want = parseStakes(expected);
        for (const char *p : kPositions) {
            BetPosition *pos = m_board->position(QLatin1String(p));
            QCOMPARE(pos->point(), want.value(QLatin1String(p)));
            QCOMPARE(pos->text()->text(), QString::number(want.value(QLatin1String(p))));
            QCOMPARE(pos->chip()->shown(), want.value(QLatin1String(p)) != 0);
        }
    }
    // Runs a small script of board operations: "chip 10; add sj; right sj; press sj; ..."
    // "right" removes with the right button down in this frame, "press" without it.
    void run(const QString &script)
    {
        for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList w = step.simplified().split(QLatin1Char(' '));
            const QString op = w.value(0), arg = w.value(1);
            // The button press is noted in the same frame as the removal, because remove looks at
            // the frame's button state; advancing 0.016 s afterwards ends that frame before the
            // next step. Group steps are called by name, so a misspelt one fails the check. A
            // failed check leaves only this helper, and the calling test goes on.
            if (op == QLatin1String("chip")) m_board->setchipvalue(arg.toInt());
            else if (op == QLatin1String("add")) m_board->add(arg);
            else if (op == QLatin1String("right")) { FrameClock::instance()->notePress(Qt::RightButton); m_board->remove(arg); FrameClock::instance()->advance(0.016); }
            else if (op == QLatin1String("press")) { FrameClock::instance()->notePress(Qt::LeftButton); m_board->remove(arg); FrameClock::instance()->advance(0.016); }
            else if (op == QLatin1String("group")) QVERIFY(QMetaObject::invokeMethod(m_board, arg.toLatin1().constData()));
            else if (op == QLatin1String("double")) m_board->Dubble();
            else if (op == QLatin1String("clear")) m_board->Clear();
            else QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    // Carries one sale from staking to the end of the purchase, leaving a cleared board and a
    // stored sale for the tests that need one.
    void sell(const QString &stakes, const QByteArray &answer = kSold)
    {
        place(*m_board, stakes);
        m_net->answer(kBuy, answer, false);
        // Attached before the purchase starts, so that no end signal can be missed.
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        m_board->BuyTicket();
        // Exactly one request must have been waiting for an answer.
        QCOMPARE(m_net->deliverAll(), 1);
        // The number of prints ended is not checked, since callers also sell with printing off or
        // with a document that cannot be written. The loop below allows 11 steps of 0.1 s, or 1.1
        // s, enough for the one-second delay.
        m_out->finishPrints();
        // The queue tells of a document it could not write from the event loop: what it has
        // posted is due now.
        QCoreApplication::processEvents();
        // A second after the print (or the sale, without one) the purchase ends.
        for (int i = 0; i < 11 && ended.isEmpty(); ++i)
            FrameClock::instance()->advance(0.1);
        QCOMPARE(ended.size(), 1);
        QVERIFY(m_board->BuyBtn()->interactable());
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    // The space and the ampersand in the agent's name make every expected URL prove its encoding:
    // it has to appear as agent%20one%26co.
    void init() { setUp(QStringLiteral("agent one&co"), QStringLiteral("12Card")); }
    void cleanup() { tearDown(); }

    void openingState()
    {
        // Scripts without a chip step count on this starting value of 5.
        QCOMPARE(m_board->chipvalue(), 5);
        QVERIFY(m_board->printerOn());
        QCOMPARE(m_board->count(), 0);
        QCOMPARE(m_board->path(), m_dir.path() + QStringLiteral("/Ticket.pdf"));
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("$ 0"));
        checkStakes(QString());
    }

    void stakes_data()
    {
        // The columns hold the script to run, the stakes expected after it and the price label;
        // empty stakes mean that every position is at 0.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("price");
        QTest::newRow("two clicks with chip 5") << "add sj; add sj" << "sj=10" << "$ 10";
        QTest::newRow("removal on an empty card") << "right sj" << "" << "$ 0";
        QTest::newRow("removal of the whole stake") << "chip 10; add sj; right sj" << "" << "$ 0";
        // The stake of 5 less a chip of 10 would be -5; it has to stop at 0, and the price keeps
        // the 5 on dq.
        QTest::newRow("removal larger than the stake stops at 0") << "add sj; add dq; chip 10; right sj" << "dq=5" << "$ 5";
        // The same remove call without the right button leaves the stake of 5 in place.
        QTest::newRow("removal needs the right button") << "add sj; press sj" << "sj=5" << "$ 5";
        QTest::newRow("partial removal") << "chip 10; add hk; add hk; right hk" << "hk=10" << "$ 10";
        QTest::newRow("AllSpread") << "chip 10; group AllSpread" << "sj=10 sq=10 sk=10" << "$ 30";
        QTest::newRow("AllKings") << "group AllKings" << "sk=5 dk=5 ck=5 hk=5" << "$ 20";
        // The second call adds to the first: four cards at 5 + 5 each make 40.
        QTest::newRow("AllJocky twice") << "group AllJocky; group AllJocky" << "sj=10 dj=10 cj=10 hj=10" << "$ 40";
        QTest::newRow("AllHearts") << "group AllHearts" << "hj=5 hq=5 hk=5" << "$ 15";
        // Two clicks give 10, doubling gives 20 and the last click adds 5, so the chip value
        // itself is not doubled.
        QTest::newRow("double then add") << "add hk; add hk; double; add hk" << "hk=25" << "$ 25";
        QTest::newRow("clear") << "group AllQueens; add dk; clear" << "" << "$ 0";
        // Nothing overflows: an operation that would leave the 32-bit range changes nothing.
        QTest::newRow("add past the largest stake") << "chip 2147483647; add sj; add sj" << "sj=2147483647" << "$ 2147483647";
        // Each stake fits by itself, but two of 1073741824 make 2147483648, one more than a 32-bit
        // int holds, so the second is not taken.
        QTest::newRow("price past the largest total") << "chip 1073741824; add sj; add sq" << "sj=1073741824" << "$ 1073741824";
        // Four kings at 600000000 come to 2400000000. Three would still fit, but the group is
        // taken whole or not at all, so no king may be staked.
        QTest::newRow("group past the largest total") << "chip 600000000; group AllKings" << "" << "$ 0";
        // Doubling would give 3000000000, so the stake and the price both stay at 1500000000.
        QTest::newRow("double past the largest stake") << "chip 1500000000; add hq; double" << "hq=1500000000" << "$ 1500000000";
        QTest::newRow("negative chip cannot push below 0") << "chip -5; add sj" << "" << "$ 0";
    }
    void stakes()
    {
        QFETCH(QString, script);
        QFETCH(QString, stakes);
        QFETCH(QString, price);
        run(script);
        checkStakes(stakes);
        QCOMPARE(m_board->ticketpriceText()->text(), price);
        // Skips the "$ " of the label, so the number that the board adds up is compared with the
        // one it shows.
        QCOMPARE(QString::number(m_board->total()), price.mid(2));
    }

    void chipSelection()
    {
        m_board->setchipvalue(100);
        const QList<Panel *> chips = {m_board->chip5(), m_board->chip10(), m_board->chip50(), m_board->chip100(), m_board->chip500()};
        // Reads the markers in the order 5, 10, 50, 100, 500, so the fourth flag belongs to chip
        // 100.
        const auto shown = [&] { QList<bool> s; for (Panel *p : chips) s.append(p->shown()); return s; };
        QCOMPARE(shown(), (QList<bool>{false, false, false, true, false}));
        // Planted to show that choosing a chip replaces an old status text with the price.
        m_board->ticketpriceText()->setText(QStringLiteral("Failed"));
        // No marker exists for 25: the value is accepted, while the marker of 100 stays lit.
        m_board->setchipvalue(25);
        QCOMPARE(m_board->chipvalue(), 25);
        QCOMPARE(shown(), (QList<bool>{false, false, false, true, false}));
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("$ 0")); // a chip selection shows the price again
    }

    void randomPick_data()
    {
        // Staked positions per pick group: {dk sk ck} {cq hk hq sq} {dq dj sj} {cj hj}.
        QTest::addColumn<int>("count");
        // Expected numbers of staked cards, in the order of the groups listed in randomPick.
        QTest::addColumn<QList<int>>("perGroup");
        // One card from each of the first two groups, so only 3 + 4 = 7 different cards can ever
        // come up with this count.
        QTest::newRow("2") << 2 << QList<int>{1, 1, 0, 0};
        QTest::newRow("4") << 4 << QList<int>{1, 1, 1, 1};
        QTest::newRow("8") << 8 << QList<int>{2, 3, 2, 1};
        // The last two groups, with three and two cards, are staked completely here; chance is
        // left only in the first two.
        QTest::newRow("10") << 10 << QList<int>{2, 3, 3, 2};
        // A count with no pick pattern still clears the board and stakes nothing, as the rows for
        // 0 and 12 also expect.
        QTest::newRow("6 leaves the board cleared") << 6 << QList<int>{0, 0, 0, 0};
        QTest::newRow("0") << 0 << QList<int>{0, 0, 0, 0};
        QTest::newRow("12") << 12 << QList<int>{0, 0, 0, 0};
    }
    void randomPick()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, perGroup);
        const QList<QStringList> groups = {{"dk", "sk", "ck"}, {"cq", "hk", "hq", "sq"}, {"dq", "dj", "sj"}, {"cj", "hj"}};
        QSet<QString> everStaked;
        // Enough rounds for the coverage check at the end: if the four cards of a group are
        // equally likely, the chance of one being missed 60 times is 0.75 to the power 60, about 3
        // in 100 million.
        for (int round = 0; round < 60; ++round) {
            // Leaves 10 on sj and then switches to chip 50. A stake that survived the clearing
            // would show as 10 or 60, neither of which passes the check for 0 or 50.
            run(QStringLiteral("chip 5; add sj; add sj; chip 50")); // a random pick clears first
            m_board->RandomCard(count);
            int staked = 0;
            for (int g = 0; g < 4; ++g) {
                int inGroup = 0;
                for (const QString &p : groups[g]) {
                    BetPosition *pos = m_board->position(p);
                    QVERIFY(pos->point() == 0 || pos->point() == 50);
                    QCOMPARE(pos->chip()->shown(), pos->point() != 0);
                    if (pos->point()) {
                        ++inGroup;
                        everStaked.insert(p);
                    }
                }
                // Which card is drawn may vary from round to round, but the number per group may
                // not.
                QCOMPARE(inGroup, perGroup[g]);
                staked += inGroup;
            }
            // The price must match the cards counted on the board: two cards at 50 show "$ 100".
            QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("$ ") + QString::number(staked * 50));
        }
        // Every member of a group that is drawn from gets drawn in 60 rounds.
        if (count == 2 || count == 4)
            QCOMPARE(everStaked.size(), count == 2 ? 7 : 12);
    }

    void buyChecks_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("label"); // "" when the request goes out
        QTest::newRow("nothing staked, balance 0") << "0" << "" << "Invalid";
        // The empty ticket is reported ahead of the unreadable balance, which fixes the order of
        // the two checks.
        QTest::newRow("nothing staked, balance not a number") << "abc" << "" << "Invalid";
        // Spending the whole balance is allowed; the row below, one point short, is refused.
        QTest::newRow("balance equal to the price") << "100" << "chip 100; add dq" << "";
        QTest::newRow("balance below the price") << "99" << "chip 100; add dq" << "Low balance";
        // The figure is above the price of 100, yet a balance that is not a whole number is not
        // accepted as money to spend.
        QTest::newRow("balance with decimals") << "150.5" << "chip 100; add dq" << "Low balance";
        QTest::newRow("balance missing") << "" << "add dq" << "Low balance";
        // The leading 100 would cover the price of 5, so this fails if only the digits at the
        // front are read.
        QTest::newRow("balance with words") << "100 points" << "add dq" << "Low balance";
    }
    void buyChecks()
    {
        QFETCH(QString, balance);
        QFETCH(QString, script);
        QFETCH(QString, label);
        // Overwrites the balance given by the fixture, before the script and the purchase look at
        // it.
        StoredSettings::setString(QStringLiteral("balance"), balance);
        run(script);
        m_board->BuyTicket();
        // The old win is reset on every press, whether or not the request goes out.
        QCOMPARE(m_board->WinamountText()->text(), QStringLiteral("Win 0"));
        // A refused purchase must send nothing, and the button stays usable; once a request is
        // out, the button is locked until the purchase ends.
        QCOMPARE(m_net->count(kBuy), label.isEmpty() ? 1 : 0);
        QCOMPARE(m_board->BuyBtn()->interactable(), !label.isEmpty());
        if (label.isEmpty())
            return;
        // The board colours a refusal itself; the next price it shows is a figure again.
        QCOMPARE(m_board->ticketpriceText()->text(), label);
        QCOMPARE(m_board->ticketpriceText()->color(), StatusColor::refused());
        // A new stake replaces the refusal with a price, and the colour has to change back with
        // it.
        run(QStringLiteral("add sj"));
        QCOMPARE(m_board->ticketpriceText()->color(), StatusColor::figure());
    }

    void requestAndSale()
    {
        run(QStringLiteral("chip 10; add sq"));
        m_board->BuyTicket();
        m_board->BuyTicket(); // a second press while the first is in flight sends nothing
        QCOMPARE(m_net->requests.size(), 1);
        // Positions without a stake are sent as 0 as well, and the total comes last. The gameid is
        // the draw shown when the button was pressed.
        QCOMPARE(m_net->requests.first(),
                 QStringLiteral("https://server.test/cp/api/12cardapi.php?method=buyticket&player=agent%20one%26co"
                                "&gameid=1700000000&no1=0&no2=10&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0"
                                "&no11=0&no12=0&total=10"));
        // Stored before the answer arrives.
        QCOMPARE(StoredSettings::getInt(QStringLiteral("sq_chip_point")), 10);
        QCOMPARE(StoredSettings::getInt(QStringLiteral("total")), 10);
        // Read through a separate QSettings on the same file, so the key is checked in the
        // settings file's own format and not just through the StoredSettings getter.
        QCOMPARE(QSettings(StoredSettings::filePath(), QSettings::IniFormat).value(QStringLiteral("sq_chip_point")).toInt(), 10);

        run(QStringLiteral("add hk")); // staked while the answer is on its way: not on this ticket
        QVERIFY(m_net->respond(kBuy, kSold));
        QVERIFY(m_board->betsuccesstext()->shown());
        QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:T-1001"));
        // The figure from the answer goes on the screen and into the settings; the tests on
        // balance forms below cover what happens when it is not a plain number.
        QCOMPARE(m_board->balanceText()->text(), QStringLiteral("970"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("970"));
        QCOMPARE(m_board->betsuccess()->playCount(), 1);

        QCOMPARE(m_out->written.size(), 1);
        const TicketInputs doc = m_out->written.first();
        QCOMPARE(doc.ticketId, QStringLiteral("T-1001"));
        QCOMPARE(doc.agent, QStringLiteral("agent one&co"));
        QCOMPARE(doc.gameId, QStringLiteral("1700000000"));
        // The 5 put on hk while waiting must not appear: the document describes the ticket that
        // was sent, not the board as it is now.
        QCOMPARE(doc.total, 10);
        // The line break at the front comes from the entry count being 0; the betLines test covers
        // that rule.
        QCOMPARE(doc.betLines, QStringLiteral("\n QS  Pt : 10,"));
        QVERIFY(!doc.duplicate);
        QCOMPARE(m_out->titles.first(), QStringLiteral("Game : Vodev 12"));
        QCOMPARE(m_out->paths.first(), m_board->path());
        QCOMPARE(StoredSettings::getString(QStringLiteral("ticket_id")), QStringLiteral("T-1001"));
        QCOMPARE(m_out->prints, 1);
        QCOMPARE(m_out->finishPrints(), 1); // the print action ends

        // The board stays as it is for a second after the sale, then clears itself.
        frames(0.9);
        // At 0.9 s the delay has not run out, so the button is still locked and even the late
        // stake on hk is still there; the next 0.2 s pass the one-second mark.
        QVERIFY(!m_board->BuyBtn()->interactable());
        checkStakes(QStringLiteral("sq=10 hk=10"));
        frames(0.2);
        QVERIFY(m_board->BuyBtn()->interactable());
        QVERIFY(!m_board->betsuccesstext()->shown());
        checkStakes(QString());
        QVERIFY(m_board->printNotice()->text().isEmpty());
    }

    void unsold_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the transfer fails
        QTest::addColumn<QString>("label");
        QTest::newRow("refused") << QByteArray(R"({"message":"draw closed"})") << "Failed";
        QTest::newRow("no message") << QByteArray(R"({"ticketid":"T-9"})") << "Failed";
        // Valid JSON, but not an object: the word alone must not be taken for a sale.
        QTest::newRow("success as a bare string") << QByteArray(R"("success")") << "Failed";
        // Cut off after the word success, so a search in the raw text would wrongly report a sale
        // here.
        QTest::newRow("broken JSON") << QByteArray(R"({"message":"success","ticketid":)") << "Failed";
        QTest::newRow("HTML error page") << QByteArray("<html>502</html>") << "Failed";
        // With no answer from the server the label goes on showing the price, 5 + 10, instead of a
        // refusal.
        QTest::newRow("transfer failure") << QByteArray() << "$ 15";
    }
    void unsold()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, label);
        // One click on sj and two on dk at chip 5 give the stakes 5 and 10 checked below.
        run(QStringLiteral("add sj; add dk; add dk"));
        if (body.isEmpty())
            m_net->fail(kBuy);
        else
            m_net->answer(kBuy, body);
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        m_board->BuyTicket();
        QCOMPARE(ended.size(), 0);
        QCOMPARE(m_net->deliverAll(), 1);
        // An unsold ticket ends the purchase as soon as the answer is handled, without the
        // one-second wait that follows a sale.
        QCOMPARE(ended.size(), 1);
        QVERIFY(m_board->BuyBtn()->interactable());
        QCOMPARE(m_board->ticketpriceText()->text(), label);
        QCOMPARE(m_board->ticketpriceText()->color(), label == u"Failed" ? StatusColor::refused() : StatusColor::figure());
        QVERIFY(!m_board->betsuccesstext()->shown());
        checkStakes(QStringLiteral("sj=5 dk=10"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("1000"));
        // The stakes were stored when the request left, and a refusal does not take them back.
        QCOMPARE(StoredSettings::getInt(QStringLiteral("dk_chip_point")), 10);
        QVERIFY(m_out->written.isEmpty());
        // Well beyond the one-second delay, to prove that no clearing was scheduled and the agent
        // can try again with the same stakes.
        frames(2);
        checkStakes(QStringLiteral("sj=5 dk=10"));
    }

    void saleAnswerValues_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("balanceText");
        QTest::addColumn<QString>("stored");
        // The label shows the value as JSON, quotes included, while the stored balance is the bare
        // 150 that later balance checks can read.
        QTest::newRow("balance as a string") << QByteArray(R"({"message":"success","ticketid":"T-2","balance":"150"})") << "\"150\"" << "150";
        // With nothing to take over, the label goes empty, but the stored balance of 1000 has to
        // survive.
        QTest::newRow("balance missing") << QByteArray(R"({"message":"success","ticketid":"T-2"})") << "" << "1000";
        // An object can be shown as JSON text but is no balance, so the stored one is kept.
        QTest::newRow("balance an object") << QByteArray(R"({"message":"success","ticketid":"T-2","balance":{"a":1}})") << "{\"a\":1}" << "1000";
    }
    void saleAnswerValues()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, balanceText);
        QFETCH(QString, stored);
        sell(QStringLiteral("hq=5"), body);
        QCOMPARE(m_board->balanceText()->text(), balanceText);
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), stored);
        QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:T-2"));
    }

    void printFailureKeepsTheSale_data()
    {
        QTest::addColumn<bool>("writeOk");
        QTest::addColumn<bool>("printOk");
        // The two rows break the printing at different points: here no print starts at all, in the
        // next one it starts and then fails.
        QTest::newRow("document not written") << false << true;
        QTest::newRow("print action failed") << true << false;
    }
    void printFailureKeepsTheSale()
    {
        QFETCH(bool, writeOk);
        QFETCH(bool, printOk);
        m_out->writeOk = writeOk;
        m_out->printOk = printOk;
        sell(QStringLiteral("ck=10"));
        // A print is started only for a document that was written.
        QCOMPARE(m_out->prints, writeOk ? 1 : 0);
        QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:T-1001"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("970"));
        // The notice names the ticket, so the agent knows which one to print again; the sale
        // itself stands and the board is cleared as usual.
        QVERIFY(m_board->printNotice()->text().contains(QStringLiteral("T-1001")));
        checkStakes(QString());

        // The agent reprints it once the printer is back.
        m_out->writeOk = m_out->printOk = true;
        m_board->RePrint();
        // The reprint adds one to what the sale did: 1 + 1 where its print had started, 0 + 1
        // where the document was never written.
        QCOMPARE(m_out->prints, writeOk ? 2 : 1);
        QVERIFY(m_out->written.last().duplicate);
        QCOMPARE(m_out->finishPrints(), 1);
        // The warning goes away only after a print has finished well.
        QVERIFY(m_board->printNotice()->text().isEmpty());
    }

    void noDocumentWithoutPrinting_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("on");
        // Printing can be missing for two reasons, the agent's switch or the lack of a print
        // action, and each must be enough by itself.
        QTest::newRow("printing off") << true << false;
        QTest::newRow("no print action") << false << true;
    }
    void noDocumentWithoutPrinting()
    {
        QFETCH(bool, available);
        QFETCH(bool, on);
        m_out->printAvailable = available;
        m_board->Toggelprint(on);
        sell(QStringLiteral("sk=5"));
        QVERIFY(m_out->written.isEmpty());
        QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:T-1001"));
        checkStakes(QString());
        // A stored sale exists at this point, so it is the printing setting that stops the reprint
        // and not an empty history.
        m_board->RePrint();
        QVERIFY(m_out->written.isEmpty());
    }

    void repeat()
    {
        // Nothing has been sold yet, so there is nothing to bring back. Repeat writes the bare
        // number, without the "$ " that other price updates use.
        m_board->Repeate();
        checkStakes(QString());
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("0"));

        sell(QStringLiteral("sj=10 hk=20"));
        // Puts 5 on a card outside the sold ticket, to show that a repeat replaces the stakes on
        // the board and does not add to them.
        run(QStringLiteral("add dq"));
        m_board->Repeate();
        checkStakes(QStringLiteral("sj=10 hk=20"));
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("30"));

        m_net->answer(kBuy, R"({"message":"success","ticketid":"T-1002","balance":940})", false);
        m_board->BuyTicket();
        // The stakes brought back must be real ones that can be sold again: sj travels as no1 and
        // hk as no12.
        QVERIFY(m_net->requests.last().contains(QStringLiteral("&no1=10&")));
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("&no12=20&total=30")));
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(m_out->written.size(), 2);
        QCOMPARE(m_out->written.last().betLines.count(QStringLiteral("Pt :")), 2);
        QCOMPARE(m_out->finishPrints(), 1);
        QCoreApplication::processEvents();
        // Lets the second sale end and the board clear, so that the next repeat starts from an
        // empty board.
        frames(1.1);

        // Another game's board sold since and wrote the shared "total": the price shown and
        // the total sent are still the sum of the stakes brought back.
        StoredSettings::setInt(QStringLiteral("total"), 777);
        m_board->Repeate();
        checkStakes(QStringLiteral("sj=10 hk=20"));
        QCOMPARE(m_board->total(), 30);
        QCOMPARE(m_board->ticketpriceText()->text(), QStringLiteral("30"));
        m_board->BuyTicket();
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("&no12=20&total=30")));
    }

    void betLines_data()
    {
        QTest::addColumn<int>("countBefore");
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("countAfter");
        // An entry starts a new line when the count before it is a multiple of 3. From 0, sj gets
        // no break, sk and dq follow at 1 and 2, and hk at 3 goes to the second line, leaving the
        // count at 4.
        QTest::newRow("three to a line") << 0 << "sj=10 sk=5 dq=20 hk=50"
                                         << " JS  Pt : 10,  KS  Pt : 5,  QD  Pt : 20,\n KH  Pt : 50," << 4;
        // At 3 any other card would start a new line; sj does not.
        QTest::newRow("jack of spades never breaks") << 3 << "sj=10" << " JS  Pt : 10," << 4;
        QTest::newRow("first other entry breaks at 0") << 0 << "sq=10" << "\n QS  Pt : 10," << 1;
        // Starting at 4, sq and sk stay on the line; the count is 6 when dj comes, so dj starts a
        // new one.
        QTest::newRow("count carried on") << 4 << "sq=5 sk=5 dj=5" << "  QS  Pt : 5,  KS  Pt : 5,\n JD  Pt : 5," << 7;
    }
    void betLines()
    {
        QFETCH(int, countBefore);
        QFETCH(QString, stakes);
        QFETCH(QString, lines);
        QFETCH(int, countAfter);
        // A stake on one position makes one entry, so each call in the loop raises the count by
        // exactly 1 and brings the board to the starting count of the row.
        QVector<int> filler(12, 0);
        filler[1] = 1;
        for (int i = 0; i < countBefore; ++i)
            m_board->betLines(m_board->table(), filler, true);
        QCOMPARE(m_board->count(), countBefore);
        QVector<int> v;
        // The values must be in the order of kPositions, as betLines tells the positions apart by
        // index.
        const auto m = parseStakes(stakes);
        for (const char *p : kPositions)
            v.append(m.value(QLatin1String(p)));
        QCOMPARE(m_board->betLines(m_board->table(), v, true), lines);
        QCOMPARE(m_board->count(), countAfter);
    }

    void countCarriesToTheNextDocument()
    {
        // Four entries leave the count at 4. The second document therefore begins with sq at 4 and
        // ck at 5, has no break before its first entry, and ends at 6.
        sell(QStringLiteral("sj=10 sk=5 dq=20 hk=50"));
        sell(QStringLiteral("sq=5 ck=5"));
        QCOMPARE(m_out->written.size(), 2);
        QCOMPARE(m_out->written[1].betLines, QStringLiteral("  QS  Pt : 5,  KC  Pt : 5,"));
        QCOMPARE(m_board->count(), 6);
    }

    void reprintCopiesTheTicketSold()
    {
        sell(QStringLiteral("sj=10 hk=20"));
        // Later: another draw, other stakes, another board's purchase writes the shared keys.
        m_gameid->setText(QStringLiteral("1700000060"));
        // Leaves stakes on the board that differ from the sold ones, so a reprint built from the
        // board would show.
        run(QStringLiteral("add dq"));
        // These keys are shared between boards, so a reprint that relied on them would carry total
        // 777 and ticket OTHER.
        StoredSettings::setInt(QStringLiteral("total"), 777);
        StoredSettings::setString(QStringLiteral("ticket_id"), QStringLiteral("OTHER"));
        m_board->RePrint();
        QCOMPARE(m_out->prints, 2);
        const TicketInputs first = m_out->written[0], dup = m_out->written[1];
        QVERIFY(dup.duplicate);
        QCOMPARE(dup.ticketId, first.ticketId);
        QCOMPARE(dup.gameId, QStringLiteral("1700000000"));
        QCOMPARE(dup.total, 30);
        // Spacing is evened out because breaks follow the running count. The sale printed sj and
        // hk at 0 and 1 on one line; going on from 2, hk would come at 3 and start a new line.
        QCOMPARE(dup.betLines.simplified(), first.betLines.simplified());
        QCOMPARE(m_out->titles[1], QStringLiteral("Game : Vodev 12"));
        QCOMPARE(m_board->ticketIdNew(), QStringLiteral("T-1001"));
        checkStakes(QStringLiteral("dq=5")); // the board is left as it is
    }

    void reprintWaitsForTheRunningPrint()
    {
        // The steps are spelled out here because sell would finish the print, and this test needs
        // it to be still running.
        run(QStringLiteral("add cj"));
        m_net->answer(kBuy, kSold, false);
        m_board->BuyTicket();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(m_out->prints, 1);
        QVERIFY(!m_board->RePrintBtn()->interactable());
        // Called directly, past the locked button: the board itself has to ignore it, so no second
        // document is written.
        m_board->RePrint();
        QCOMPARE(m_out->written.size(), 1);
        // Twice the usual delay passes with no effect, since the second after a sale is counted
        // from the end of its print.
        frames(2);
        QVERIFY(!m_board->BuyBtn()->interactable()); // the sale ends only after its print
        QCOMPARE(m_out->finishPrints(), 1);
        QVERIFY(m_board->RePrintBtn()->interactable());
        frames(1.1);
        QVERIFY(m_board->BuyBtn()->interactable());
    }

    // A stored sale is read back whole or not at all: a corrupt stakes list is refused even
    // when the total beside it reads well, and a repeat then brings back nothing.
    void storedSaleReadBackWhole_data()
    {
        QTest::addColumn<QString>("stakes");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole") << "10,0,0,0,0,0,0,0,0,0,0,20" << "30" << true;
        QTest::newRow("corrupt stake, good total") << "10,x,0,0,0,0,0,0,0,0,0,20" << "30" << false;
        // Eleven values that still add up to 30, so only the number of entries gives it away.
        QTest::newRow("a stake short") << "10,0,0,0,0,0,0,0,0,0,20" << "30" << false;
        QTest::newRow("empty stakes") << "" << "30" << false;
        // 40 less 10 is the stored total of 30, so a check of the sum alone would let this pass.
        QTest::newRow("a negative stake") << "40,0,0,0,0,0,0,0,0,0,0,-10" << "30" << false;
        // Each stake fits in 32 bits, but their sum of 4000000000 does not.
        QTest::newRow("out of range") << "2000000000,2000000000,0,0,0,0,0,0,0,0,0,0" << "4000000000" << false;
        QTest::newRow("total not the sum") << "10,0,0,0,0,0,0,0,0,0,0,20" << "31" << false;
        // The total ends in the letter o, so a reader that stops at the first bad character would
        // take it as 3.
        QTest::newRow("good stakes, corrupt total") << "10,0,0,0,0,0,0,0,0,0,0,20" << "3o" << false;
    }
    void storedSaleReadBackWhole()
    {
        QFETCH(QString, stakes);
        QFETCH(QString, total);
        QFETCH(bool, valid);
        // A complete, valid sale is stored first and then just the two keys under test are
        // overwritten, so a refusal can only come from them.
        SoldTicket sold;
        sold.game = QStringLiteral("12card");
        sold.agent = QStringLiteral("agent one&co");
        sold.ticketId = QStringLiteral("T-9");
        sold.gameId = QStringLiteral("1700000000");
        sold.stakes = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20};
        sold.total = 30;
        sold.store();
        StoredSettings::setString(QStringLiteral("sold_12card_stakes"), stakes);
        StoredSettings::setString(QStringLiteral("sold_12card_total"), total);
        const SoldTicket back = SoldTicket::load(Card12Game::definition(), sold.agent);
        QCOMPARE(back.valid(), valid);
        if (valid)
            QCOMPARE(back.stakes, sold.stakes);
        // A stake to be removed: after a refused record the repeat must leave an empty board, not
        // the old stake.
        run(QStringLiteral("add ck"));
        m_board->Repeate();
        checkStakes(valid ? QStringLiteral("sj=10 hk=20") : QString());
        // Reprinting depends on the same record, so a corrupt one gives no document either.
        m_board->RePrint();
        QCOMPARE(m_out->written.size(), valid ? 1 : 0);
    }

    void reprintWithNothingSold()
    {
        m_board->RePrint();
        QVERIFY(m_out->written.isEmpty());
    }

    // A purchase whose answer is lost: the board asks the ticket list on the settle schedule,
    // then the balance, and settles it from them. The ticket sent: 10 on sq for draw
    // 1700000000. `lists` answers the list reads in turn (the last one again after those; an
    // empty one fails); only a read sent once the settle time has passed may say "not sold".
    void lostAnswerFoundOut_data()
    {
        QTest::addColumn<bool>("soldBefore"); // the same ticket, answered, earlier in the draw (T-1001)
        QTest::addColumn<QList<QByteArray>>("lists");
        QTest::addColumn<QByteArray>("balance"); // empty: the balance request fails
        QTest::addColumn<QString>("soldId");  // empty: not found as sold
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("reads");       // lists read in all
        const QByteArray balance = R"({"message":"success","balance":"990"})";
        const QString sold = QStringLiteral("Sold: the server has ticket %1.");
        const QString notSold = QStringLiteral("Not sold: the server has no such ticket. You can buy again.");
        const QString unknown = QStringLiteral("Sale outcome unknown. Check History before you sell this ticket again.");
        using L = QList<QByteArray>;
        // These two differ: none is a readable list without tickets, while failed is an empty
        // body, which the test turns into a failed transfer.
        const QByteArray none = list({}), failed;
        QTest::newRow("sold") << false << L{list({ticket("T-7")})} << balance << "T-7" << sold.arg("T-7") << 1;
        QTest::newRow("sold, numbers as JSON numbers") << false << L{list({ticket("T-7", 1700000000, 10, 10, true)})} << balance << "T-7" << sold.arg("T-7") << 1;
        // T-9 has other stakes and T-3 belongs to another draw, so T-7 is the only match.
        QTest::newRow("sold, among others") << false << L{list({ticket("T-9", 1700000000, 5, 5), ticket("T-7"), ticket("T-3", 1699999700)})} << balance << "T-7" << sold.arg("T-7") << 1;
        QTest::newRow("sold, the balance not read") << false << L{list({ticket("T-7")})} << QByteArray() << "T-7" << sold.arg("T-7") << 1;
        // Both tickets match the one sent, but T-1001 was already answered before this purchase,
        // which leaves T-1002 as the new one.
        QTest::newRow("sold again in the same draw") << true << L{list({ticket("T-1002"), ticket("T-1001")})} << balance << "T-1002" << sold.arg("T-1002") << 1;
        // The server committed a moment after the answer was lost.
        QTest::newRow("sold, listed from the third read") << false << L{none, none, list({ticket("T-7")})} << balance << "T-7" << sold.arg("T-7") << 3;
        QTest::newRow("sold, listed only at the last read") << false << L{none, none, none, none, list({ticket("T-7")})} << balance << "T-7" << sold.arg("T-7") << 5;
        QTest::newRow("sold, after a list that failed") << false << L{failed, list({ticket("T-7")})} << balance << "T-7" << sold.arg("T-7") << 2;
        QTest::newRow("not sold: no tickets") << false << L{none} << balance << "" << notSold << 5;
        QTest::newRow("not sold: other stakes") << false << L{list({ticket("T-7", 1700000000, 5, 5)})} << balance << "" << notSold << 5;
        // The 10 on sq agrees, but another 5 on no3 brings the total to 15, so comparing single
        // stakes is not enough.
        QTest::newRow("not sold: a stake more") << false << L{list({ticket("T-7", 1700000000, 10, 15)})} << balance << "" << notSold << 5;
        QTest::newRow("not sold: another draw") << false << L{list({ticket("T-7", 1699999700)})} << balance << "" << notSold << 5;
        QTest::newRow("not sold: only the one sold before") << true << L{list({ticket("T-1001")})} << balance << "" << notSold << 5;
        // One failed read does no harm as long as the last one can be read.
        QTest::newRow("not sold: the first list failed") << false << L{failed, none} << balance << "" << notSold << 5;
        // Nothing tells which of the two is this sale, so the board must not pick one. More reads
        // would not help, hence the single read.
        QTest::newRow("unknown: two such tickets") << false << L{list({ticket("T-7"), ticket("T-8")})} << balance << "" << unknown << 1;
        QTest::newRow("unknown: such a ticket without an id") << false << L{list({ticket("")})} << balance << "" << unknown << 1;
        // Without a list the server is not asked for the balance either.
        QTest::newRow("unknown: the list fails") << false << L{failed} << QByteArray() << "" << unknown << 5;
        QTest::newRow("unknown: the list refused") << false << L{R"({"message":"unknown agent"})"} << QByteArray() << "" << unknown << 5;
        QTest::newRow("unknown: broken JSON") << false << L{R"({"tickets":[)"} << QByteArray() << "" << unknown << 5;
        // Four empty lists prove nothing by themselves, because the server may commit late;
        // without a readable last list the outcome stays open.
        QTest::newRow("unknown: the last list fails") << false << L{none, none, none, none, failed} << QByteArray() << "" << unknown << 5;
    }
    void lostAnswerFoundOut()
    {
        QFETCH(bool, soldBefore);
        QFETCH(QList<QByteArray>, lists);
        QFETCH(QByteArray, balance);
        QFETCH(QString, soldId);
        QFETCH(QString, notice);
        QFETCH(int, reads);
        // This sale has ended before the spy below exists, so it does not count there. It stores
        // T-1001 and a balance of 970.
        if (soldBefore)
            sell(QStringLiteral("sq=10"));
        const int printsBefore = m_out->prints;
        run(QStringLiteral("chip 10; add sq"));
        QSignalSpy ended(m_board, &StakeBoard::purchaseEnded);
        QStringList notices;
        // Keeps each text the notice passes through, so the test can check that "Not sold" was not
        // shown too early.
        connect(m_board->saleNotice(), &TextLabel::textChanged, this, [&] { notices.append(m_board->saleNotice()->text()); });
        m_board->BuyTicket();
        const double sentAt = FrameClock::instance()->seconds();
        frames(0.5); // the answer is lost a moment after the request left
        // Delivery::Unknown says that the request may have reached the server. The board must then
        // ask before it offers the sale again, or the same ticket could be sold twice.
        QVERIFY(m_net->respondFailure(kBuy, QStringLiteral("connection closed without an answer"),
                                      HttpResult::Delivery::Unknown));
        QCOMPARE(m_board->saleNotice()->text(), QStringLiteral("No answer to the sale. Asking the server..."));
        QCOMPARE(m_board->saleNotice()->color(), StatusColor::pending());
        // The first list is asked for at once, in the same step that reports the lost answer.
        QCOMPARE(m_net->requests.last(),
                 QStringLiteral("https://server.test/cp/api/12cardapi.php?method=getusertickets&dealer=agent%20one%26co"));

        // Every list asked is answered in turn; frames run until the board has settled it.
        QList<double> askedAt; // seconds after the purchase left
        // The outcome is known once the latest notice is neither of the two waiting texts.
        const auto settled = [&] { return !notices.isEmpty() && !notices.last().startsWith(QStringLiteral("Still checking"))
                                          && !notices.last().startsWith(QStringLiteral("No answer")); };
        // Turns that answer a request skip the frame advance, so time stands still for them; the
        // limit of 400 turns allows at most 40 s and stops a board that never settles.
        for (int i = 0; i < 400 && !settled(); ++i) {
            // More list requests sent than noted means that one is waiting, so its time is noted
            // and it is answered.
            if (m_net->count(QStringLiteral("getusertickets")) > askedAt.size()) {
                askedAt.append(FrameClock::instance()->seconds() - sentAt);
                // Past the end of the row's lists the last one is repeated, so a single entry can
                // serve all five reads.
                const QByteArray answer = lists.value(askedAt.size() - 1, lists.last());
                QVERIFY(answer.isEmpty() ? m_net->respondFailure(QStringLiteral("getusertickets"))
                                         : m_net->respond(QStringLiteral("getusertickets"), answer));
                continue;
            }
            // The call returns false while no balance request is waiting, and the turn then goes
            // on to the next frame.
            if (balance.isEmpty() ? m_net->respondFailure(QStringLiteral("getbalance"))
                                  : m_net->respond(QStringLiteral("getbalance"), balance))
                continue;
            // Not offered again while the server is asked; amber while it is not settled.
            QVERIFY(!m_board->BuyBtn()->interactable());
            QCOMPARE(m_board->saleNotice()->color(), StatusColor::pending());
            FrameClock::instance()->advance(0.1);
        }
        QVERIFY(settled());
        QCOMPARE(askedAt.size(), reads);
        QCOMPARE(m_net->count(kBuy), soldBefore ? 2 : 1); // never sent again
        QCOMPARE(m_net->pendingCount(), 0);
        QCOMPARE(m_board->saleNotice()->text(), notice);
        // "Not sold" is said once, at the end, of a list asked once the settle time had passed.
        QCOMPARE(notices.count(QStringLiteral("Not sold: the server has no such ticket. You can buy again.")),
                 notice.startsWith(QStringLiteral("Not sold")) ? 1 : 0);
        // The small tolerance allows for rounding in a time added up from steps of 0.1.
        if (notice.startsWith(QStringLiteral("Not sold")))
            QVERIFY2(askedAt.last() >= StaticStrings::settleSeconds - 1e-6, qPrintable(QString::number(askedAt.last())));
        QCOMPARE(m_board->saleNotice()->color(), soldId.isEmpty() ? StatusColor::refused() : StatusColor::done());
        const QStringList balanceAsked = m_net->requests.filter(QStringLiteral("getbalance"));
        // The balance is asked once, except where the outcome is unknown after several reads, that
        // is when no usable list came. An unclear match, known after one read, still asks for it.
        QCOMPARE(balanceAsked.size(), notice.startsWith(QStringLiteral("Sale outcome unknown")) && reads > 1 ? 0 : 1);
        if (!balanceAsked.isEmpty())
            QCOMPARE(balanceAsked.first(), QStringLiteral("https://server.test/cp/api/12cardapi.php?method=getbalance&uname=agent%20one%26co"));
        const bool balanceRead = !balance.isEmpty() && !balanceAsked.isEmpty();
        // 990 if the balance was read; otherwise the earlier figure stays, 970 after a previous
        // sale or 1000 from the fixture.
        const QString storedBalance = balanceRead ? QStringLiteral("990") : soldBefore ? QStringLiteral("970") : QStringLiteral("1000");
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), storedBalance);
        if (soldId.isEmpty()) {
            QCOMPARE(ended.size(), 1);
            QVERIFY(m_board->BuyBtn()->interactable());
            QVERIFY(!m_board->betsuccesstext()->shown());
            checkStakes(QStringLiteral("sq=10"));
            QCOMPARE(m_out->prints, printsBefore);
            // An unsold purchase must not replace the stored sale, so a repeat or reprint still
            // refers to the earlier ticket, if there was one.
            QCOMPARE(SoldTicket::load(Card12Game::definition(), QStringLiteral("agent one&co")).ticketId,
                     soldBefore ? QStringLiteral("T-1001") : QString());
            return;
        }
        // As after an answer: shown, stored, printed, and the board cleared a second later.
        QVERIFY(m_board->betsuccesstext()->shown());
        QCOMPARE(m_board->TicketIDText()->text(), QStringLiteral("Ticket ID:") + soldId);
        // The balance came as a JSON string, so the label shows it with quotes; if it could not be
        // read, the label is empty.
        QCOMPARE(m_board->balanceText()->text(), balance.isEmpty() ? QString() : QStringLiteral("\"990\""));
        const SoldTicket t = SoldTicket::load(Card12Game::definition(), QStringLiteral("agent one&co"));
        QCOMPARE(t.ticketId, soldId);
        QCOMPARE(t.gameId, QStringLiteral("1700000000"));
        // Index 1 is sq: the record holds the stakes that were sent, in the order of no1 to no12.
        QCOMPARE(t.stakes, QVector<int>({0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(m_out->prints, printsBefore + 1);
        QCOMPARE(m_out->written.last().ticketId, soldId);
        QCOMPARE(m_out->written.last().total, 10);
        QCOMPARE(m_out->finishPrints(), 1);
        // The print has just ended, so the one-second delay starts here and the button is still
        // locked.
        QVERIFY(!m_board->BuyBtn()->interactable());
        frames(1.1);
        QCOMPARE(ended.size(), 1);
        QVERIFY(m_board->BuyBtn()->interactable());
        checkStakes(QString());
        // The next press starts clean.
        run(QStringLiteral("add sj"));
        m_board->BuyTicket();
        QVERIFY(m_board->saleNotice()->text().isEmpty());
    }

    // Positions past those a board sends (the Number game's no11 and no12) must hold nothing.
    void saleCheckReadsEveryPosition_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("sold");
        QTest::newRow("extras at 0") << "0" << true;
        QTest::newRow("an extra staked") << "5" << false;
    }
    void saleCheckReadsEveryPosition()
    {
        QFETCH(QString, extra);
        QFETCH(bool, sold);
        // Ten stakes only, with 20 on the third, as this game's board sends no no11 or no12.
        const SentTicket sent = SentTicket::of(QStringLiteral("number"), QStringLiteral("1700000000"), {0, 0, 20, 0, 0, 0, 0, 0, 0, 0}, 20);
        // The first ten positions and the total agree in both rows, so no11 alone decides whether
        // the ticket counts as the one sent.
        QJsonObject t{{"id", "N-1"}, {"game_id", "1700000000"}, {"total", "20"}, {"no11", extra}, {"no12", "0"}};
        for (int i = 1; i <= 10; ++i)
            t.insert(QStringLiteral("no%1").arg(i), i == 3 ? QStringLiteral("20") : QStringLiteral("0"));
        const SaleCheck::Finding f = SaleCheck::read(Answer::fromObject({{"tickets", QJsonArray{t}}}), sent, {});
        QCOMPARE(f.found, sold ? SaleCheck::Found::Sold : SaleCheck::Found::NotSold);
        QCOMPARE(f.ticketId, sold ? QStringLiteral("N-1") : QString());
    }

    void answerAfterTheSceneEnds()
    {
        run(QStringLiteral("add sj"));
        m_board->BuyTicket();
        // Ends the scene while the request is still open. The answer then finds no taker, so
        // respond returns false and no document is written.
        m_scene->end();
        QVERIFY(!m_net->respond(kBuy, kSold)); // dropped with the scene
        QVERIFY(m_out->written.isEmpty());
    }
};

// Runs on a QCoreApplication without a window system, which is enough as the board is read through
// its objects and nothing is drawn.
QTEST_GUILESS_MAIN(TestBoard)
#include "test_board.moc"
