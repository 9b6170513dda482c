// The result wheel: geometry, landing, refused spins, fallbacks, ticks and the stop steps
// it runs on the draw screens of its scene.
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "draw/DrawScreen.h"
#include "wheel/PickerWheel.h"

#include <QSet>
#include <QtTest>
#include <cmath>
#include <memory>

// A draw screen that records what the wheel does to it.
class RecordingScreen : public DrawScreen
{
    Q_OBJECT
public:
    RecordingScreen(Scene *s, Game g, QStringList *log, PickerWheel **wheel)
        : DrawScreen(s), m_game(g), m_log(log), m_wheel(wheel) {}
    Game game() const override { return m_game; }
    QString getCard(int code) const override { return QStringLiteral("c%1").arg(code); }
    void GetDetailsNow() override { note("GetDetailsNow"); }
    void VisResult() override { note("VisResult"); }
    void GetResultUpdate() override { note("GetResultUpdate"); }
    void LastWin() override { note("LastWin text=" + result->text().replace('\n', '|')); }
    void UpdateBalance() override {}
    TextLabel *resultText() const override { return result; }
    TextLabel *gameidLabel() const override { return nullptr; }
    Panel *loadingWindow() const override { return loading; }
    Panel *loadingCheckTime() const override { return checkTime; }
    Panel *waitCanvas() const override { return wait; }

    TextLabel *result = new TextLabel(this);
    Panel *loading = new Panel(this, true);
    Panel *checkTime = new Panel(this, true);
    Panel *wait = new Panel(this, true);

private:
    void note(const QString &what)
    {
        const bool ind = *m_wheel && (*m_wheel)->indicator->shown();
        m_log->append(QStringLiteral("%1 %2 indicator=%3").arg(int(m_game)).arg(what).arg(ind));
    }
    Game m_game;
    QStringList *m_log;
    PickerWheel **m_wheel;
};

class TestWheel : public QObject
{
    Q_OBJECT

    std::unique_ptr<Scene> m_scene;
    PickerWheel *m_wheel = nullptr;
    QStringList m_log;

    PickerWheel *makeWheel(int ring1, int ring2, int firstAmount = 1, bool single = false)
    {
        m_scene = std::make_unique<Scene>(QStringLiteral("test"));
        m_log.clear();
        m_wheel = new PickerWheel(m_scene.get(), single);
        for (int k = 0; k < ring1; ++k)
            m_wheel->addPiece(1, QString(), QStringLiteral("L%1").arg(firstAmount + k), firstAmount + k);
        for (int k = 0; k < ring2; ++k)
            m_wheel->addPiece(2, QString(), QString(), k + 1);
        return m_wheel;
    }
    RecordingScreen *addScreen(Game g)
    {
        return new RecordingScreen(m_scene.get(), g, &m_log, &m_wheel);
    }
    static void run(double seconds, double dt = 1.0 / 60)
    {
        for (double t = 0; t < seconds; t += dt)
            FrameClock::instance()->advance(dt);
    }
    static double mod360(double a) { double m = std::fmod(a, 360); return m < 0 ? m + 360 : m; }

private slots:
    void initTestCase() { Sound::setAudioEnabled(false); }

    void pieceGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("half");
        QTest::addColumn<double>("padded");
        QTest::newRow("12") << 12 << 30.0 << 15.0 << 11.25;
        QTest::newRow("13 by whole-number division") << 13 << 27.0 << 13.5 << 10.125;
        QTest::newRow("16 gives 22, not 22.5") << 16 << 22.0 << 11.0 << 8.25;
    }
    void pieceGeometry()
    {
        QFETCH(int, count);
        makeWheel(count, 4);
        m_scene->start();
        QFETCH(double, angle);
        QFETCH(double, half);
        QFETCH(double, padded);
        QCOMPARE(m_wheel->pieceAngle, angle);
        QCOMPARE(m_wheel->halfPieceAngle, half);
        QCOMPARE(m_wheel->halfPieceAngleWithPaddings, padded);
        // Piece i at -i x pieceAngle, its line half a piece on; ring 2 at 90 degrees a piece.
        WheelPiece *last = m_wheel->wheelPieces.last();
        QCOMPARE(last->angle(), -(count - 1) * angle);
        QCOMPARE(last->lineAngle(), -(half + (count - 1) * angle));
        QCOMPARE(last->Index, count - 1);
        QCOMPARE(m_wheel->pieceAngle2, 90.0);
    }

    void pieceSizeBetweenBounds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("fewest pieces, largest") << 2 << QSizeF(144, 213);
        QTest::newRow("most pieces, smallest") << 20 << QSizeF(81, 146);
        QTest::newRow("beyond the bounds clamps") << 30 << QSizeF(81, 146);
        QTest::newRow("halfway") << 11 << QSizeF(112.5, 179.5);
    }
    void pieceSizeBetweenBounds()
    {
        QFETCH(int, count);
        makeWheel(count, 4);
        m_scene->start();
        QFETCH(QSizeF, size);
        QCOMPARE(m_wheel->pieceSize(), size);
    }

    void landing_data()
    {
        QTest::addColumn<int>("ring1");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cardtype");
        QTest::addColumn<int>("duration");
        QTest::addColumn<double>("end1");
        QTest::addColumn<double>("end2");
        QTest::newRow("QD, clubs, 5 s") << 12 << 5 << 3 << 5 << -3480.0 << 3420.0;
        QTest::newRow("first piece, first suit") << 12 << 1 << 1 << 5 << -3600.0 << 3600.0;
        QTest::newRow("last piece, hearts, 1 s") << 12 << 12 << 4 << 1 << 330.0 - 720 << -270.0 + 720;
        QTest::newRow("16 pieces of 22 degrees") << 16 << 16 << 2 << 5 << 330.0 - 3600 << -90.0 + 3600;
    }
    void landing()
    {
        QFETCH(int, ring1);
        QFETCH(int, result);
        QFETCH(int, cardtype);
        QFETCH(int, duration);
        QFETCH(double, end1);
        QFETCH(double, end2);
        makeWheel(ring1, 4);
        m_scene->start();
        m_wheel->Spin(result, 2, cardtype, duration, result);
        QVERIFY(m_wheel->IsSpinning());
        QVERIFY(!m_wheel->indicator->shown());

        // Halfway in time the quartic ease is halfway in angle: the turn interpolates the
        // angle itself, through every full turn.
        run(duration / 2.0, duration / 600.0);
        QVERIFY(std::abs(m_wheel->wheelCircle->angle() - end1 / 2) < std::abs(end1) * 0.02);
        run(duration / 2.0 + 0.1, duration / 600.0);

        QVERIFY(!m_wheel->IsSpinning());
        QCOMPARE(m_wheel->wheelCircle->angle(), end1);
        QCOMPARE(m_wheel->wheelCircle2->angle(), end2);
        QCOMPARE(m_wheel->landedPiece()->Amount, result);
        // The landed piece and the drawn suit are under their pointers at the top.
        QCOMPARE(mod360(m_wheel->landedPiece()->angle() + end1), 0.0);
        QCOMPARE(mod360(m_wheel->wheelPieces2[cardtype - 1]->angle() + end2), 0.0);
        QVERIFY(m_wheel->indicator->shown());

        // The next spin starts from where this one rests and turns the full way again.
        m_wheel->Spin(result, 1, cardtype, duration, result);
        run(duration / 2.0, duration / 600.0);
        const double start = mod360(end1);
        QVERIFY(std::abs(m_wheel->wheelCircle->angle() - (start + (end1 - start) / 2)) < std::abs(end1) * 0.02);
    }

    void landingAngleFormulas()
    {
        // Both forms give exactly -i x P for every piece of a ring of whole-number angles.
        for (double P : {30.0, 27.0, 22.0, 90.0})
            for (int i = 0; i < int(360 / P); ++i) {
                QCOMPARE(PickerWheel::landingAngle(i, P, P * 0.375), std::fmod(-i * P, 360.0) + 0.0);
                QCOMPARE(PickerWheel::landingAngleSingle(i, P, P * 0.375), std::fmod(-i * P, 360.0) + 0.0);
            }
    }

    void secondSpinWhileSpinning()
    {
        makeWheel(12, 4);
        m_scene->start();
        m_wheel->Spin(5, 1, 3, 5, 5);
        run(1.0);
        m_wheel->indicator->show();
        m_wheel->Spin(9, 1, 1, 2, 9);
        QVERIFY(!m_wheel->indicator->shown());        // hidden even though refused
        QCOMPARE(m_wheel->spinDuration, 2);           // overwritten even though refused
        m_wheel->SpinSingle(3, 7);
        QCOMPARE(m_wheel->spinDuration, 7);
        run(4.1);                                      // the first spin's own 5 seconds
        QVERIFY(!m_wheel->IsSpinning());
        QCOMPARE(m_wheel->wheelCircle->angle(), -3480.0);
        QCOMPARE(m_wheel->landedPiece()->Amount, 5);
        QVERIFY(m_wheel->indicator->shown());
    }

    void fallbackLookup_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cardtype");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<int>("landedIndex");
        // Ring 1 holds amounts 101..112, so every result falls back to result - 1.
        QTest::newRow("result - 1 is a piece") << 5 << 1 << false << 4;
        QTest::newRow("result - 1 past the ring") << 40 << 1 << true << -1;
        QTest::newRow("code 0") << 0 << 1 << true << -1;
        QTest::newRow("cardtype past ring 2") << 5 << 9 << true << -1;
    }
    void fallbackLookup()
    {
        QFETCH(int, result);
        QFETCH(int, cardtype);
        QFETCH(bool, abandoned);
        QFETCH(int, landedIndex);
        makeWheel(12, 4, 101);
        RecordingScreen *screen = addScreen(Game::Card12);
        m_scene->start();
        if (abandoned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spin abandoned"));
        m_wheel->Spin(result, 1, cardtype, 1, result);
        run(1.2);
        QVERIFY(!m_wheel->IsSpinning());
        if (abandoned) {
            QVERIFY(m_log.isEmpty()); // no stop steps for a spin that never turned
            QVERIFY(screen->loading->shown());
        } else {
            QCOMPARE(m_wheel->landedPiece(), m_wheel->wheelPieces[landedIndex]);
        }
        // The wheel is not wedged: the next spin turns and stops as usual.
        m_wheel->Spin(103, 1, 2, 1, 103);
        QVERIFY(m_wheel->IsSpinning());
        run(1.2);
        QVERIFY(!m_wheel->IsSpinning());
        QCOMPARE(m_wheel->landedPiece()->Amount, 103);
        QVERIFY(m_wheel->indicator->shown());
    }

    void ticksOverWholeSpin()
    {
        // With frames fine enough to see every passage, a tick sounds about once per piece
        // that passes the pointer (every second half-piece passage; the 359-to-0 jump of
        // each turn takes the place of the passage it cuts short). Ring 1 alone, from 0 to
        // 120 - 3600 degrees at 30 degrees a piece.
        makeWheel(12, 0, 1, true);
        m_scene->start();
        m_wheel->SpinSingle(5, 5);
        run(5.1, 0.001);
        const int ticks = m_wheel->tickCount();
        const double pieces = 3480.0 / 30;
        const double turns = 3480.0 / 360;
        QVERIFY2(ticks >= pieces - turns - 2 && ticks <= pieces + 1, qPrintable(QString::number(ticks)));

        // At display rate the wheel at full speed moves more than a piece a frame: one
        // passage per frame at most, so fewer ticks, never more than half the frames.
        makeWheel(12, 0, 1, true);
        m_scene->start();
        m_wheel->SpinSingle(5, 5);
        run(5.1, 1.0 / 60);
        QVERIFY(m_wheel->tickCount() > 0);
        QVERIFY(m_wheel->tickCount() <= 5.1 * 60 / 2 + 1);
    }

    void stopStepsInOrder()
    {
        makeWheel(12, 4);
        RecordingScreen *s12 = addScreen(Game::Card12);
        RecordingScreen *s16 = addScreen(Game::Card16);
        RecordingScreen *s52 = addScreen(Game::Card52);
        s16->checkTime = nullptr; // the 16-card screen has no such overlay and needs none
        m_scene->start();
        bool started = false;
        WheelPiece *ended = nullptr;
        m_wheel->OnSpinStart([&] { started = true; });
        m_wheel->OnSpinEnd([&](WheelPiece *p) { ended = p; });
        m_wheel->Spin(5, 3, 2, 1, 5);
        QVERIFY(started);

        // While it turns the card screens flicker through codes 1..10, 1..14 and 1..50.
        QSet<QString> seen12;
        for (int f = 0; f < 55; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            seen12.insert(s12->result->text());
            QVERIFY(s16->result->text().mid(1).toInt() < 15);
            QVERIFY(s52->result->text().mid(1).toInt() < 51);
        }
        QVERIFY(seen12.size() > 3);
        for (const QString &t : seen12)
            QVERIFY2(t.mid(1).toInt() >= 1 && t.mid(1).toInt() <= 10, qPrintable(t));
        QVERIFY(m_log.isEmpty());
        run(0.2);

        const QStringList expected = {
            "2 GetDetailsNow indicator=0", "2 VisResult indicator=0", "2 GetResultUpdate indicator=0",
            "2 LastWin text=c5|3X indicator=0",
            "1 GetDetailsNow indicator=0", "1 VisResult indicator=0", "1 GetResultUpdate indicator=0",
            "1 LastWin text=c5|3X indicator=0",
            "0 GetDetailsNow indicator=1", "0 VisResult indicator=1", "0 GetResultUpdate indicator=1",
            "0 LastWin text=c5|3X indicator=1"};
        QCOMPARE(m_log, expected);
        QVERIFY(!s12->loading->shown() && !s12->checkTime->shown());
        QVERIFY(!s52->loading->shown() && s52->checkTime->shown()); // only the 12-card's is hidden
        QCOMPARE(ended, m_wheel->wheelPieces[4]);

        // The actions are cleared after the spin: the next one runs without them.
        started = false;
        ended = nullptr;
        m_log.clear();
        s12->loading->show();
        s12->checkTime = nullptr; // a missing field cuts the 12-card unit short
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("12-card screen cut short"));
        m_wheel->Spin(1, 1, 1, 1, 1);
        run(1.2);
        QVERIFY(!started && !ended);
        QCOMPARE(m_log.size(), 4 + 4 + 3); // the 12-card unit stops before LastWin
        QVERIFY(!m_log.last().contains("LastWin"));
        QVERIFY(s12->loading->shown());
    }

    void singleRingStop()
    {
        makeWheel(10, 0, 1, true);
        RecordingScreen *num = addScreen(Game::Number);
        RecordingScreen *s12 = addScreen(Game::Card12);
        m_scene->start();
        m_wheel->indicator->hide();
        m_wheel->SpinSingle(4, 1);
        QVERIFY(!m_wheel->indicator->shown()); // the one-ring spin leaves the indicator alone
        for (int f = 0; f < 50; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            const int digit = num->result->text().toInt();
            QVERIFY(digit >= 1 && digit <= 8);
        }
        run(0.3);
        QVERIFY(!m_wheel->IsSpinning());
        QVERIFY(!num->wait->shown() && !num->loading->shown() && !num->checkTime->shown());
        QCOMPARE(m_log.size(), 4);
        QVERIFY(m_log.last().contains("LastWin text=L4"));
        QVERIFY(s12->result->text().isEmpty()); // a one-ring spin does not touch card screens
    }
};

QTEST_GUILESS_MAIN(TestWheel)
#include "test_wheel.moc"
