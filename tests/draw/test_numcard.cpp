// The Number screen's draw cycle, replayed frame by frame against canned answers: its
// opening requests, its marks with the bet button at each, the one-ring wheel onto the
// drawn number, and how it keeps going when the network drops.
#include "DrawTest.h"
#include "scenes/number/NumButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/number/initNumcard.h"
#include "scenes/number/NumHistoryController.h"
#include "wheel/PickerWheel.h"
#include "wheel/WheelPiece.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const qint64 kDrawId = 1700000040;

QByteArray details(double timeleft, qint64 gameid = kDrawId)
{
    return QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":%2,"result":3,"ratio":1,"won":0})")
        .arg(gameid).arg(timeleft).toUtf8();
}

// r1..r8 with the codes given (the rest 1), captions and multipliers.
QByteArray results(QList<int> codes, QList<int> multipliers = {})
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 8; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k <= codes.size() ? codes[k - 1] : 1);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("09:%1").arg(k, 2, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("x%1").arg(k), k <= multipliers.size() ? multipliers[k - 1] : 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestNumcard : public DrawTest
{
    Q_OBJECT

    static Scene *scene() { return SceneManager::instance()->scene(); }
    static initNumcard *screen() { return scene() ? scene()->find<initNumcard>() : nullptr; }
    static PickerWheel *wheel() { return scene()->find<PickerWheel>(); }
    static NumButtonController *board() { return scene()->find<NumButtonController>(); }
    static QString sceneName() { return SceneManager::instance()->sceneName(); }

    // Opens the Number scene; every opening request stays in flight for the test to answer.
    initNumcard *open()
    {
        SceneManager::instance()->load(QStringLiteral("Number"));
        return screen();
    }
    // Opens it with the opening details and last result answered, counting down from
    // "timeleft" less 10 seconds.
    initNumcard *openCounting(double timeleft)
    {
        initNumcard *s = open();
        if (!m_net->respond("method=gameid", details(timeleft)) || !m_net->respond("method=gameid", details(timeleft)))
            return nullptr;
        return s;
    }
    QStringList drawRequests() const
    {
        QStringList out;
        for (const QString &r : m_net->requests)
            if (r.contains("method=gameid") || r.contains("method=getresult") || r.contains("method=getbalance")
                || r.contains("method=lastwon"))
                out << r.mid(StaticStrings::baseURL.size());
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }
    void init() { setUp(QStringLiteral("ann")); }
    void cleanup() { tearDown(); }

    // The opening requests, and the balance asked both before and after each results
    // answer, whatever the answer.
    void openingAndTwoBalancesPerResults_data()
    {
        QTest::addColumn<bool>("resultsFail");
        QTest::newRow("results answered") << false;
        QTest::newRow("results fail in transfer") << true;
    }
    void openingAndTwoBalancesPerResults()
    {
        QFETCH(bool, resultsFail);
        initNumcard *s = open();
        QCOMPARE(drawRequests(), QStringList({"numberapi.php?method=gameid&uname=ann", "numberapi.php?method=getbalance&uname=ann",
                                              "numberapi.php?method=getresult", "numberapi.php?method=getbalance&uname=ann",
                                              "numberapi.php?method=gameid&uname=ann"}));
        QCOMPARE(s->balance->text(), u"Point: 500");
        if (resultsFail)
            QVERIFY(m_net->respondFailure("method=getresult"));
        else
            QVERIFY(m_net->respond("method=getresult", results({1})));
        QCOMPARE(m_net->count("method=getbalance"), 3);
        QCOMPARE(wheel()->IsSpinning(), !resultsFail);

        // A later display asks twice again.
        s->GetResultList();
        QCOMPARE(m_net->count("method=getbalance"), 4);
        QVERIFY(m_net->respond("method=getresult", R"({"message":"later"})"));
        QCOMPARE(m_net->count("method=getbalance"), 5);
        QCOMPARE(sceneName(), u"Number");
    }

    // The marks with the bet button's state at each: betting closes at 11 seconds, the
    // notice stays through 9 seconds, the draw moment takes the notice and betting stays
    // closed until the next draw's details arrive.
    void marks_data()
    {
        QTest::addColumn<double>("left");      // seconds left after running from 11.5
        QTest::addColumn<bool>("betting");
        QTest::addColumn<bool>("notice");      // ResultShowText
        QTest::addColumn<int>("noBid");
        QTest::addColumn<bool>("drawMoment");
        QTest::newRow("12 s: open") << 12.1 << true << false << 0 << false;
        QTest::newRow("11 s: closed, sound and notice") << 10.9 << false << true << 1 << false;
        QTest::newRow("9 s: nothing changes") << 8.5 << false << true << 1 << false;
        QTest::newRow("1 s: still closed") << 1.2 << false << true << 1 << false;
        QTest::newRow("0 s: the draw moment") << -0.1 << false << false << 2 << true;
    }
    void marks()
    {
        QFETCH(double, left);
        initNumcard *s = openCounting(120);
        QVERIFY(s);
        board()->SJCardClick();
        s->cntdnw = 12.5;
        s->LastChanceWindow->show();
        s->livedrawtime->setText(QStringLiteral("before"));
        run(12.5 - left);
        QTEST(s->BetBtn->interactable(), "betting");
        QCOMPARE(s->property("Betbtn").value<Button *>(), s->BetBtn);
        QTEST(s->ResultShowText->shown(), "notice");
        QTEST(s->no_bid->playCount(), "noBid");
        QFETCH(bool, drawMoment);
        QCOMPARE(s->timercheck, !drawMoment);
        // The last-chance notice is not up below its seconds; the draw moment leaves the live
        // draw time as it was.
        QVERIFY(!s->LastChanceWindow->shown());
        QCOMPARE(s->livedrawtime->text(), u"before");
        QCOMPARE(board()->total(), drawMoment ? 0 : 5);
        QCOMPARE(!s->timercanvas->shown(), drawMoment);
    }

    // The loading countdown after the draw moment runs its six seconds without writing a
    // second of them, then writes "00:00".
    void loadingCountdownWritesOnlyItsEnd()
    {
        initNumcard *s = openCounting(120);
        QVERIFY(s);
        s->cntdnw = 0.5;
        run(0.6); // the draw moment
        for (int f = 0; f < 600 && !s->loadtimercheck; ++f)
            run(1.0 / 60);
        QVERIFY(s->loadtimercheck);
        s->loadtimer->setText(QStringLiteral("before"));
        run(5.5);
        QCOMPARE(s->loadtimer->text(), u"before");
        QVERIFY(s->loadtimercheck);
        run(0.6);
        QCOMPARE(s->loadtimer->text(), u"00:00");
        QVERIFY(!s->loadtimercheck);
        QCOMPARE(s->loadcntdnw, 6.0);
    }

    // The network drops at the draw moment and comes back 20 seconds later: the screen
    // asks again every 5 seconds, one request at a time however many failed together, and
    // the countdown resumes without the screen being opened again.
    void networkDownAtTheDrawMoment()
    {
        initNumcard *s = openCounting(120);
        QVERIFY(s);
        QVERIFY(m_net->respond("method=getresult", results({4})));
        run(1.2); // the opening spin stops and asks for the details
        QVERIFY(m_net->respond("method=gameid", details(120)));
        s->cntdnw = 0.5;
        run(0.02); // the draw moment
        QVERIFY(!s->timercheck);
        QVERIFY(!s->BetBtn->interactable());
        s->GetDetails(); // another request out at the same moment
        const int before = m_net->count("method=gameid");
        QVERIFY(m_net->respondFailure("method=gameid"));
        QVERIFY(m_net->respondFailure("method=gameid"));
        run(0.6);
        QVERIFY(m_net->respondFailure("method=getresult"));
        QVERIFY(!s->timercanvas->shown());

        double sinceFailure = 0.6;
        for (int retry = 1; retry <= 3; ++retry) {
            run(4.9 - sinceFailure);
            QCOMPARE(m_net->count("method=gameid"), before + retry - 1);
            run(0.2);
            QCOMPARE(m_net->count("method=gameid"), before + retry);
            QVERIFY(m_net->respondFailure("method=gameid"));
            sinceFailure = 0;
        }
        QCOMPARE(sceneName(), u"Number");
        QCOMPARE(s->timer->text(), u"00:00");

        // Back 20 seconds after the draw: the next retry's answer resumes the countdown.
        run(4.9);
        QCOMPARE(m_net->count("method=gameid"), before + 3);
        run(0.2);
        QVERIFY(m_net->respond("method=gameid", details(70, kDrawId + 60)));
        QVERIFY(s->timercheck);
        QCOMPARE(s->cntdnw, 60.0);
        QCOMPARE(s->gameid->text(), QString::number(kDrawId + 60));
        QVERIFY(s->timercanvas->shown() && s->gameidcanvas->shown() && s->resultcanvas->shown());
        run(1.0);
        QCOMPARE(s->timer->text(), u"00:59");
        QVERIFY(s->BetBtn->interactable());
        // Nothing asks again once the countdown runs.
        run(10.0);
        QCOMPARE(m_net->count("method=gameid"), before + 4);
        QCOMPARE(sceneName(), u"Number");
    }

    // A failure while the countdown runs waits for its own 30-second mark or draw moment;
    // a refused answer is asked again a second later, not at the failures' pace.
    void noRetryWhileCounting()
    {
        initNumcard *s = openCounting(50);
        QVERIFY(s);
        s->GetDetails();
        QVERIFY(m_net->respondFailure("method=gameid"));
        const int asked = m_net->count("method=gameid");
        run(6.0);
        QCOMPARE(m_net->count("method=gameid"), asked);
        QVERIFY(s->timercheck);

        s->GetDetails();
        QVERIFY(m_net->respond("method=gameid", details(10.5)));
        run(0.1); // the draw moment, whose details request fails
        QVERIFY(m_net->respondFailure("method=gameid"));
        run(5.1);
        QCOMPARE(m_net->count("method=gameid"), asked + 3);
        QVERIFY(m_net->respond("method=gameid", R"({"message":"closed"})"));
        QVERIFY(!s->LoadingWindoww->shown());
        run(1.1);
        QCOMPARE(m_net->count("method=gameid"), asked + 4);
    }

    // Which opening failure returns to the lobby.
    void openingFailures_data()
    {
        QTest::addColumn<int>("failing");   // 1: the details request, 2: the last-result request
        QTest::addColumn<QString>("scene");
        QTest::newRow("details fail: the screen stays") << 1 << "Number";
        QTest::newRow("last result fails: back to the lobby") << 2 << "Menu";
    }
    void openingFailures()
    {
        QFETCH(int, failing);
        open();
        if (failing == 2)
            QVERIFY(m_net->respond("method=gameid", details(70)));
        QVERIFY(m_net->respondFailure("method=gameid"));
        QTEST(sceneName(), "scene");
        if (failing == 1) {
            QVERIFY(!screen()->timercheck);
            QVERIFY(m_net->respond("method=gameid", details(70))); // the last result, logged only
            QVERIFY(!screen()->timercheck);
            run(5.1); // asked again: no countdown runs
            QVERIFY(m_net->respond("method=gameid", details(70)));
            QCOMPARE(screen()->cntdnw, 60.0);
        }
    }

    // The one-ring wheel lands on the drawn number and shows its label; a code with no
    // piece is dropped and the next spin runs.
    void wheelOntoTheNumber()
    {
        initNumcard *s = openCounting(120);
        QVERIFY(s);
        PickerWheel *w = wheel();
        QVERIFY(w->isSingleWheel);
        QCOMPARE(int(w->wheelPieces.size()), 10);
        QVERIFY(m_net->respond("method=getresult", results({10, 1, 11, 5}, {1, 4})));
        QVERIFY(w->IsSpinning());
        QCOMPARE(w->spinDuration, 1);
        QCOMPARE(w->landedPiece()->Amount, 10);
        QCOMPARE(s->r[0]->picture(), u"s10");
        QCOMPARE(s->r[1]->picture(), u"s1");
        QCOMPARE(s->r[2]->picture(), u"s1");  // 11 keeps the picture chosen last
        QCOMPARE(s->r[3]->picture(), u"s5");
        QCOMPARE(s->t[0]->text(), u"09:01");
        QCOMPARE(s->x[0]->text(), u"");
        QCOMPARE(s->x[1]->text(), u"4 X");

        QSet<QString> flicker;
        for (int f = 0; f < 50 && w->IsSpinning(); ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            flicker.insert(s->resultText()->text());
        }
        for (const QString &t : flicker)
            QVERIFY2(t.size() == 1 && t >= u"1" && t <= u"8", qPrintable(t));

        const int detailsAsked = m_net->count("method=gameid");
        run(1.0);
        QVERIFY(!w->IsSpinning());
        QCOMPARE(s->resultText()->text(), u"9");
        QVERIFY(!s->waitcanvas->shown() && !s->LOADINGcHECKTIME->shown() && !s->LoadingWindoww->shown());
        QVERIFY(s->timercanvas->shown() && s->gameidcanvas->shown() && s->resultcanvas->shown());
        QCOMPARE(m_net->count("method=gameid"), detailsAsked + 1); // the stop asks for the details
        QCOMPARE(m_net->count("method=lastwon"), 1);              // first stop after the lobby

        // Code 11 has no piece: that spin is dropped, the next one runs for 5 seconds.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spin abandoned"));
        s->spinduration = 5;
        s->GetResultList();
        QVERIFY(m_net->respond("method=getresult", results({11})));
        QVERIFY(!w->IsSpinning());
        s->GetResultList();
        QVERIFY(m_net->respond("method=getresult", results({1})));
        QVERIFY(w->IsSpinning());
        QCOMPARE(w->spinDuration, 5);
        run(5.05);
        QCOMPARE(s->resultText()->text(), u"0");
        QCOMPARE(m_net->count("method=lastwon"), 3); // two at every later stop

        s->HistoryWindow->show();
        s->Wheel->hide();
        s->gotoMenu();
        QCOMPARE(sceneName(), u"Menu");
        QVERIFY(s->Wheel->shown() && !s->HistoryWindow->shown());
    }
};

QTEST_GUILESS_MAIN(TestNumcard)
#include "test_numcard.moc"
