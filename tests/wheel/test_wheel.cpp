// The result wheel: geometry, landing, refused spins, fallbacks, ticks and the stop steps
// it runs on the draw screens of its scene.
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/tables/GameDefinition.h"
#include "draw/DrawScreen.h"
#include "wheel/PickerWheel.h"
#include "scenes/SceneCatalog.h"

#include <QSet>
#include <QtTest>
#include <cmath>
#include <memory>

// A draw screen that records what the wheel does to it.
class RecordingScreen : public DrawScreen
{
    Q_OBJECT
public:
    RecordingScreen(Scene *s, const QString &game, QStringList *log, PickerWheel **wheel)
        : DrawScreen(s), m_game(*SceneCatalog::game(game)), m_log(log), m_wheel(wheel) {}
    const GameDefinition &definition() const override { return m_game; }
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

    TextLabel *result = new TextLabel(this);
    Panel *loading = new Panel(this, true);
    Panel *checkTime = new Panel(this, true);

private:
    void note(const QString &what)
    {
        const bool ind = *m_wheel && (*m_wheel)->indicator->shown();
        m_log->append(QStringLiteral("%1 %2 indicator=%3").arg(m_game.code, what).arg(ind));
    }
    const GameDefinition &m_game;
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
    RecordingScreen *addScreen(const QString &g)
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
        RecordingScreen *screen = addScreen(QStringLiteral("12card"));
        m_scene->start();
        if (abandoned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spin abandoned"));
        m_wheel->Spin(result, 1, cardtype, 1, result);
        run(1.2);
        QVERIFY(!m_wheel->IsSpinning());
        if (abandoned) {
            // The spin never turned, but its screen gets the stop all the same, with the
            // code it was given and nothing landed.
            QCOMPARE(m_log.size(), 4);
            QVERIFY(m_log.last().contains(QStringLiteral("LastWin text=c%1|1X").arg(result)));
            QVERIFY(!screen->loading->shown());
            QVERIFY(!m_wheel->landedPiece());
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

    // Each card screen's stop steps as one unit, in order; the 52-card and 16-card screens
    // run theirs before the pointer returns, the 12-card screen after it. While the wheel
    // turns, each screen flickers through its own range of codes, the highest left out.
    void stopStepsInOrder_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("flickerTop");
        QTest::addColumn<bool>("indicatorDuringSteps");
        QTest::addColumn<bool>("checkTimeHidden");
        QTest::newRow("52-card") << "52card" << 51 << false << true;
        QTest::newRow("16-card") << "16card" << 15 << false << false;
        QTest::newRow("12-card") << "12card" << 11 << true << true;
    }
    void stopStepsInOrder()
    {
        QFETCH(QString, game);
        QFETCH(int, flickerTop);
        QFETCH(bool, indicatorDuringSteps);
        QFETCH(bool, checkTimeHidden);
        makeWheel(12, 4);
        RecordingScreen *screen = addScreen(game); // the one draw screen of the scene
        if (game == u"16card")
            screen->checkTime = nullptr; // the 16-card screen has no such overlay and needs none
        m_scene->start();
        QCOMPARE(m_wheel->screen(), screen);
        bool started = false;
        WheelPiece *ended = nullptr;
        m_wheel->OnSpinStart([&] { started = true; });
        m_wheel->OnSpinEnd([&](WheelPiece *p) { ended = p; });
        m_wheel->Spin(5, 3, 2, 1, 5);
        QVERIFY(started);

        QSet<int> seen;
        for (int f = 0; f < 55; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            seen.insert(screen->result->text().mid(1).toInt());
        }
        QVERIFY(seen.size() > 3);
        for (int code : seen)
            QVERIFY2(code >= 1 && code < flickerTop, qPrintable(QString::number(code)));
        QVERIFY(m_log.isEmpty());
        run(0.2);

        const QString tail = QStringLiteral(" indicator=%1").arg(int(indicatorDuringSteps));
        const QString g = game + QLatin1Char(' ');
        const QStringList expected = {g + "GetDetailsNow" + tail, g + "VisResult" + tail, g + "GetResultUpdate" + tail,
                                      g + "LastWin text=c5|3X" + tail};
        QCOMPARE(m_log, expected);
        QVERIFY(m_wheel->indicator->shown());
        QVERIFY(!screen->loading->shown());
        if (screen->checkTime)
            QCOMPARE(!screen->checkTime->shown(), checkTimeHidden);
        QCOMPARE(ended, m_wheel->wheelPieces[4]);
    }

    void stopStepsCutShortAndActionsCleared()
    {
        makeWheel(12, 4);
        RecordingScreen *s12 = addScreen(QStringLiteral("12card"));
        m_scene->start();
        bool started = false;
        WheelPiece *ended = nullptr;
        m_wheel->OnSpinStart([&] { started = true; });
        m_wheel->OnSpinEnd([&](WheelPiece *p) { ended = p; });
        m_wheel->Spin(5, 3, 2, 1, 5);
        run(1.2);
        QVERIFY(started && ended);

        // The actions are cleared after the spin: the next one runs without them.
        started = false;
        ended = nullptr;
        m_log.clear();
        s12->loading->show();
        s12->checkTime = nullptr; // a missing field cuts the 12-card unit short
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("12card screen cut short"));
        m_wheel->Spin(1, 1, 1, 1, 1);
        run(1.2);
        QVERIFY(!started && !ended);
        QCOMPARE(m_log.size(), 3); // the unit stops before LastWin
        QVERIFY(!m_log.last().contains("LastWin"));
        QVERIFY(s12->loading->shown());
        QVERIFY(m_wheel->indicator->shown());
    }

    void singleRingStop()
    {
        makeWheel(10, 0, 1, true);
        RecordingScreen *s12 = addScreen(QStringLiteral("12card"));
        RecordingScreen *num = addScreen(QStringLiteral("number"));
        m_wheel->setScreen(num); // the screen the scene hands the wheel, whatever else is there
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
        QVERIFY(!num->loading->shown() && !num->checkTime->shown());
        QCOMPARE(m_log.size(), 4);
        QVERIFY(m_log.last().contains("LastWin text=L4"));
        QVERIFY(s12->result->text().isEmpty()); // the wheel touches no other screen
    }
};

QTEST_GUILESS_MAIN(TestWheel)
#include "test_wheel.moc"
