// The 52-card screen against canned answers, frame by frame: the card codes on the wheel
// and the sixteen-slot strip (out-of-range codes included), and its cycle from the draw
// moment to the winnings, with the overlays and notices it must not leave up.
#include "DrawTest.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/card52/init52Card.h"
#include "scenes/card52/Card52HistoryController.h"
#include "wheel/PickerWheel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
QByteArray details(int timeleft, qint64 gameid)
{
    return QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":%2})").arg(gameid).arg(timeleft).toUtf8();
}

// r1 (with its multiplier) and fifteen older results: code 3k in slot k, captions "t<k>",
// x3 = 5 and every other multiplier 1.
QByteArray results(int r1, int x1)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 16; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? r1 : 3 * k);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("t%1").arg(k));
        o.insert(QStringLiteral("x%1").arg(k), k == 1 ? x1 : k == 3 ? 5 : 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

class TestDraw52 : public DrawTest
{
    Q_OBJECT

    init52Card *m_screen = nullptr;
    PickerWheel *m_wheel = nullptr;

    // The clock in frames of 20 ms.
    static void run(double seconds)
    {
        for (int i = qRound(seconds * 50); i > 0; --i)
            FrameClock::instance()->advance(0.02);
    }

private slots:
    void initTestCase() { QVERIFY(setUpCase()); }

    void init()
    {
        setUp(QStringLiteral("ann"), QString());
        SceneManager::instance()->load(QStringLiteral("52Card"));
        m_screen = SceneManager::instance()->scene()->find<init52Card>();
        m_wheel = SceneManager::instance()->scene()->find<PickerWheel>();
        QVERIFY(m_screen && m_wheel && m_wheel->screen() == m_screen);
    }

    void cleanup() { tearDown(); }

    // A card code on the wheel (rank on ring 1, suit number on ring 2), in slot 1 of the
    // strip (suit picture, rank text) and in the result text at the stop. A code outside
    // 1..52 reads as a heart of rank code - 39, which has no piece: that spin is dropped and
    // the wheel takes the next one.
    void cardCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("suitPiece"); // ring 2's piece, in the order 1, 4, 3, 5
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("rankText");
        QTest::addColumn<QString>("name");
        QTest::newRow("1 AS") << 1 << 1 << 0 << "s1" << "A" << "AS";
        QTest::newRow("10 10S") << 10 << 10 << 0 << "s1" << "10" << "10S";
        QTest::newRow("13 KS") << 13 << 13 << 0 << "s1" << "K" << "KS";
        QTest::newRow("14 AD") << 14 << 1 << 1 << "s4" << "A" << "AD";
        QTest::newRow("26 KD") << 26 << 13 << 1 << "s4" << "K" << "KD";
        QTest::newRow("27 AC") << 27 << 1 << 2 << "s3" << "A" << "AC";
        QTest::newRow("39 KC") << 39 << 13 << 2 << "s3" << "K" << "KC";
        QTest::newRow("40 AH") << 40 << 1 << 3 << "s2" << "A" << "AH";
        QTest::newRow("52 KH") << 52 << 13 << 3 << "s2" << "K" << "KH";
        QTest::newRow("0 outside") << 0 << -39 << -1 << "s2" << "-39" << "-39H";
        QTest::newRow("53 outside") << 53 << 14 << -1 << "s2" << "14" << "14H";
        QTest::newRow("-7 outside") << -7 << -46 << -1 << "s2" << "-46" << "-46H";
    }
    void cardCodes()
    {
        QFETCH(int, code);
        QFETCH(int, rank);
        QFETCH(int, suitPiece);
        QVERIFY(m_net->respond("getresult", results(code, 3)));
        QTEST(m_screen->r1()->picture(), "picture");
        QTEST(m_screen->v1()->text(), "rankText");
        QTEST(m_screen->GetNumber(code), "rankText");
        QTEST(m_screen->GetNewCards(code), "name");
        QCOMPARE(m_screen->x1()->text(), u"3 X");
        if (suitPiece < 0) {
            QVERIFY(!m_wheel->IsSpinning());
            QVERIFY(m_wheel->indicator->shown());
            // The next result spins as usual.
            m_screen->GetResultList();
            QVERIFY(m_net->respond("getresult", results(51, 2)));
            QVERIFY(m_wheel->IsSpinning());
            run(1.1);
            QCOMPARE(m_screen->resultText()->text(), u"QH\n2X");
            return;
        }
        QVERIFY(m_wheel->IsSpinning());
        QCOMPARE(m_wheel->spinDuration, 1); // the opening result turns for a second
        run(1.1);
        QVERIFY(!m_wheel->IsSpinning());
        QCOMPARE(m_wheel->landedPiece()->Amount, rank);
        QCOMPARE(m_wheel->wheelCircle2->angle(), -suitPiece * m_wheel->pieceAngle2 + 720.0);
        QCOMPARE(m_wheel->pieceAngle, 27.0);
        QFETCH(QString, name);
        QCOMPARE(m_screen->resultText()->text(), name + QStringLiteral("\n3X"));
    }

    // The sixteen slots: suit picture, rank text, the caption as sent, the multiplier but 1.
    void strip()
    {
        QVERIFY(m_net->respond("getresult", results(23, 1)));
        const QStringList pictures{"s4", "s1", "s1", "s1", "s4", "s4", "s4", "s4", "s3", "s3", "s3", "s3", "s3", "s2", "s2", "s2"};
        const QStringList ranks{"10", "6", "9", "Q", "2", "5", "8", "J", "A", "4", "7", "10", "K", "3", "6", "9"};
        for (int k = 0; k < 16; ++k) {
            QCOMPARE(m_screen->r.at(k)->picture(), pictures.at(k));
            QCOMPARE(m_screen->v.at(k)->text(), ranks.at(k));
            QCOMPARE(m_screen->t.at(k)->text(), QStringLiteral("t%1").arg(k + 1));
            QCOMPARE(m_screen->x.at(k)->text(), k == 2 ? QStringLiteral("5 X") : QString());
        }
        QCOMPARE(m_screen->cardname, u"s2");
    }

    // One cycle: the opening result, the marks, the draw moment with its 3-second pause,
    // the 5-second spin onto the server's result, and the winnings of the draw revealed.
    // Neither the last-chance notice nor the check-time overlay is left up.
    void cycle()
    {
        const qint64 draw = 1700000000;
        for (int k = 0; k < 2; ++k) // GetDetails and GetLastResult
            QVERIFY(m_net->respond("method=gameid", details(45, draw)));
        QVERIFY(m_net->respond("getresult", results(5, 1)));
        run(1.1);
        QCOMPARE(m_screen->resultText()->text(), u"5S\n1X");
        QVERIFY(!m_screen->LOADINGcHECKTIME->shown());
        QVERIFY(!m_screen->LoadingWindoww->shown());
        // The first stop after the lobby asks the winnings once.
        QCOMPARE(m_net->count("method=lastwon"), 1);
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("lastwon&uname=ann&gid=1700000000")));
        QVERIFY(m_net->respond("method=gameid", details(45, draw))); // asked at the stop

        // At 30 s the details are asked again; an answer that moves the countdown to 27 s
        // jumps over the 28-second mark, and the notice goes all the same.
        m_screen->alertsound->play();
        run(5.0);
        QVERIFY(m_screen->LastChanceWindow->shown());
        QCOMPARE(m_screen->fewtime->playCount(), 1);
        QVERIFY(m_net->respond("method=gameid", details(37, draw)));
        run(0.02);
        QVERIFY(!m_screen->LastChanceWindow->shown());
        run(14.88);
        QVERIFY(m_screen->BetBtn->interactable());
        run(0.2);
        QVERIFY(!m_screen->LastChanceWindow->shown());
        QVERIFY(!m_screen->BetBtn->interactable());
        QVERIFY(m_screen->ResultShowText->shown());
        run(2.0);
        QVERIFY(!m_screen->ResultShowText->shown());

        // The draw moment: betting closes until the next draw's details arrive, the alert
        // sound stops, three seconds later the results are asked; the wheel turns for five.
        const int asked = m_net->count("getresult");
        run(9.0);
        QVERIFY(!m_screen->timercheck);
        QVERIFY(!m_screen->BetBtn->interactable());
        QVERIFY(!m_screen->alertsound->playing());
        QVERIFY(m_screen->livedrawtime->text().isEmpty());
        QVERIFY(m_net->respond("method=gameid", details(71, draw + 60))); // the next draw
        run(0.02);
        QVERIFY(m_screen->BetBtn->interactable());
        run(1.98);
        QCOMPARE(m_net->count("getresult"), asked);
        run(1.2);
        QCOMPARE(m_net->count("getresult"), asked + 1);
        m_screen->LOADINGcHECKTIME->show();
        QVERIFY(m_net->respond("getresult", results(40, 2)));
        QCOMPARE(m_wheel->spinDuration, 5);
        run(4.9);
        QVERIFY(m_wheel->IsSpinning());
        const int detailsAsked = m_net->count("method=gameid");
        run(0.2);
        QCOMPARE(m_screen->resultText()->text(), u"AH\n2X");
        QVERIFY(!m_screen->LOADINGcHECKTIME->shown());
        QCOMPARE(m_net->count("method=gameid"), detailsAsked + 1);
        // Every later stop asks twice, for the draw the wheel revealed, not the next one.
        QCOMPARE(m_net->count("method=lastwon"), 3);
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("gid=1700000000")));
        QVERIFY(m_net->respond("method=lastwon", R"({"message":"success","won":150})"));
        QVERIFY(m_screen->WonAlertWindow->shown());
        QCOMPARE(m_screen->alertwinText->text(), u"You Won 150");
        QCOMPARE(m_screen->boxwintext->text(), u"WON:150");
        run(1.1);
        QVERIFY(!m_screen->WonAlertWindow->shown());
    }
};

QTEST_GUILESS_MAIN(TestDraw52)
#include "test_draw52.moc"
