#pragma once
// The result wheel: one or two concentric rings of pieces that turn onto the result a
// draw screen hands over. It never decides a result; where it lands follows from the
// result it is given. While it turns it ticks as pieces pass and has its screen show a
// flickering result text; when it stops it runs that screen's stop steps (result text,
// overlays, winnings) as one unit. The scene hands the wheel its screen (WheelOwner), and
// the screen says what a flicker shows and what a stop does.
//
// Ring angles are degrees about the axis through the screen, counter-clockwise positive,
// 0 being the indicator's position at the top. The QML view (PickerWheelView.qml) binds
// its rotations to wheelCircle.angle / wheelCircle2.angle and places the pieces from
// their angle and lineAngle, sized by pieceSize / pieceSize2.
#include "core/Controller.h"
#include "core/Fields.h"
#include "wheel/WheelOwner.h"
#include "wheel/WheelPiece.h"

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QSizeF>
#include <QVector>
#include <functional>
#include <QtQml/qqmlregistration.h>


// The turning body of a ring: its angle as the view shows it.
class WheelRing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of a wheel")
    Q_PROPERTY(double angle READ angle NOTIFY angleChanged)
public:
    using QObject::QObject;
    double angle() const { return m_angle; }
    void setAngle(double a) { if (a != m_angle) { m_angle = a; emit angleChanged(); } }
    // The angle as reported between 0 and 360.
    double reported() const;
signals:
    void angleChanged();
private:
    double m_angle = 0;
};

class PickerWheel : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
    Q_PROPERTY(bool isSingleWheel MEMBER isSingleWheel CONSTANT)
    Q_PROPERTY(Panel *indicator READ indicatorPanel CONSTANT)
    Q_PROPERTY(Panel *indicator2 READ indicator2Panel CONSTANT)
    Q_PROPERTY(WheelRing *wheelCircle READ ring1 CONSTANT)
    Q_PROPERTY(WheelRing *wheelCircle2 READ ring2 CONSTANT)
    Q_PROPERTY(QQmlListProperty<WheelPiece> wheelPieces READ pieces1 NOTIFY piecesChanged)
    Q_PROPERTY(QQmlListProperty<WheelPiece> wheelPieces2 READ pieces2 NOTIFY piecesChanged)
    Q_PROPERTY(QSizeF pieceSize READ pieceSize NOTIFY piecesChanged)
    Q_PROPERTY(QSizeF pieceSize2 READ pieceSize2 NOTIFY piecesChanged)
    Q_PROPERTY(double pieceAngle READ getPieceAngle NOTIFY piecesChanged)
    Q_PROPERTY(double pieceAngle2 READ getPieceAngle2 NOTIFY piecesChanged)
    Q_PROPERTY(double wheelSize MEMBER wheelSize CONSTANT)
    Q_PROPERTY(int spinDuration READ getSpinDuration NOTIFY spinDurationChanged)
    Q_PROPERTY(bool spinning READ IsSpinning NOTIFY spinningChanged)
public:
    explicit PickerWheel(Scene *scene, bool singleWheel = false);

    // Layout-set fields.
    bool isSingleWheel = false;
    Panel *indicator;             // ring 1's pointer; hidden while a two-ring spin runs
    Panel *indicator2;            // ring 2's pointer
    WheelRing *wheelCircle;       // the turning body of ring 1
    WheelRing *wheelCircle2;      // the turning body of ring 2
    Sound *audioSource;           // plays the tick
    QString tickAudioClip = QStringLiteral("qrc:/assets/sounds/tick.wav");
    double volume = 0.5;
    double pitch = 1;             // QSoundEffect has no pitch control; kept for the layout
    int spinDuration = 5;         // seconds of the current or last spin
    double wheelSize = 1;         // the scale of the wheel's outer container
    QList<WheelPiece *> wheelPieces, wheelPieces2;
    std::function<void()> onSpinStartEvent;
    std::function<void(WheelPiece *)> onSpinEndEvent;
    bool _isSpinning = false;
    QSizeF pieceMinSize{81, 146}, pieceMaxSize{144, 213};
    int piecesMin = 2, piecesMax = 20;
    double pieceAngle = 0, halfPieceAngle = 0, halfPieceAngleWithPaddings = 0;
    double pieceAngle2 = 0, halfPieceAngle2 = 0, halfPieceAngleWithPaddings2 = 0;
    double accumulatedWeight = 0;
    QRandomGenerator rand;
    QList<int> nonZeroChancesIndices;

    // Adds a piece to ring 1 or ring 2 (the wheel owns it). Set-up runs when the scene opens.
    WheelPiece *addPiece(int ring, const QString &icon, const QString &label, int amount);

    // The screen the wheel answers to: a controller of its scene that is a WheelOwner. When
    // the scene hands it none, the wheel takes the first one of its scene when it opens.
    template<class Screen> void setScreen(Screen *screen)
    {
        m_screenObject = screen;
        m_screen = screen;
    }
    WheelOwner *screen() const { return m_screenObject ? m_screen : nullptr; }

    void start() override;
    void setUp();

    // Two-ring spin: result picks the ring-1 piece, cardtype the ring-2 piece; ratio and
    // mainresult are what the screens show at the stop.
    Q_INVOKABLE void Spin(int result, int ratio, int cardtype, int spinduration, int mainresult);
    // One-ring spin.
    Q_INVOKABLE void SpinSingle(int result, int spinduration);
    bool IsSpinning() const { return _isSpinning; }
    void OnSpinStart(std::function<void()> action) { onSpinStartEvent = std::move(action); }
    void OnSpinEnd(std::function<void(WheelPiece *)> action) { onSpinEndEvent = std::move(action); }

    // Landing angle of piece i on a ring of piece angle P and margin h.
    static double landingAngle(int i, double P, double h);       // as Spin computes it
    static double landingAngleSingle(int i, double P, double h); // as SpinSingle computes it
    // Whole-number division of the full turn, as a float (16 pieces give 22).
    static double pieceAngleFor(int count);
    // Piece size for a ring of count pieces, between the size bounds.
    QSizeF pieceSizeFor(int count) const;

    // The landed piece of the current or last spin (nullptr before the first).
    WheelPiece *landedPiece() const { return m_landed; }
    int tickCount() const { return audioSource->playCount(); }

    void frame(double dt) override;

    // Read by the view.
    QQmlListProperty<WheelPiece> pieces1() const { return readOnlyList(this, wheelPieces); }
    QQmlListProperty<WheelPiece> pieces2() const { return readOnlyList(this, wheelPieces2); }
    QSizeF pieceSize() const { return m_size1; }
    QSizeF pieceSize2() const { return m_size2; }
    double getPieceAngle() const { return pieceAngle; }
    double getPieceAngle2() const { return pieceAngle2; }
    int getSpinDuration() const { return spinDuration; }
    Panel *indicatorPanel() const { return indicator; }
    Panel *indicator2Panel() const { return indicator2; }
    WheelRing *ring1() const { return wheelCircle; }
    WheelRing *ring2() const { return wheelCircle2; }

signals:
    void piecesChanged();
    void spinDurationChanged();
    void spinningChanged();
    void spinAbandoned();

private:
    struct Turn
    {
        bool active = false;
        double from = 0, to = 0, duration = 0, elapsed = 0;
    };
    // One record per spin.
    struct SpinState
    {
        bool twoRings = true;
        int result = 0, ratio = 0, mainresult = 0;
        double prevAngle = 0, currentAngle = 0, prevAngle2 = 0, currentAngle2 = 0;
        bool isIndicatorOnTheLine = false;
    };

    void setSpinDuration(int s);
    void setSpinning(bool on);
    // Drops a spin whose result has no piece; its screen still gets its stop at the next
    // frame.
    void abandon(const char *what, int index);
    // The start both spins share: refused while spinning; otherwise the spin's record is
    // taken, the wheel is marked spinning, the start event runs and ring 1's piece is found
    // (false: abandoned).
    bool beginSpin(const SpinState &record, int *index);
    void beginTurn(Turn &turn, WheelRing *ring, double target);
    // Advances a turn by dt; true when it completed in this update.
    bool stepTurn(Turn &turn, WheelRing *ring, double dt);
    void tick(double &prev, double &current, WheelRing *ring);
    void flicker();
    void stopTwoRings();
    void stopOneRing();
    void stopAbandoned();
    // The screen's stop steps as one unit: a missing field, or a step that throws, skips
    // the rest of the unit and nothing else.
    void stopScreen(const WheelStop &stop);
    void finishSpin();

    QPointer<QObject> m_screenObject;
    WheelOwner *m_screen = nullptr; // while m_screenObject lives
    QEasingCurve m_curve{QEasingCurve::InOutQuart};
    Turn m_turn1, m_turn2;
    SpinState m_spin;
    WheelPiece *m_landed = nullptr;
    bool m_stopPending = false; // an abandoned spin's stop, run at the next frame
    QSizeF m_size1, m_size2;
};
