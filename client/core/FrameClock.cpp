/*
 * Passes time to the listeners of frame(), either from a timer that measures each interval or from
 * direct calls to advance(), where both paths meet.
 */
#include "core/FrameClock.h"

#include <QJSEngine>

FrameClock *FrameClock::instance()
{
    static FrameClock *clock = new FrameClock;
    return clock;
}

FrameClock *FrameClock::create(QQmlEngine *, QJSEngine *)
{
    // One clock for the whole program; an engine going away must not take it along.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

FrameClock::FrameClock()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const double dt = m_elapsed.nsecsElapsed() / 1e9;
        m_elapsed.restart();
        advance(dt);
    });
}

void FrameClock::startRealTime(int intervalMs)
{
    // Started before the timer, so that the first tick measures its frame time from this call.
    m_elapsed.start();
    m_timer.start(intervalMs);
}

void FrameClock::stop() { m_timer.stop(); }

void FrameClock::advance(double dt)
{
    // The count and the time move before the signal, so listeners see the current frame's values.
    ++m_frames;
    m_seconds += dt;
    emit frame(dt);
    m_left = m_right = m_middle = false;
}

void FrameClock::notePress(int button)
{
    switch (button) {
    case Qt::LeftButton: m_left = true; break;
    case Qt::RightButton: m_right = true; break;
    case Qt::MiddleButton: m_middle = true; break;
    default: break;
    }
}
