#include "wheel/PickerWheel.h"

#include "core/Log.h"
#include "core/Scene.h"

#include <cmath>
#include <exception>

// fmod keeps the sign of the angle, so a negative remainder is lifted by a full turn: a ring at
// -3510 gives -270 and is reported at 90.
double WheelRing::reported() const
{
    double a = std::fmod(m_angle, 360.0);
    if (a < 0)
        a += 360.0;
    return a;
}

PickerWheel::PickerWheel(Scene *scene, bool singleWheel)
    : Controller(scene),
      isSingleWheel(singleWheel),
      indicator(new Panel(this, true)),
      indicator2(new Panel(this, !singleWheel)),
      wheelCircle(new WheelRing(this)),
      wheelCircle2(new WheelRing(this)),
      audioSource(new Sound(this)),
      rand(QRandomGenerator::securelySeeded())
{
}

// Ring 2 is the second ring, every other number the first. The piece gets its place and Index in
// setUp(), so add it before start().
WheelPiece *PickerWheel::addPiece(int ring, const QString &icon, const QString &label, int amount)
{
    auto *p = new WheelPiece(icon, label, amount, this);
    (ring == 2 ? wheelPieces2 : wheelPieces).append(p);
    return p;
}

void PickerWheel::start()
{
    if (!screen() && scene()) {
        for (Controller *c : scene()->controllers()) {
            if (auto *owner = qobject_cast<WheelOwner *>(c)) {
                m_screenObject = c;
                m_screen = owner;
                break;
            }
        }
    }
    setUp();
    wantFrames();
}

// Whole degrees by integer division: 12 pieces give 30, 52 give 6, none give 0. Layout and landing
// share this value, so they agree.
double PickerWheel::pieceAngleFor(int count)
{
    return count > 0 ? double(360 / count) : 0.0;
}

// More pieces make each one smaller: piecesMin or fewer give pieceMaxSize, piecesMax or more give
// pieceMinSize. Equal limits skip the division by zero and give pieceMaxSize.
QSizeF PickerWheel::pieceSizeFor(int count) const
{
    double t = 0;
    if (piecesMax != piecesMin)
        t = std::clamp(double(count - piecesMin) / double(piecesMax - piecesMin), 0.0, 1.0);
    return QSizeF(pieceMinSize.width() + (pieceMaxSize.width() - pieceMinSize.width()) * (1 - t),
                  pieceMinSize.height() + (pieceMaxSize.height() - pieceMinSize.height()) * (1 - t));
}

void PickerWheel::setUp()
{
    if (wheelPieces.isEmpty())
        qCWarning(lcWheel) << "the wheel has no pieces";
    pieceAngle = pieceAngleFor(int(wheelPieces.size()));
    halfPieceAngle = pieceAngle * 0.5;
    halfPieceAngleWithPaddings = halfPieceAngle * 0.75;
    if (!isSingleWheel) {
        pieceAngle2 = pieceAngleFor(int(wheelPieces2.size()));
        halfPieceAngle2 = pieceAngle2 * 0.5;
        halfPieceAngleWithPaddings2 = halfPieceAngle2 * 0.75;
    }

    // Drawing: piece i of ring 1 sits at -i x pieceAngle with its separator line half a
    // piece further on. Ring 2 turns the other way (its spin ends at -j x pieceAngle2), so
    // its pieces are laid out counter-clockwise: the drawn suit then comes to rest under
    // indicator2 at the top, as ring 1's card does under indicator.
    m_size1 = pieceSizeFor(int(wheelPieces.size()));
    for (int i = 0; i < wheelPieces.size(); ++i)
        wheelPieces[i]->place(-(pieceAngle * i), -(halfPieceAngle + pieceAngle * i));
    if (!isSingleWheel) {
        m_size2 = pieceSizeFor(int(wheelPieces2.size()));
        for (int j = 0; j < wheelPieces2.size(); ++j)
            wheelPieces2[j]->place(pieceAngle2 * j, halfPieceAngle2 + pieceAngle2 * j);
    }

    // The totals start afresh on each call. Chances 1, 0 and 3 give weights 1, 1 and 4 and the
    // non-zero indices 0 and 2.
    accumulatedWeight = 0;
    nonZeroChancesIndices.clear();
    for (int i = 0; i < wheelPieces.size(); ++i) {
        WheelPiece *p = wheelPieces[i];
        accumulatedWeight += p->Chance;
        p->_weight = accumulatedWeight;
        p->Index = i;
        if (p->Chance > 0)
            nonZeroChancesIndices.append(i);
    }
    for (int j = 0; j < wheelPieces2.size(); ++j)
        wheelPieces2[j]->Index = j;
    if (nonZeroChancesIndices.isEmpty())
        qCWarning(lcWheel) << "You can't set all pieces chance to zero";

    // The clip and volume are picked up here, so set them before start(); the Sound from the
    // constructor was made without a clip.
    audioSource->deleteLater();
    audioSource = new Sound(this, tickAudioClip);
    audioSource->setVolume(volume);
    emit piecesChanged();
}

// Middle of the padded span of piece i, with each end rounded first. For i = 3, P = 30 and h =
// 11.25 the ends are -101 and -79, which gives -90.
double PickerWheel::landingAngle(int i, double P, double h)
{
    const double a = std::nearbyint(std::fmod(-i * P - h, 360.0));
    const double b = std::nearbyint(std::fmod(-i * P + h, 360.0));
    return std::nearbyint((a + b) / 2);
}

double PickerWheel::landingAngleSingle(int i, double P, double h)
{
    return std::nearbyint((std::fmod(-i * P - h, 360.0) + std::fmod(-i * P + h, 360.0)) / 2);
}

void PickerWheel::setSpinDuration(int s)
{
    if (s != spinDuration) {
        spinDuration = s;
        emit spinDurationChanged();
    }
}

void PickerWheel::setSpinning(bool on)
{
    if (on != _isSpinning) {
        _isSpinning = on;
        emit spinningChanged();
    }
}

// The last piece wins when several carry the amount; -1 means none does.
static int lastIndexOf(const QList<WheelPiece *> &ring, int amount, bool logCardType)
{
    int found = -1;
    for (int k = 0; k < ring.size(); ++k) {
        if (ring[k]->Amount == amount) {
            if (logCardType)
                qCInfo(lcWheel) << "card Type" << ring[k]->Amount;
            found = k;
        }
    }
    return found;
}

void PickerWheel::abandon(const char *what, int index)
{
    // A result with no piece of its own must not wedge the wheel: this spin is dropped and
    // the next one is taken as usual. Its screen hid its areas for the spin, or is still
    // under its loading overlay, and only a stop brings them back: it gets that stop at
    // the next frame, with nothing landed.
    qCWarning(lcWheel) << "spin abandoned:" << what << "has no piece at position" << index;
    m_turn1.active = m_turn2.active = false;
    m_landed = nullptr;
    setSpinning(false);
    indicator->show();
    m_stopPending = true;
    emit spinAbandoned();
}

bool PickerWheel::beginSpin(const SpinState &record, int *index)
{
    if (_isSpinning)
        return false;
    m_spin = record;
    m_stopPending = false; // this spin's own stop brings the screen back
    setSpinning(true);
    if (onSpinStartEvent)
        onSpinStartEvent();
    int i = lastIndexOf(wheelPieces, record.result, false);
    if (i < 0)
        i = record.result - 1;
    if (i < 0 || i >= wheelPieces.size()) {
        abandon("ring 1", i);
        return false;
    }
    m_landed = wheelPieces[i];
    *index = i;
    return true;
}

void PickerWheel::beginTurn(Turn &turn, WheelRing *ring, double target)
{
    // The turn starts from the ring's orientation as reported (0..360): after a spin the
    // ring rests at a large negative angle, and starting from there would shorten the turn.
    ring->setAngle(ring->reported());
    turn.active = true;
    turn.from = ring->angle();
    turn.to = target;
    // Copied, so a refused Spin() that changes spinDuration leaves the running turn alone.
    turn.duration = spinDuration;
    turn.elapsed = 0;
}

bool PickerWheel::stepTurn(Turn &turn, WheelRing *ring, double dt)
{
    turn.elapsed += dt;
    const double t = turn.duration > 0 ? std::min(turn.elapsed / turn.duration, 1.0) : 1.0;
    // The last frame takes the target itself, so the resting angle depends neither on the curve
    // nor on frame timing. A duration of zero or less gets there on the first frame.
    ring->setAngle(t >= 1.0 ? turn.to : turn.from + (turn.to - turn.from) * m_curve.valueForProgress(t));
    if (t >= 1.0) {
        turn.active = false;
        return true;
    }
    return false;
}

void PickerWheel::Spin(int result, int ratio, int cardtype, int spinduration, int mainresult)
{
    if (indicator)
        indicator->hide();
    setSpinDuration(spinduration);
    SpinState record;
    record.twoRings = true;
    record.result = result;
    record.ratio = ratio;
    record.mainresult = mainresult;
    int i = 0;
    if (!beginSpin(record, &i))
        return;

    int j = lastIndexOf(wheelPieces2, cardtype, true);
    if (j < 0)
        j = cardtype;
    if (j < 0 || j >= wheelPieces2.size())
        return abandon("ring 2", j);

    const double a1 = landingAngle(i, pieceAngle, halfPieceAngleWithPaddings);
    const double a2 = landingAngle(j, pieceAngle2, halfPieceAngleWithPaddings2);

    m_spin.prevAngle = m_spin.currentAngle = wheelCircle->reported();
    m_spin.prevAngle2 = m_spin.currentAngle2 = wheelCircle2->reported();
    m_spin.isIndicatorOnTheLine = false;

    // Two full turns per second of the spin; ring 2 counter-clockwise, ring 1 clockwise.
    beginTurn(m_turn2, wheelCircle2, a2 + 720.0 * spinDuration);
    beginTurn(m_turn1, wheelCircle, -(a1 + 720.0 * spinDuration));
}

void PickerWheel::SpinSingle(int result, int spinduration)
{
    setSpinDuration(spinduration);
    SpinState record;
    record.twoRings = false;
    record.result = result;
    int i = 0;
    if (!beginSpin(record, &i))
        return;

    m_spin.prevAngle = m_spin.currentAngle = wheelCircle->reported();
    m_spin.isIndicatorOnTheLine = true;
    m_turn2.active = false;
    beginTurn(m_turn1, wheelCircle, -(landingAngleSingle(i, pieceAngle, halfPieceAngleWithPaddings) + 720.0 * spinDuration));
}

void PickerWheel::frame(double dt)
{
    if (m_stopPending) {
        m_stopPending = false;
        stopAbandoned();
    }
    if (!m_turn1.active && !m_turn2.active)
        return;
    if (m_turn2.active) {
        stepTurn(m_turn2, wheelCircle2, dt);
        tick(m_spin.prevAngle2, m_spin.currentAngle2, wheelCircle2);
    }
    if (m_turn1.active) {
        const bool done = stepTurn(m_turn1, wheelCircle, dt);
        flicker();
        tick(m_spin.prevAngle, m_spin.currentAngle, wheelCircle);
        if (done) {
            if (m_spin.twoRings)
                stopTwoRings();
            else
                stopOneRing();
        }
    }
}

void PickerWheel::tick(double &prev, double &current, WheelRing *ring)
{
    // Ring 1's half piece is the step for both rings; the flag they share makes every
    // second passage sound, and lets the two rings' passages alternate it.
    if (std::abs(prev - current) >= halfPieceAngle) {
        if (m_spin.isIndicatorOnTheLine) {
            audioSource->play();
            prev = current;
            m_spin.isIndicatorOnTheLine = false;
        } else {
            prev = current;
            m_spin.isIndicatorOnTheLine = true;
        }
    }
    current = ring->reported();
}

void PickerWheel::flicker()
{
    if (WheelOwner *s = screen())
        s->showFlicker(rand);
}

void PickerWheel::stopScreen(const WheelStop &stop)
{
    WheelOwner *d = screen();
    if (!d)
        return;
    const QString name = d->wheelOwnerName();
    try {
        if (!d->runStopSteps(stop))
            qCWarning(lcWheel).noquote() << "stop steps of the" << name << "screen cut short: a field is missing";
    } catch (const std::exception &e) {
        qCWarning(lcWheel).noquote() << "stop steps of the" << name << "screen failed:" << e.what();
    } catch (...) {
        qCWarning(lcWheel).noquote() << "stop steps of the" << name << "screen failed";
    }
}

void PickerWheel::stopTwoRings()
{
    setSpinning(false);
    const WheelStop stop{false, m_spin.mainresult, m_spin.ratio, m_landed};
    // The 16-card and 52-card screens run their stop steps before the pointer returns,
    // the 12-card screen after it.
    const bool before = screen() && screen()->stopsBeforeIndicator();
    if (before)
        stopScreen(stop);
    indicator->show();
    if (!before)
        stopScreen(stop);
    finishSpin();
}

void PickerWheel::stopOneRing()
{
    setSpinning(false);
    stopScreen(WheelStop{true, m_spin.mainresult, m_spin.ratio, m_landed});
    finishSpin();
}

void PickerWheel::stopAbandoned()
{
    // The stop steps as after a turn, with nothing landed: the result text names the code
    // given (two rings) or stays empty (one ring), and the areas, overlays and winnings come
    // back as at every stop.
    stopScreen(WheelStop{!m_spin.twoRings, m_spin.mainresult, m_spin.ratio, nullptr});
    finishSpin();
}

void PickerWheel::finishSpin()
{
    if (onSpinEndEvent && m_landed)
        onSpinEndEvent(m_landed);
    onSpinStartEvent = nullptr;
    onSpinEndEvent = nullptr;
}
