/*
 * Runs a controller's server calls and timed waits, and cancels them together when it ends. Both
 * kinds of pending object sit in m_inFlight: call() and after() add them, their completion
 * handlers take them out, and end() deletes what is left. Once m_ended is set, new calls and waits
 * are ignored without running their callbacks.
 */
#include "core/Controller.h"
#include "core/ConnectionState.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"

namespace {
const char *deliveryText(HttpResult::Delivery d)
{
    switch (d) {
    case HttpResult::Delivery::Answered: return "(answered)";
    case HttpResult::Delivery::NotSent: return "(never sent):";
    case HttpResult::Delivery::Declined: return "(declined by the server):";
    case HttpResult::Delivery::Unknown: return "(sent, outcome unknown):";
    }
    return ":";
}
} // namespace

Controller::Controller(Scene *scene) : QObject(scene), m_scene(scene)
{
    if (scene)
        scene->addController(this);
}

// end() runs here, while m_inFlight still exists; QObject's own destructor would delete the
// children only after the members are gone.
Controller::~Controller()
{
    end();
    if (m_scene)
        m_scene->removeController(this);
}

void Controller::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Stops only the frames asked for by wantFrames(); each FrameWait has its own connection,
    // which goes when it is deleted.
    disconnect(FrameClock::instance(), nullptr, this, nullptr);
    // Deleting from a copy keeps the loop valid even if a deletion leads back to m_inFlight.
    const QSet<QObject *> pending = m_inFlight;
    m_inFlight.clear();
    qDeleteAll(pending); // aborts the requests and stops the timers
}

void Controller::call(const QString &scriptAndQuery, std::function<void(const ServerReply &)> done)
{
    if (m_ended)
        return;
    const QString url = StaticStrings::baseURL + scriptAndQuery;
    qCInfo(lcNet).noquote() << "GET" << Log::redact(url);
    PendingRequest *req = HttpTransport::instance()->get(QUrl(url, QUrl::StrictMode), this);
    m_inFlight.insert(req);
    connect(req, &PendingRequest::finished, this, [this, req, done, url](const HttpResult &r) {
        // Taken out before done runs: if done calls end(), the request still emitting this signal
        // is not deleted under it.
        m_inFlight.remove(req);
        req->deleteLater();
        // Every outcome tells the connection state, also one its screen no longer hears.
        ConnectionState::instance()->observe(r);
        if (m_ended)
            return;
        ServerReply reply;
        reply.transferFailed = r.transferFailed || r.delivery != HttpResult::Delivery::Answered;
        // A failed transfer marked Answered becomes Unknown, so outcomeUnknown() holds for it.
        // Declined and NotSent pass through unchanged.
        reply.delivery = r.transferFailed && r.delivery == HttpResult::Delivery::Answered
                             ? HttpResult::Delivery::Unknown : r.delivery;
        reply.status = r.status;
        reply.errorText = r.errorText;
        reply.body = r.body;
        if (reply.transferFailed) {
            qCWarning(lcNet).noquote() << Log::redact(url) << "failed" << deliveryText(reply.delivery)
                                       << Log::redact(r.errorText);
        } else {
            qCInfo(lcNet).noquote() << Log::redact(Log::shortened(r.body));
            reply.answer = Answer::parse(r.body);
            if (reply.answer.rejected())
                qCWarning(lcNet).noquote() << "answer rejected by the JSON reader:" << Log::redact(url);
        }
        if (done)
            done(reply);
    });
}

namespace {
// A wait measured on the frame clock, so that a test replaying frames replays the waits too.
class FrameWait : public QObject
{
public:
    FrameWait(QObject *owner, double seconds, std::function<void(FrameWait *)> elapsed)
        : QObject(owner), m_left(seconds), m_elapsed(std::move(elapsed))
    {
        connect(FrameClock::instance(), &FrameClock::frame, this, [this](double dt) {
            // A wait of 0.05 s with frames of 0.02 s leaves 0.03, 0.01, then -0.01, and so ends on
            // the third frame. Even a wait of 0 needs one frame.
            m_left -= dt;
            if (m_left <= 0) {
                // deleteLater() leaves the object alive for a while, so without this a further
                // frame could run the callback again.
                disconnect(FrameClock::instance(), nullptr, this, nullptr);
                m_elapsed(this);
            }
        });
    }
private:
    double m_left;
    std::function<void(FrameWait *)> m_elapsed;
};
} // namespace

void Controller::after(double seconds, std::function<void()> fn)
{
    if (m_ended)
        return;
    auto *wait = new FrameWait(this, seconds, [this, fn](FrameWait *self) {
        m_inFlight.remove(self);
        self->deleteLater();
        if (!m_ended && fn)
            fn();
    });
    m_inFlight.insert(wait);
}

// Call this once per controller: each call adds a connection, and two would run frame() twice per
// tick.
void Controller::wantFrames()
{
    connect(FrameClock::instance(), &FrameClock::frame, this, [this](double dt) {
        if (!m_ended)
            frame(dt);
    });
}
