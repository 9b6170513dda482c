/*
 * Runs frames by hand and holds each one until the requests it caused are answered. A frame moves
 * the server's time, advances the frame clock, then waits; the transport installed here counts
 * requests up as they are sent and down as they end, and signals idle at zero. Frame time is the
 * sum of the frames run, while the limits on waiting are real time. A failed wait ends the run and
 * leaves its reason in lastError().
 */
#include "LiveClock.h"

#include "core/FrameClock.h"
#include "core/HttpTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Forwards to the network transport after bringing the server's clock to the test's time,
// and counts the requests in flight.
class LiveTransport : public QObject, public HttpTransport
{
    Q_OBJECT
public:
    explicit LiveTransport(GameServerFixture &server) : m_server(server), m_network(HttpTransport::instance()) {}

    PendingRequest *get(const QUrl &url, QObject *owner) override
    {
        if (!m_server.syncClock())
            qWarning("the server's clock could not follow the test's: %s", qPrintable(m_server.lastError()));
        PendingRequest *req = m_network->get(url, owner);
        ++m_inFlight;
        ++m_sent;
        // Counted off before the caller's own handler runs, which may send the next request.
        auto counted = std::make_shared<bool>(false);
        // Both signals can come for one request; the shared flag lets only the first count, or a
        // single request would take the count from 1 to -1.
        auto done = [this, counted] {
            if (*counted)
                return;
            *counted = true;
            if (--m_inFlight == 0)
                emit idle();
        };
        connect(req, &PendingRequest::finished, this, done);
        connect(req, &QObject::destroyed, this, done);
        return req;
    }

    int inFlight() const { return m_inFlight; }
    int sent() const { return m_sent; }

signals:
    void idle();

private:
    GameServerFixture &m_server;
    HttpTransport *m_network;
    int m_inFlight = 0;
    int m_sent = 0;
};

LiveClock::LiveClock(GameServerFixture &server) : m_server(server)
{
    FrameClock::instance()->stop();
    // Cleared before the new transport is built, because its constructor keeps the current
    // instance to forward to.
    HttpTransport::setInstance(nullptr);
    m_transport = std::make_unique<LiveTransport>(server);
    HttpTransport::setInstance(m_transport.get());
}

LiveClock::~LiveClock() { HttpTransport::setInstance(nullptr); }

int LiveClock::inFlight() const { return m_transport->inFlight(); }
int LiveClock::requestsSent() const { return m_transport->sent(); }

bool LiveClock::waitForAnswers(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Posted events and zero-time timers first: they may send requests too.
        QCoreApplication::processEvents();
        if (m_transport->inFlight() == 0)
            return true;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 request(s) unanswered after %2 ms").arg(m_transport->inFlight()).arg(timeoutMs);
            return false;
        }
        // Idle is signalled before the caller's handler runs, so another request may be out by the
        // time this loop quits; the outer loop therefore checks the count again.
        QEventLoop loop;
        QObject::connect(m_transport.get(), &LiveTransport::idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool LiveClock::frame(int frameMs)
{
    m_server.tickClock(frameMs);
    m_frameMs += frameMs;
    FrameClock::instance()->advance(frameMs / 1000.0);
    if (!waitForAnswers())
        return false;
    if (!m_busy || !m_busy())
        return true;
    // It has no signal of its own: looked at as the event loop turns.
    if (!QTest::qWaitFor([this] { return !m_busy(); }, 60000)) {
        m_error = QStringLiteral("still busy after 60 s");
        return false;
    }
    // Requests may have been sent while the busy check was polled.
    return waitForAnswers();
}

bool LiveClock::run(double seconds, int frameMs)
{
    // The last frame is cut to fit: 0.05 s at 16 ms runs frames of 16, 16, 16 and 2.
    for (qint64 left = qRound64(seconds * 1000); left > 0; left -= frameMs)
        if (!frame(int(qMin<qint64>(frameMs, left))))
            return false;
    return true;
}

bool LiveClock::runUntil(const std::function<bool()> &done, double maxSeconds, int frameMs)
{
    // Frames are not cut here: 0.05 s at 16 ms runs four, 64 ms in all, and done() is still looked
    // at after the last.
    const qint64 end = m_frameMs + qRound64(maxSeconds * 1000);
    while (!done()) {
        if (m_frameMs >= end) {
            m_error = QStringLiteral("not reached within %1 s of frames").arg(maxSeconds);
            return false;
        }
        if (!frame(frameMs))
            return false;
    }
    return true;
}

#include "LiveClock.moc"
