// The 16-card screen's draw cycle against canned answers, replayed frame by frame: the
// countdown read to the draw in fractions, the rank and suit wheel with the aces, one draw
// moment per draw, and the paced balance refresh.
#include "DrawTest.h"
#include "scenes/card16/Card16ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card16/init16card.h"
#include "scenes/card16/Card16HistoryController.h"
#include "wheel/PickerWheel.h"
#include "games/Card16Game.h"

#include <QtTest>
#include <cmath>

namespace {
const qint64 kDrawId = 4102444800;
const QString kBalance = QStringLiteral("method=getbalance");
const QString kDetails = QStringLiteral("method=gameid");

QByteArray details(const QString &timeleft, qint64 gameid = kDrawId)
{
    return QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":%2,"result":5,"ratio":1,"won":0})")
        .arg(gameid).arg(timeleft).toUtf8();
}
QByteArray details(double timeleft, qint64 gameid = kDrawId) { return details(QString::number(timeleft), gameid); }

QByteArray results(int code, int multiplier = 1)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 8; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? code : 16 - k);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:%1").arg(k, 2, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("x%1").arg(k), k == 1 ? multiplier : 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const QByteArray kBalanceAnswer = R"({"message":"success","balance":"700"})";

} // namespace

class TestCard16 : public DrawTest
{
    Q_OBJECT

    init16card *screen() const { return SceneManager::instance()->scene()->find<init16card>(); }
    PickerWheel *wheel() const { return SceneManager::instance()->scene()->find<PickerWheel>(); }
    // Opens the 16-card scene; the opening details answer (if given) arrives at once.
    init16card *open(const QByteArray &openingDetails = QByteArray())
    {
        if (!openingDetails.isEmpty()) {
            m_net->answer(kDetails, openingDetails, false);
            m_net->answer(kDetails, openingDetails, false);
        }
        SceneManager::instance()->load(QStringLiteral("16Card"));
        m_net->deliverAll();
        return screen();
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    void init() { setUp(QStringLiteral("agent")); }
    void cleanup() { tearDown(); }

    void opening()
    {
        init16card *s = open();
        QCOMPARE(s->spinduration, 1);
        QVERIFY(s->LoadingWindoww->shown());
        QStringList drawRequests;
        for (const QString &r : m_net->requests)
            if (r.contains(kDetails) || r.contains("method=getresult") || r.contains(kBalance))
                drawRequests << r.mid(StaticStrings::baseURL.size());
        QCOMPARE(drawRequests, QStringList({"16cardapi.php?method=gameid&uname=agent", "16cardapi.php?method=getresult",
                                            "16cardapi.php?method=getbalance&uname=agent",
                                            "16cardapi.php?method=gameid&uname=agent"}));
        QCOMPARE(s->s.size(), 16);
        QCOMPARE(s->s[12]->picture(), u"s13");
    }

    // "timeleft" is read as a decimal, without the ten seconds the other screens take off.
    void countdownFromDecimalTimeleft_data()
    {
        QTest::addColumn<QString>("timeleft");
        QTest::addColumn<double>("countdown");
        QTest::addColumn<QString>("timer");
        QTest::newRow("40") << "40" << 40.0 << "00:39";
        QTest::newRow("89.75") << "89.75" << 89.75 << "01:29";
        QTest::newRow("digits \"61.5\"") << "\"61.5\"" << 61.5 << "01:01";
    }
    void countdownFromDecimalTimeleft()
    {
        QFETCH(QString, timeleft);
        init16card *s = open(details(timeleft));
        QVERIFY(s->timercheck);
        QTEST(s->cntdnw, "countdown");
        QCOMPARE(s->g_id16(), QString::number(kDrawId));
        FrameClock::instance()->advance(0.5);
        QTEST(s->timer->text(), "timer");
    }

    // The wheel gets the rank on ring 1 and the suit number on ring 2 (hearts is 5); the stop
    // shows the card's name, asks for the details again and hides the loading overlay.
    void wheelWithAces_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("suitPiece"); // position of the suit on ring 2
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("stopText");
        QTest::newRow("QH") << 11 << 1 << 2 << 3 << "s11" << "QH\n1X";
        QTest::newRow("AS") << 13 << 2 << 4 << 0 << "s13" << "AS\n2X";
        QTest::newRow("AH") << 16 << 1 << 4 << 3 << "s16" << "AH\n1X";
        QTest::newRow("KD") << 6 << 3 << 3 << 1 << "s6" << "KD\n3X";
        QTest::newRow("code 0") << 0 << 1 << 1 << 0 << "" << "\n1X";
    }
    void wheelWithAces()
    {
        QFETCH(int, code);
        QFETCH(int, multiplier);
        QFETCH(int, suitPiece);
        QFETCH(QString, picture);
        init16card *s = open(details(120));
        QVERIFY(m_net->respond("method=getresult", results(code, multiplier)));
        PickerWheel *w = wheel();
        QVERIFY(w->IsSpinning());
        QTEST(w->landedPiece()->Amount, "rank");
        if (!picture.isEmpty())
            QCOMPARE(s->r[0]->picture(), picture);
        QCOMPARE(s->x[0]->text(), multiplier == 1 ? QString() : QString::number(multiplier) + " X");
        // While it turns the text flickers through the names of codes 1 to 14.
        QSet<QString> flicker;
        const QStringList allowed = Card16Game::definition().deck.names(1, 14);
        const int asked = m_net->count(kDetails);
        for (int f = 0; f < 50; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            if (w->IsSpinning())
                flicker.insert(s->resultText()->text());
        }
        for (const QString &t : flicker)
            QVERIFY2(allowed.contains(t), qPrintable(t));
        QVERIFY(flicker.size() > 1);
        run(0.5);
        QVERIFY(!w->IsSpinning());
        QTEST(s->resultText()->text(), "stopText");
        const double end2 = std::fmod(std::fmod(w->ring2()->angle(), 360.0) + 360.0, 360.0);
        QCOMPARE(end2, std::fmod(360.0 - suitPiece * w->pieceAngle2, 360.0));
        QVERIFY(w->indicator->shown());
        QVERIFY(!s->LoadingWindoww->shown());
        QVERIFY(s->timercanvas->shown() && s->resultcanvas->shown());
        QCOMPARE(m_net->count(kDetails), asked + 1); // the stop asks for the details
        // The first stop after the lobby: one winnings request, named by the draw.
        QCOMPARE(m_net->count("method=lastwon"), 1);
        QVERIFY(m_net->requests.last().endsWith("16cardapi.php?method=lastwon&uname=agent&gid=" + QString::number(kDrawId)));
        QVERIFY(m_net->respond("method=lastwon", R"({"message":"success","won":140})"));
        QVERIFY(s->alertwaitwindow->shown());
        QCOMPARE(s->alertwontext->text(), u"You Won 140");
        QCOMPARE(s->boxwontext->text(), u"WON:140");
        run(1.05);
        QVERIFY(!s->alertwaitwindow->shown());
    }

    // A winnings request that fails in transfer is only logged: the overlay stays.
    void winningsTransferFailure()
    {
        init16card *s = open(details(120));
        QTest::ignoreMessage(QtInfoMsg, "last Won called");
        s->LastWin();
        QVERIFY(m_net->respondFailure("method=lastwon"));
        run(1.1);
        QVERIFY(s->LoadingWindoww->shown());
        QVERIFY(!s->alertwaitwindow->shown());
    }

    // After a draw moment, details that still name its draw, or carry no readable countdown,
    // start no second draw moment; the screen asks again a second later.
    void oneDrawMomentPerDraw_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const qint64 next = kDrawId + 60;
        QTest::newRow("the same draw, 0.3 s left") << details(1.3);
        QTest::newRow("the same draw, 40 s left") << details(40);
        QTest::newRow("timeleft missing") << QStringLiteral(R"({"message":"success","gameid":%1})").arg(next).toUtf8();
        QTest::newRow("timeleft \"1e2\"") << details("\"1e2\"", next);
    }
    void oneDrawMomentPerDraw()
    {
        QFETCH(QByteArray, answer);
        init16card *s = open(details(2.0));
        auto *board = SceneManager::instance()->scene()->find<Card16ButtonController>();
        const int resultsAsked = m_net->count("method=getresult");
        run(1.1);
        QVERIFY(!s->timercheck); // the draw moment, at the draw
        const int detailsAsked = m_net->count(kDetails);
        QVERIFY(m_net->respond(kDetails, answer));
        board->SACardClick();
        run(0.9);
        QVERIFY(!s->timercheck);
        QCOMPARE(m_net->count("method=getresult"), resultsAsked + 1);
        QCOMPARE(board->total(), 5);
        QCOMPARE(s->g_id16(), QString::number(kDrawId));
        run(0.2);
        QCOMPARE(m_net->count(kDetails), detailsAsked + 1);
        QVERIFY(m_net->respond(kDetails, details(61.0, kDrawId + 60)));
        QCOMPARE(s->cntdnw, 61.0);
        QCOMPARE(s->g_id16(), QString::number(kDrawId + 60));
    }

    // The next draw named with under a second left (or none) is due: its own draw moment,
    // once, whether "timeleft" is a number or decimal digits.
    void dueDrawHasOneDrawMoment_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const qint64 next = kDrawId + 60;
        QTest::newRow("timeleft 0") << details(0, next);
        QTest::newRow("timeleft negative") << details(-2.5, next);
        QTest::newRow("timeleft 0.5") << details(0.5, next);
        QTest::newRow("timeleft \"0.5\"") << details("\"0.5\"", next);
    }
    void dueDrawHasOneDrawMoment()
    {
        QFETCH(QByteArray, answer);
        init16card *s = open(details(2.0));
        auto *board = SceneManager::instance()->scene()->find<Card16ButtonController>();
        run(1.1);
        QVERIFY(!s->timercheck); // the first draw's moment
        QVERIFY(m_net->respond(kDetails, answer));
        board->SACardClick();
        run(1.0);
        QCOMPARE(s->g_id16(), QString::number(kDrawId + 60));
        QVERIFY(!s->timercheck);
        QCOMPARE(board->total(), 0); // the next draw's moment cleared the board
        board->SACardClick();
        for (int i = 0; i < 3; ++i) {
            while (m_net->respond(kDetails, answer)) {
            }
            run(2.0);
        }
        QCOMPARE(board->total(), 5);
        QVERIFY(!s->timercheck);
    }

    // The continuous refresh: one request at a time, a pause after every answer; asking for
    // a refresh brings the next request forward instead of starting another chain, but no
    // sooner than a second after the last answer.
    void balanceRefreshIsPaced()
    {
        init16card *s = open(details(300));
        QCOMPARE(m_net->count(kBalance), 1);
        QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        QCOMPARE(s->balance->text(), u"Point: 700");
        QCOMPARE(m_net->count(kBalance), 1); // not at once
        for (int round = 0; round < 3; ++round) {
            run(1.9);
            QCOMPARE(m_net->count(kBalance), 1 + round);
            run(0.2);
            QCOMPARE(m_net->count(kBalance), 2 + round);
            QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        }
        // Three refreshes asked 0.3 s after an answer: one request, a second after it.
        const int before = m_net->count(kBalance);
        run(0.3);
        s->UpdateBalance();
        s->UpdateBalance();
        s->UpdateBalance();
        QCOMPARE(m_net->count(kBalance), before);
        run(0.6);
        QCOMPARE(m_net->count(kBalance), before);
        run(0.2);
        QCOMPARE(m_net->count(kBalance), before + 1);
        // Asked while that request is in flight: no second one, but the next comes a second
        // after its answer instead of two.
        s->UpdateBalance();
        s->UpdateBalance();
        QCOMPARE(m_net->count(kBalance), before + 1);
        QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        run(0.9);
        QCOMPARE(m_net->count(kBalance), before + 1);
        run(0.2);
        QCOMPARE(m_net->count(kBalance), before + 2);
        QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        run(1.5);
        QCOMPARE(m_net->count(kBalance), before + 2);
        // Asked after more than a second of the pause: at once.
        s->UpdateBalance();
        QCOMPARE(m_net->count(kBalance), before + 3);
        s->UpdateBalance();
        QCOMPARE(m_net->count(kBalance), before + 3);
    }

    // Over a minute of answers that come back at once, with a refresh asked three times a
    // second all the while: never two requests in flight, and every request at least a
    // second after the answer before it.
    void balanceRefreshOverAMinute()
    {
        init16card *s = open(details(300));
        int answered = 0;
        double now = 0, lastAnswer = -1, shortestGap = 1e9;
        for (int f = 0; f < 60 * 60; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            now += 1.0 / 60;
            if (f % 20 == 0)
                s->UpdateBalance();
            const int asked = m_net->count(kBalance);
            QVERIFY(asked - answered <= 1);
            if (asked - answered == 1) {
                if (lastAnswer >= 0)
                    shortestGap = std::min(shortestGap, now - lastAnswer);
                QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
                ++answered;
                lastAnswer = now;
            }
        }
        QVERIFY2(shortestGap >= 1.0 - 1e-6, qPrintable(QString::number(shortestGap)));
        // Brought forward by the refreshes asked: about one a second, never more.
        QVERIFY2(answered >= 50 && answered <= 61, qPrintable(QString::number(answered)));
    }

    // A failed or refused answer does not end the refresh: the next request follows the pause.
    void balanceRefreshResumesAfterAFailure_data()
    {
        QTest::addColumn<bool>("transferFails");
        QTest::newRow("transfer failure") << true;
        QTest::newRow("refusal") << false;
    }
    void balanceRefreshResumesAfterAFailure()
    {
        QFETCH(bool, transferFails);
        init16card *s = open(details(300));
        if (transferFails)
            QVERIFY(m_net->respondFailure(kBalance));
        else
            QVERIFY(m_net->respond(kBalance, R"({"message":"busy"})"));
        QCOMPARE(s->balance->text(), u"Point: 500");
        run(2.1);
        QCOMPARE(m_net->count(kBalance), 2);
        QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        QCOMPARE(StoredSettings::getString("balance"), u"700");
        QCOMPARE(s->balance->text(), u"Point: 700");
    }

    // The chain ends with its screen: nothing is asked once the scene has gone.
    void balanceRefreshEndsWithTheScreen()
    {
        open(details(300));
        QVERIFY(m_net->respond(kBalance, kBalanceAnswer));
        SceneManager::instance()->load(QStringLiteral("Menu"));
        const int asked = m_net->count(kBalance);
        run(5.0);
        QCOMPARE(m_net->count(kBalance), asked);
    }
};

QTEST_GUILESS_MAIN(TestCard16)
#include "test_card16.moc"
