#pragma once
// The terminal and a test's own gameserver on one clock, for live tests. The frame clock
// is driven by hand and the server's clock (frozen, see GameServerFixture) follows it: every
// request the terminal sends reaches the server at the terminal's frame time, and the next
// frame runs only once every answer is in. A countdown, a draw and a spin against the real
// server then replay the same way however fast or loaded the machine is.
#include "GameServerFixture.h"

#include <QtTest>
#include <functional>
#include <memory>

class LiveTransport;

class LiveClock
{
public:
    // Stops the frame clock's real-time timer and routes every request (the screens' and the
    // test's own) through the server's clock.
    explicit LiveClock(GameServerFixture &server);
    ~LiveClock();
    LiveClock(const LiveClock &) = delete;
    LiveClock &operator=(const LiveClock &) = delete;

    // One frame of frameMs: the shared time moves, the frame runs, its requests are answered.
    bool frame(int frameMs = kFrameMs);
    // Frames for this much frame time.
    bool run(double seconds, int frameMs = kFrameMs);
    // Frames until done() holds (looked at before each frame); false when it did not within
    // maxSeconds of frame time, or an answer did not come.
    bool runUntil(const std::function<bool()> &done, double maxSeconds, int frameMs = kFrameMs);
    // Without running frames: until no request is in flight (false when one is still out
    // after timeoutMs of real time, which only a broken server causes).
    bool waitForAnswers(int timeoutMs = 30000);

    // Something else between frames that takes no frame time, e.g. a print in flight: frames
    // wait while it holds, as they wait for answers.
    void waitAlsoWhile(std::function<bool()> busy) { m_busy = std::move(busy); }

    int inFlight() const;
    int requestsSent() const;
    double frameSeconds() const { return m_frameMs / 1000.0; } // frame time run so far
    QString lastError() const { return m_error; }

    static constexpr int kFrameMs = 16;

private:
    GameServerFixture &m_server;
    std::unique_ptr<LiveTransport> m_transport;
    qint64 m_frameMs = 0;
    QString m_error;
    std::function<bool()> m_busy;
};

// In a test function: runs frames until cond holds, for at most `seconds` of frame time.
#define LIVE_TRY_VERIFY(clock, cond, seconds)                                                        \
    QVERIFY2((clock).runUntil([&] { return bool(cond); }, seconds),                                  \
             qPrintable(QStringLiteral("%1: %2").arg((clock).lastError(), QStringLiteral(#cond))))
#define LIVE_RUN(clock, seconds) QVERIFY2((clock).run(seconds), qPrintable((clock).lastError()))
