// The 12-card screen's draw cycle, replayed frame by frame against canned answers.
#include "DrawTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"
#include "scenes/card12/init12card.h"
#include "wheel/PickerWheel.h"

#include <QtTest>

namespace {
const qint64 kDrawId = 4102444800; // 2100-01-01: past the 32-bit range

QByteArray details(double timeleft, qint64 gameid = kDrawId)
{
    return QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":%2,"result":5,"ratio":1,"won":0})")
        .arg(gameid).arg(timeleft).toUtf8();
}

// r1..r8 with captions and multipliers; codes and multipliers given, the rest defaulted.
QByteArray results(QList<int> codes, QList<int> multipliers = {})
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 8; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k <= codes.size() ? codes[k - 1] : 1);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:%1 PM").arg(k, 2, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("x%1").arg(k), k <= multipliers.size() ? multipliers[k - 1] : 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}

class TestDraw : public DrawTest
{
    Q_OBJECT

    init12card *screen() const
    {
        Scene *s = SceneManager::instance()->scene();
        return s ? s->find<init12card>() : nullptr;
    }
    PickerWheel *wheel() const { return SceneManager::instance()->scene()->find<PickerWheel>(); }
    // Opens the 12-card scene; the opening details answer (if given) arrives at once, the
    // other opening requests stay in flight unless the test answers them.
    init12card *open(const QByteArray &openingDetails = QByteArray())
    {
        if (!openingDetails.isEmpty()) {
            m_net->answer(QStringLiteral("method=gameid"), openingDetails, false); // GetDetails
            m_net->answer(QStringLiteral("method=gameid"), openingDetails, false); // GetLastResult
        }
        SceneManager::instance()->load(QStringLiteral("12Card"));
        m_net->deliverAll();
        return screen();
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    void init() { setUp(QStringLiteral("agent 7")); }
    void cleanup() { tearDown(); }

    void opening()
    {
        init12card *s = open();
        QCOMPARE(s->username->text(), u"agent 7");
        QCOMPARE(s->balance->text(), u"Point: 500");
        QCOMPARE(s->spinduration, 1);
        QVERIFY(s->LoadingWindoww->shown() && s->LOADINGcHECKTIME->shown());
        const QStringList expected = {
            "https://server.test/cp/api/12cardapi.php?method=gameid&uname=agent%207",
            "https://server.test/cp/api/12cardapi.php?method=getresult",
            "https://server.test/cp/api/12cardapi.php?method=getbalance&uname=agent%207",
            "https://server.test/cp/api/12cardapi.php?method=gameid&uname=agent%207"};
        // The draw screen's own requests, in order (the history of the scene asks too).
        QStringList drawRequests;
        for (const QString &r : m_net->requests)
            if (r.contains("method=gameid") || r.contains("method=getresult") || r.contains("method=getbalance"))
                drawRequests << r;
        QCOMPARE(drawRequests, expected);

        // The details answer starts the countdown and names the draw (64-bit id).
        QVERIFY(m_net->respond("method=gameid", details(75)));
        QVERIFY(s->timercheck);
        QCOMPARE(s->cntdnw, 65.0);
        QCOMPARE(s->gameid->text(), u"4102444800");
        const QString at = TimeText::drawTimeText(TimeText::localFromUnix(kDrawId));
        QCOMPARE(s->nextdraw->text(), "Next Draw:\n" + at);
        QVERIFY(at.endsWith("AM") || at.endsWith("PM"));
        QVERIFY(m_net->respond("method=getbalance", R"({"message":"success","balance":"1250"})"));
        QCOMPARE(s->balance->text(), u"Point: 1250");
        QCOMPARE(StoredSettings::getString("balance"), u"1250");
    }

    void timerText_data()
    {
        QTest::addColumn<double>("countdown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("drawMoment");
        QTest::addColumn<double>("frame");
        QTest::newRow("75.4") << 75.4 << "01:15" << false << 0.0;
        QTest::newRow("9.99") << 9.99 << "00:09" << false << 0.0;
        QTest::newRow("10 minutes") << 600.0 << "10:00" << false << 0.0;
        QTest::newRow("0.5 is the draw moment") << 0.5 << "00:00" << true << 0.0;
        QTest::newRow("a stalled frame past zero is the draw moment") << 2.0 << "00:00" << true << 3.0;
        QTest::newRow("started below zero: the draw is due, its draw moment") << -5.0 << "00:00" << true << 0.016;
    }
    void timerText()
    {
        QFETCH(double, countdown);
        QFETCH(QString, text);
        QFETCH(bool, drawMoment);
        QFETCH(double, frame);
        init12card *s = open(details(120));
        s->cntdnw = countdown;
        FrameClock::instance()->advance(frame);
        QCOMPARE(s->timer->text(), text);
        QCOMPARE(s->timercheck, !drawMoment);
        QCOMPARE(!s->timercanvas->shown(), drawMoment);
    }

    void marksReached_data()
    {
        QTest::addColumn<int>("timeleft");
        QTest::addColumn<int>("fewtimePlays");
        QTest::addColumn<bool>("drawMoment");
        QTest::newRow("41 reaches the 30-second mark") << 41 << 1 << false;
        QTest::newRow("40 starts at 30 and misses it") << 40 << 0 << false;
        QTest::newRow("10 is the draw moment at once") << 10 << 0 << true;
    }
    void marksReached()
    {
        QFETCH(int, timeleft);
        QFETCH(int, fewtimePlays);
        QFETCH(bool, drawMoment);
        init12card *s = open(details(timeleft));
        const int before = m_net->count("method=gameid");
        run(1.5);
        QCOMPARE(s->fewtime->playCount(), fewtimePlays);
        QCOMPARE(s->LastChanceWindow->shown(), fewtimePlays > 0);
        // The 30-second mark asks once for the whole second; the draw moment asks once.
        QCOMPARE(m_net->count("method=gameid") - before, fewtimePlays + (drawMoment ? 1 : 0));
        QCOMPARE(s->timercheck, !drawMoment);
    }

    // A "timeleft" too large for any countdown reads as not a number: the screen does what
    // it does with no "timeleft" at all (no countdown starts), instead of overflowing into
    // a garbled timer.
    void extremeTimeleft_data()
    {
        QTest::addColumn<double>("timeleft");
        QTest::newRow("1e12") << 1e12;
        QTest::newRow("-1e12") << -1e12;
        QTest::newRow("1e300") << 1e300;
    }
    void extremeTimeleft()
    {
        QFETCH(double, timeleft);
        auto watch = [this](init12card *s) {
            const int before = m_net->count("method=gameid");
            run(1.5);
            return QStringList{s->timer->text(), QString::number(s->cntdnw), QString::number(s->timercheck),
                               QString::number(m_net->count("method=gameid") - before)};
        };
        const QStringList asMissing = watch(open(QStringLiteral(R"({"message":"success","gameid":%1})").arg(kDrawId).toUtf8()));
        QCOMPARE(watch(open(details(timeleft))), asMissing);
    }

    // One long frame (the machine stalled) acts on every mark it jumped over, in order.
    void stalledFrameActsOnMarksPassed_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("stall");
        QTest::addColumn<int>("fewtimePlays");
        QTest::addColumn<int>("noBidPlays");
        QTest::addColumn<bool>("betting");
        QTest::addColumn<bool>("drawMoment");
        QTest::newRow("12.2 to 10.7 closes betting") << 12.2 << 1.5 << 0 << 1 << false << false;
        QTest::newRow("31.5 to 27.5: the 30 and 28 marks both run") << 31.5 << 4.0 << 1 << 0 << true << false;
        QTest::newRow("12.5 past zero: closed, then the draw moment") << 12.5 << 13.0 << 0 << 1 << false << true;
    }
    void stalledFrameActsOnMarksPassed()
    {
        QFETCH(double, from);
        QFETCH(double, stall);
        QFETCH(int, fewtimePlays);
        QFETCH(int, noBidPlays);
        QFETCH(bool, betting);
        QFETCH(bool, drawMoment);
        init12card *s = open(details(120));
        s->cntdnw = from;
        FrameClock::instance()->advance(0.01); // the second the marks last looked at
        const int asked = m_net->count("method=gameid");
        FrameClock::instance()->advance(stall);
        QCOMPARE(s->fewtime->playCount(), fewtimePlays);
        QCOMPARE(s->no_bid->playCount(), noBidPlays);
        QCOMPARE(s->BetBtn->interactable(), betting);
        QVERIFY(!s->LastChanceWindow->shown());
        QCOMPARE(s->timercheck, !drawMoment);
        // The 30-second mark and the draw moment each ask for the details once.
        QCOMPARE(m_net->count("method=gameid") - asked, fewtimePlays + (drawMoment ? 1 : 0));
    }

    void wholeCountdown()
    {
        init12card *s = open(details(42)); // 32 seconds to the draw
        auto *board = SceneManager::instance()->scene()->find<Card12ButtonController>();
        QVERIFY(board);
        board->SJCardClick();
        QCOMPARE(board->total(), 5);
        s->HistoryWindow->show();
        const int asked = m_net->count("method=gameid");

        run(2.5);                                               // 29.5 s left
        QVERIFY(s->LastChanceWindow->shown());
        QCOMPARE(s->fewtime->playCount(), 1);
        QCOMPARE(m_net->count("method=gameid"), asked + 1);
        run(2.0);                                               // 27.5
        QVERIFY(!s->LastChanceWindow->shown());
        QVERIFY(s->BetBtn->interactable());
        run(17.0);                                              // 10.5
        QVERIFY(!s->BetBtn->interactable());
        QVERIFY(s->ResultShowText->shown());
        QCOMPARE(s->no_bid->playCount(), 1);
        run(2.0);                                               // 8.5
        QVERIFY(!s->ResultShowText->shown());
        QVERIFY(!s->BetBtn->interactable());
        QCOMPARE(s->timer->text(), u"00:08");
        run(7.55);                                              // the draw moment
        QVERIFY(!s->timercheck);
        QVERIFY(!s->BetBtn->interactable()); // until the next draw's details arrive
        QCOMPARE(s->timer->text(), u"00:00");
        QCOMPARE(s->livedrawtime->text(), s->drawtimelive);
        QVERIFY(s->livedrawtime->text().startsWith("Draw Time\n"));
        QVERIFY(!s->HistoryWindow->shown() && !s->timercanvas->shown() && !s->gameidcanvas->shown() && !s->resultcanvas->shown());
        QCOMPARE(board->total(), 0); // the draw moment cleared the board
        board->SJCardClick();
        QCOMPARE(s->spinduration, 5);
        QCOMPARE(m_net->count("method=gameid"), asked + 2);
        const int resultsAsked = m_net->count("method=getresult");

        run(0.6);                                               // half a second later
        QVERIFY(s->loadtimercheck);
        QCOMPARE(m_net->count("method=getresult"), resultsAsked + 1);
        run(3.0);
        QCOMPARE(s->loadtimer->text(), u"00:02");
        run(3.0);
        QVERIFY(!s->loadtimercheck);
        QCOMPARE(s->loadtimer->text(), u"00:00");
        // The draw moment ran once: nothing more was asked or cleared.
        QCOMPARE(board->total(), 5);
        QCOMPARE(m_net->count("method=gameid"), asked + 2);
        QCOMPARE(s->fewtime->playCount(), 1);
        QCOMPARE(s->no_bid->playCount(), 1);
    }

    void answerBackIntoMarkIsNewEntry()
    {
        init12card *s = open(details(41));
        run(0.5);                                   // in the 30th second: asked once
        QCOMPARE(s->fewtime->playCount(), 1);
        const int asked = m_net->count("method=gameid");
        // The mark's own answer lifts the countdown a fraction of a second, to 31 (the
        // server's whole seconds): coming back into 30 is not a new entry, so nothing is
        // asked again and the sound plays once.
        QVERIFY(m_net->respond("method=gameid", details(41)));
        FrameClock::instance()->advance(1.0 / 60);
        QCOMPARE(s->timer->text(), u"00:30");
        QVERIFY(s->LastChanceWindow->shown()); // not dropped for the lifted fraction
        run(0.5);
        QCOMPARE(s->fewtime->playCount(), 1);
        QCOMPARE(m_net->count("method=gameid"), asked);
        // A correction of a whole second or more is a new entry.
        run(1.0);                                   // 29.5
        s->GetDetails();
        QVERIFY(m_net->respond("method=gameid", details(41)));
        run(0.6);                                   // 31 -> 30.4
        QCOMPARE(s->fewtime->playCount(), 2);
        QCOMPARE(m_net->count("method=gameid"), asked + 2);
        // An answer that keeps the countdown inside the same second is not.
        QVERIFY(m_net->respond("method=gameid", details(40)));
        QCOMPARE(s->cntdnw, 30.0);
        run(0.5);
        QCOMPARE(s->fewtime->playCount(), 2);
    }

    // The details asked at the draw moment may still name the draw just revealed, or carry
    // no readable countdown: no second draw moment comes of it. The screen asks again a
    // second later and counts down to the next draw once the server names it.
    void oneDrawMomentPerDraw_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const qint64 next = kDrawId + 60;
        QTest::newRow("the same draw, time left") << details(75);
        QTest::newRow("the same draw, timeleft 10") << details(10);
        QTest::newRow("timeleft missing") << QStringLiteral(R"({"message":"success","gameid":%1})").arg(next).toUtf8();
        QTest::newRow("timeleft a word") << QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":"soon"})").arg(next).toUtf8();
    }
    void oneDrawMomentPerDraw()
    {
        QFETCH(QByteArray, answer);
        init12card *s = open(details(12)); // the draw in 2 s
        auto *board = SceneManager::instance()->scene()->find<Card12ButtonController>();
        const int resultsAsked = m_net->count("method=getresult");
        run(1.5);
        QVERIFY(!s->timercheck); // the draw moment
        QCOMPARE(s->livedrawtime->text(), s->drawtimelive);
        const int detailsAsked = m_net->count("method=gameid");
        QVERIFY(m_net->respond("method=gameid", answer));
        board->SJCardClick();
        run(0.9);
        QVERIFY(!s->timercheck);
        QCOMPARE(m_net->count("method=getresult"), resultsAsked + 1); // one spin's results
        QCOMPARE(s->gameid->text(), QString::number(kDrawId));
        QCOMPARE(board->total(), 5); // not cleared again
        QCOMPARE(m_net->count("method=gameid"), detailsAsked);
        run(0.2);
        QCOMPARE(m_net->count("method=gameid"), detailsAsked + 1); // asked again
        QVERIFY(m_net->respond("method=gameid", details(70, kDrawId + 60)));
        QVERIFY(s->timercheck);
        QCOMPARE(s->cntdnw, 60.0);
        QCOMPARE(s->gameid->text(), QString::number(kDrawId + 60));
        run(3.0);
        QCOMPARE(m_net->count("method=gameid"), detailsAsked + 1);
        QCOMPARE(m_net->count("method=getresult"), resultsAsked + 1);
    }

    // A server may name the next draw with a "timeleft" under 10, so its countdown starts at
    // or below zero: that draw is due, and gets its own draw moment, once; the cycle goes on.
    void dueDrawHasOneDrawMoment_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const qint64 next = kDrawId + 60;
        QTest::newRow("timeleft 0") << details(0, next);
        QTest::newRow("timeleft negative") << details(-3, next);
        QTest::newRow("timeleft 10.5: half a second") << details(10.5, next);
    }
    void dueDrawHasOneDrawMoment()
    {
        QFETCH(QByteArray, answer);
        init12card *s = open(details(12)); // the draw in 2 s
        auto *board = SceneManager::instance()->scene()->find<Card12ButtonController>();
        run(1.5);
        QVERIFY(!s->timercheck); // the first draw's moment
        QVERIFY(m_net->respond("method=gameid", answer));
        board->SJCardClick();
        run(1.0);
        QCOMPARE(s->gameid->text(), QString::number(kDrawId + 60));
        QVERIFY(!s->timercheck);
        QCOMPARE(board->total(), 0); // the next draw's moment cleared the board
        QCOMPARE(s->timer->text(), u"00:00");
        // The server goes on naming that draw: no second moment for it.
        board->SJCardClick();
        for (int i = 0; i < 3; ++i) {
            while (m_net->respond("method=gameid", answer)) {
            }
            run(2.0);
        }
        QCOMPARE(board->total(), 5);
        QVERIFY(!s->timercheck);
    }

    // A refusal hides the loading overlay, starts no countdown and keeps the screen; the
    // details are asked again a second later.
    void refusedDetails()
    {
        init12card *s = open(R"({"message":"closed"})");
        QVERIFY(!s->LoadingWindoww->shown());
        QVERIFY(!s->timercheck);
        const int asked = m_net->count("method=gameid");
        run(1.1);
        QCOMPARE(s->timer->text(), QString());
        QCOMPARE(m_net->count("method=gameid"), asked + 1);
        QCOMPARE(SceneManager::instance()->sceneName(), u"12Card");
    }

    void detailsTransferFailure_data()
    {
        QTest::addColumn<int>("timeleft"); // 0: the opening request fails
        QTest::newRow("when the screen opens") << 0;
        QTest::newRow("at the 30-second mark") << 41;
    }
    void detailsTransferFailure()
    {
        QFETCH(int, timeleft);
        if (timeleft) {
            open(details(timeleft));
            run(1.5);
            QCOMPARE(SceneManager::instance()->sceneName(), u"12Card");
        } else {
            open();
        }
        QVERIFY(m_net->respondFailure("method=gameid"));
        QCOMPARE(SceneManager::instance()->sceneName(), u"Menu");
        // Answers still in flight for the old screen are dropped.
        m_net->respond("method=getresult", results({5}));
        m_net->respond("method=getbalance", R"({"message":"success","balance":"1"})");
        run(0.5);
        QCOMPARE(StoredSettings::getString("balance"), u"500");
    }

    void resultsSpinAndStrip()
    {
        init12card *s = open(details(120));
        QVERIFY(m_net->respond("method=getresult", results({5, 5, 13, 0, 12}, {1, 3, 1, 2})));
        PickerWheel *w = wheel();
        QVERIFY(w->IsSpinning());
        QCOMPARE(w->spinDuration, 1);
        QCOMPARE(w->landedPiece()->Amount, 5);
        QCOMPARE(s->r[0]->picture(), u"s5");
        QCOMPARE(s->r[1]->picture(), u"s5");
        QCOMPARE(s->r[2]->picture(), u"s5");   // 13 keeps the picture chosen last
        QCOMPARE(s->r[3]->picture(), u"s5");   // so does 0
        QCOMPARE(s->r[4]->picture(), u"s12");
        QCOMPARE(s->t[0]->text(), u"10:01 PM");
        QCOMPARE(s->x[0]->text(), u"");
        QCOMPARE(s->x[1]->text(), u"3 X");
        QCOMPARE(s->x[3]->text(), u"2 X");
        QCOMPARE(m_net->count("method=getbalance"), 2); // the opening one and one after the results
        FrameClock::instance()->advance(1.0 / 60);
        QVERIFY(s->resultText()->text().size() >= 2);   // flickering names

        run(1.1);
        QVERIFY(!w->IsSpinning());
        QCOMPARE(s->resultText()->text(), u"QD\n1X");
        QVERIFY(!s->LoadingWindoww->shown() && !s->LOADINGcHECKTIME->shown());
        QVERIFY(s->timercanvas->shown() && s->gameidcanvas->shown() && s->resultcanvas->shown());
        // First stop after the lobby: one winnings request, and "Show" becomes 1.
        QCOMPARE(m_net->count("method=lastwon"), 1);
        QVERIFY(m_net->requests.last().endsWith("method=lastwon&uname=agent%207&gid=4102444800"));
        QCOMPARE(StoredSettings::getInt("Show"), 1);

        // Every later stop sends two.
        s->GetResultList();
        QVERIFY(m_net->respond("method=getresult", results({11}, {4})));
        QCOMPARE(w->landedPiece()->Amount, 11);
        run(1.1);
        QCOMPARE(m_net->count("method=lastwon"), 3);
        QCOMPARE(s->resultText()->text(), u"QH\n4X");
    }

    void winnings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("transferFails");
        QTest::addColumn<bool>("wonWindow");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("areasShown");
        QTest::newRow("won 150") << QByteArray(R"({"message":"success","won":150})") << false << true << "You Won 150" << true;
        QTest::newRow("won 0") << QByteArray(R"({"message":"success","won":0})") << false << false << "" << true;
        QTest::newRow("won \"0\" is not the number 0") << QByteArray(R"({"message":"success","won":"0"})") << false << true << "You Won 0" << true;
        QTest::newRow("refused") << QByteArray(R"({"message":"fail"})") << false << false << "" << true;
        QTest::newRow("not an object") << QByteArray("<html>502</html>") << false << false << "" << true;
        QTest::newRow("transfer failure") << QByteArray() << true << false << "" << false;
    }
    void winnings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, transferFails);
        QFETCH(bool, wonWindow);
        QFETCH(QString, alert);
        QFETCH(bool, areasShown);
        init12card *s = open(details(120));
        s->timercanvas->hide();
        s->GetWonAmount();
        if (transferFails)
            QVERIFY(m_net->respondFailure("method=lastwon"));
        else
            QVERIFY(m_net->respond("method=lastwon", answer));
        QCOMPARE(s->WonAlertWindow->shown(), wonWindow);
        QCOMPARE(s->alertwinText->text(), alert);
        if (wonWindow) {
            QCOMPARE(s->alertwinText->color(), QColor::fromRgbF(0, 1, 0, 1));
            QCOMPARE(s->boxwintext->text(), alert.mid(8).prepend("WON:"));
        }
        QCOMPARE(s->timercanvas->shown(), areasShown);
        run(1.05);
        QVERIFY(!s->WonAlertWindow->shown());
        // The overlay goes after the won window's second, or at once when the transfer fails.
        QVERIFY(!s->LoadingWindoww->shown());
    }

    // After a draw the next draw's details arrive while the wheel turns; the winnings asked
    // at its stop are still those of the draw it revealed.
    void winningsOfTheRevealedDraw()
    {
        init12card *s = open(details(10.5));
        QVERIFY(m_net->respond("method=getresult", results({5})));
        run(1.2);                                           // the opening spin stops
        QVERIFY(m_net->requests.last().endsWith("gid=" + QString::number(kDrawId)));
        run(0.2);                                           // the draw moment
        QVERIFY(m_net->respond("method=gameid", details(130, kDrawId + 120)));
        QCOMPARE(s->g_id, QString::number(kDrawId + 120));
        run(0.6);
        QVERIFY(m_net->respond("method=getresult", results({9})));
        const int asked = m_net->count("method=lastwon");
        run(5.2);                                           // the five-second spin stops
        QCOMPARE(m_net->count("method=lastwon"), asked + 2);
        QVERIFY(m_net->requests.last().endsWith("method=lastwon&uname=agent%207&gid=" + QString::number(kDrawId)));
    }

    void malformedResults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("spins");
        QTest::addColumn<bool>("balanceAsked");
        QTest::newRow("broken JSON ends the routine") << QByteArray("{\"message\":") << false << false;
        QTest::newRow("not an object counts as refused") << QByteArray("[1,2]") << false << true;
        QTest::newRow("refused") << QByteArray(R"({"message":"wait"})") << false << true;
        QTest::newRow("codes as digit strings") << QByteArray(R"({"message":"success","r1":"7","x1":"1"})") << true << true;
        QTest::newRow("no results at all: code 0 abandons the spin") << QByteArray(R"({"message":"success"})") << false << true;
    }
    void malformedResults()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, spins);
        QFETCH(bool, balanceAsked);
        init12card *s = open(details(120));
        const QString before = s->r[0]->picture();
        if (body == R"({"message":"success"})")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spin abandoned"));
        QVERIFY(m_net->respond("method=getresult", body));
        QCOMPARE(wheel()->IsSpinning(), spins);
        QCOMPARE(m_net->count("method=getbalance"), balanceAsked ? 2 : 1);
        if (!spins)
            QCOMPARE(s->r[0]->picture(), before);
        run(1.2);
        QVERIFY(!wheel()->IsSpinning()); // and the next results can spin it
        s->GetResultList();
        QVERIFY(m_net->respond("method=getresult", results({3})));
        QVERIFY(wheel()->IsSpinning());
    }

    void buttons()
    {
        init12card *s = open(details(120));
        s->Openhistory();
        QVERIFY(s->HistoryWindow->shown());
        s->SoundControll(false);
        QVERIFY(!s->backgroundsound->playing());
        s->SoundControll(true);
        QVERIFY(s->backgroundsound->playing());
        s->SoundControll(true);
        QVERIFY(!s->backgroundsound->playing());
        FrameClock::instance()->notePress(Qt::LeftButton);
        FrameClock::instance()->notePress(Qt::RightButton);
        FrameClock::instance()->advance(0.016);
        QCOMPARE(s->clicksound->playCount(), 2);
        FrameClock::instance()->advance(0.016);
        QCOMPARE(s->clicksound->playCount(), 2);
        QVERIFY(s->Clock->text().contains(" \n "));
        s->gotoMenu();
        QCOMPARE(SceneManager::instance()->sceneName(), u"Menu");
    }
};

QTEST_GUILESS_MAIN(TestDraw)
#include "test_draw.moc"
