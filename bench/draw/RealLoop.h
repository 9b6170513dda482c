#pragma once
// Waiting as the terminal runs: in an event loop of its own, with nothing else in it.
// QTest's waits handle events in rounds with a 10 ms sleep between them, so a timer of the
// screen (the 16 ms frame clock) fires up to 10 ms late, the window's next frame with it,
// and frame intervals measured inside such a wait show that sleep rather than the screen.
#include "core/FrameClock.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace RealLoop {

// Runs the event loop for ms milliseconds.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, asked after every frame of the frame clock (which
// runs in real time), or until timeoutMs have passed. Returns done().
inline bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto c = QObject::connect(FrameClock::instance(), &FrameClock::frame, &loop, [&] {
        if (done())
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(c);
    return done();
}

} // namespace RealLoop
