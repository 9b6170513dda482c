// The 12-card screen in a real window against a real gameserver (HTTPS on loopback, its own
// database and test CA), the frame clock and the server's clock moving together frame by
// frame: the countdown follows the server, betting closes at 11 seconds, the wheel lands on
// the server's newest result, the strip and the balance follow the server, and the
// 30-second mark brings a drifting countdown back in step.
#include "GuiHarness.h"
#include "LiveGameTest.h"
#include "LiveSession.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card12/init12card.h"
#include "wheel/PickerWheel.h"
#include "wheel/WheelPiece.h"

#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Draw-pass-2231");

// The countdown label as minutes and seconds, in seconds.
int labelSeconds(const QString &text)
{
    const QStringList p = text.split(QLatin1Char(':'));
    return p.size() == 2 ? p[0].toInt() * 60 + p[1].toInt() : -1;
}
}

class TestDrawLive : public LiveGameTest
{
    Q_OBJECT

    static init12card *screen() { return SceneManager::instance()->scene()->find<init12card>(); }
    static PickerWheel *wheel() { return SceneManager::instance()->scene()->find<PickerWheel>(); }

    // The screen's countdown agrees with the server's schedule, and the labels show it.
    static void checkCountdown(GuiHarness &gui, const QString &agent)
    {
        init12card *d = screen();
        const double server = live::countdownNow(agent);
        QVERIFY2(qAbs(d->cntdnw - server) <= 1.5, qPrintable(QStringLiteral("screen %1 s, server %2 s").arg(d->cntdnw).arg(server)));
        const int shown = labelSeconds(gui.item(QStringLiteral("timer"))->property("text").toString());
        QVERIFY2(qAbs(shown - server) <= 2, qPrintable(d->timer->text()));
    }

private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
    }

    void cleanup()
    {
        FrameClock::instance()->stop();
        tearDown();
    }

    void cleanupTestCase() { tearDownCase(); }

    // Two full cycles, the first one the cycle the screen opens in.
    void drawCyclesFollowTheServer()
    {
        const int interval = 20;
        GameServerFixture server;
        const QString agent = QStringLiteral("dora");
        QString why;
        QVERIFY2(live::serveAgent(server, interval, agent, kPass, 5000, &why), qPrintable(why));
        StoredSettings::setInt(QStringLiteral("Show"), 0);
        // The screen opens half a second into a draw's betting.
        QVERIFY2(server.placeNextDraw(interval - 0.5), qPrintable(server.lastError()));

        GuiHarness gui;
        QVERIFY(gui.ok());
        LiveClock clock(server);
        QVERIFY(gui.load(QStringLiteral("12Card")));
        init12card *d = screen();
        PickerWheel *w = wheel();
        auto *board = SceneManager::instance()->scene()->find<Card12ButtonController>();
        QVERIFY(d && w && board);
        // Settled: the opening spin is over and the countdown runs, most of the draw ahead.
        LIVE_TRY_VERIFY(clock, d->timercheck && w->landedPiece() && !w->IsSpinning() && !d->LoadingWindoww->shown(), 10);
        QVERIFY2(d->cntdnw > 15, qPrintable(QString::number(d->cntdnw)));
        QCOMPARE(d->username->text(), agent);

        int fullCycles = 0;
        for (int round = 0; fullCycles < 2; ++round) {
            QVERIFY2(round < 4, "the screen stopped following the draws");
            QVERIFY(d->timercheck);
            const qint64 gid = d->g_id.toLongLong();
            QCOMPARE(gid % interval, 0);
            QCOMPARE(d->gameid->text(), QString::number(gid));
            checkCountdown(gui, agent);
            const bool full = d->cntdnw > 12.5;
            // Counted once the lines of every answer so far are in (the test's own results
            // request of the round before was answered moments ago).
            const int resultRequests = live::serverRequestsSettled(server).filter(QStringLiteral("method=getresult")).size();

            const QString newBalance = QString::number(4000 + round);
            if (full) {
                QVERIFY(d->BetBtn->interactable());
                QVERIFY(gui.item(QStringLiteral("buyButton"))->property("enabledState").toBool());
                board->SJCardClick();
                // Betting closes at 11 seconds: the bet button and the window's buy button
                // are unusable until the draw.
                LIVE_TRY_VERIFY(clock, !d->BetBtn->interactable(), interval);
                // on the first frame the timer reads 00:11
                QVERIFY2(d->cntdnw >= 11 && d->cntdnw < 12, qPrintable(QString::number(d->cntdnw)));
                QCOMPARE(d->timer->text(), QStringLiteral("00:11"));
                QVERIFY(d->ResultShowText->shown());
                QVERIFY(!gui.item(QStringLiteral("buyButton"))->property("enabledState").toBool());
                // A press on the buy button now sends nothing.
                const int sent = clock.requestsSent();
                QVERIFY(gui.click(QStringLiteral("buyButton")));
                LIVE_RUN(clock, 0.3);
                QCOMPARE(clock.requestsSent(), sent);
                QVERIFY(live::serverRequestsSettled(server).filter(QStringLiteral("method=buyticket")).isEmpty());
                const double serverLeft = live::countdownNow(agent);
                QVERIFY2(serverLeft > 9 && serverLeft <= 12.5, qPrintable(QString::number(serverLeft)));
                LIVE_TRY_VERIFY(clock, !d->ResultShowText->shown(), 10);
                QVERIFY(!d->BetBtn->interactable());
                // A balance change on the server meets the screen after the draw.
                QVERIFY(server.admin({QStringLiteral("set-balance"), agent, newBalance}));
            }

            // The draw moment: betting opens again while the wheel turns for five seconds.
            LIVE_TRY_VERIFY(clock, w->IsSpinning(), interval + 10);
            QVERIFY(d->BetBtn->interactable());
            QVERIFY(!d->timercanvas->shown());
            QCOMPARE(d->spinduration, 5);
            LIVE_TRY_VERIFY(clock, !w->IsSpinning(), 20);

            // One draw moment per draw: the screen asked for the results once.
            QCOMPARE(live::serverRequestsSettled(server).filter(QStringLiteral("method=getresult")).size(), resultRequests + 1);
            QCOMPARE(board->total(), 0); // the draw moment cleared the board

            // What the server says was drawn, asked by the test itself.
            const ServerReply res = live::ask(Protocol::results("12cardapi.php"));
            QVERIFY2(res.success(), res.body.constData());
            const Answer &a = res.answer;
            const int code = int(a.integer(QStringLiteral("r1")));
            QVERIFY(code >= 1 && code <= 12);
            // The newest result is the draw just counted down to.
            QCOMPARE(a.text(QStringLiteral("t1")), QDateTime::fromSecsSinceEpoch(gid).toString(QStringLiteral("hh:mm")));
            QCOMPARE(w->landedPiece()->Amount, code);
            QCOMPARE(w->landedPiece()->Icon, init12card::picture(code));
            QCOMPARE(d->resultText()->text(), init12card::cardName(code) + QLatin1Char('\n') + a.text(QStringLiteral("x1")) + QLatin1Char('X'));
            QCOMPARE(gui.item(QStringLiteral("resultText"))->property("text").toString(), d->resultText()->text());
            for (int k = 1; k <= 8; ++k) {
                const QString n = QString::number(k);
                QCOMPARE(d->r[k - 1]->picture(), init12card::picture(int(a.integer(QLatin1Char('r') + n))));
                QCOMPARE(d->t[k - 1]->text(), a.text(QLatin1Char('t') + n));
                const QString xk = QLatin1Char('x') + n;
                QCOMPARE(d->x[k - 1]->text(), a.isNumber(xk, 1) ? QString() : a.text(xk) + QStringLiteral(" X"));
            }
            LIVE_TRY_VERIFY(clock, d->timercanvas->shown() && !d->LoadingWindoww->shown(), 10);

            // The balance is asked after the results.
            const QString expected = full ? newBalance : live::serverBalance(agent);
            LIVE_TRY_VERIFY(clock, d->balance->text() == QStringLiteral("Point: ") + expected, 10);
            QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), expected);

            // The next draw's countdown runs.
            LIVE_TRY_VERIFY(clock, d->timercheck && d->g_id.toLongLong() == gid + interval, 10);
            if (full)
                ++fullCycles;
        }
        QVERIFY(!gui.screenshot(QStringLiteral("card12-live-after-draws")).isEmpty());
    }

    // A countdown that has fallen behind the server (a stalled display) is set right by the
    // details asked at 30 seconds; the last-chance notice comes and goes.
    void thirtySecondMarkResynchronises()
    {
        GameServerFixture server;
        const int interval = 60;
        const QString agent = QStringLiteral("ezra");
        QString why;
        QVERIFY2(live::serveAgent(server, interval, agent, kPass, 500, &why), qPrintable(why));
        // The screen opens with the 30-second mark ahead of it.
        QVERIFY2(server.placeNextDraw(40), qPrintable(server.lastError()));

        GuiHarness gui;
        QVERIFY(gui.ok());
        LiveClock clock(server);
        QVERIFY(gui.load(QStringLiteral("12Card")));
        init12card *d = screen();
        PickerWheel *w = wheel();
        QVERIFY(d && w);
        // Settled: the opening spin is over and its requests are answered, so the only
        // details request to come before the draw is the 30-second mark's.
        LIVE_TRY_VERIFY(clock, d->timercheck && w->landedPiece() && !w->IsSpinning() && !d->LoadingWindoww->shown(), 10);
        QVERIFY2(d->cntdnw > 33, qPrintable(QString::number(d->cntdnw)));
        checkCountdown(gui, agent);

        LIVE_TRY_VERIFY(clock, d->cntdnw < 32.5, interval);
        d->cntdnw += 1.5; // the screen now thinks it has 1.5 s more than it has
        const int before = live::serverRequestsSettled(server).filter(QStringLiteral("12cardapi.php?method=gameid")).size();
        const int fewtimePlays = d->fewtime->playCount();
        // The resynchronised countdown may land just above 28 s, when the notice goes on
        // the next frame: watch for it rather than look for it.
        bool noticeShown = false;
        QObject watch; // the connection ends with this test
        connect(d->LastChanceWindow, &Panel::shownChanged, &watch, [&] { noticeShown = noticeShown || d->LastChanceWindow->shown(); });
        LIVE_TRY_VERIFY(clock, noticeShown, 10);
        QVERIFY(d->fewtime->playCount() > fewtimePlays);
        QTRY_VERIFY_WITH_TIMEOUT(live::serverRequests(server).filter(QStringLiteral("12cardapi.php?method=gameid")).size() > before, 10000);
        // The mark asks once, although the server's whole-second answer may lift the
        // countdown back over the mark for a moment (before the test asks anything itself).
        LIVE_RUN(clock, 1.2);
        QCOMPARE(live::serverRequestsSettled(server).filter(QStringLiteral("12cardapi.php?method=gameid")).size(), before + 1);
        QVERIFY2(qAbs(d->cntdnw - live::countdownNow(agent)) <= 1.0, qPrintable(QString::number(d->cntdnw)));
        LIVE_TRY_VERIFY(clock, !d->LastChanceWindow->shown(), 10);
        QVERIFY2(d->cntdnw < 29 && d->cntdnw > 27, qPrintable(QString::number(d->cntdnw)));
        QVERIFY(d->BetBtn->interactable());
        QCOMPARE(d->fewtime->playCount(), fewtimePlays + 1); // the sound sounded once
    }
};

QTEST_MAIN(TestDrawLive)
#include "test_draw_live.moc"
