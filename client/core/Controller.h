#pragma once
// Base of every screen controller. A controller belongs to its scene; the server calls and
// waits it starts (its routines) belong to it and end with it: when the scene is left,
// end() drops every answer still in flight and every pending wait, so nothing runs on a
// controller that is gone.
#include "core/Answer.h"
#include "core/HttpTransport.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class Scene;

struct ServerReply
{
    using Delivery = HttpResult::Delivery;

    bool transferFailed = false; // no answer to read: delivery and errorText say why
    Delivery delivery = Delivery::Answered;
    int status = 0;              // the HTTP status, 0 when none was read
    QString errorText;
    QByteArray body;
    Answer answer;               // the body read with the value rules

    // The request never left: the server cannot have acted on it.
    bool neverSent() const { return delivery == Delivery::NotSent; }
    // The request left and no usable answer came: the server may have acted on it, and
    // only the server can say (a sale is found out from its ticket list, never guessed).
    bool outcomeUnknown() const { return delivery == Delivery::Unknown; }
    // The server answered with a redirect or a 4xx status: it did not take the request.
    bool declined() const { return delivery == Delivery::Declined; }

    bool rejected() const { return !transferFailed && answer.rejected(); }
    bool success() const { return !transferFailed && !answer.rejected() && answer.success(); }
    // A readable answer that is not "success" (including a body that is not an object).
    bool refused() const { return !transferFailed && !answer.rejected() && !answer.success(); }
};

class Controller : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit Controller(Scene *scene);
    ~Controller() override;

    Scene *scene() const { return m_scene; }
    bool ended() const { return m_ended; }

    // Runs once when the scene opens, after every controller of the scene exists.
    virtual void start() {}
    // Runs every frame while the scene is open, if the controller asked for frames.
    virtual void frame(double dt) { Q_UNUSED(dt); }
    // A key pressed in the window while the scene is open and no text field of an open
    // window has the focus (KeyRouter). True takes it: it goes no further.
    virtual bool keyPress(const QKeyEvent &event) { Q_UNUSED(event); return false; }

    // Drops every routine: answers in flight and pending waits never arrive.
    void end();

protected:
    // One server call: baseURL + scriptAndQuery, GET, logged (passwords masked), the
    // answer read once. done runs on this thread, only while this controller lives and
    // its scene is open. Never retried.
    void call(const QString &scriptAndQuery, std::function<void(const ServerReply &)> done);
    // A wait inside a routine: fn runs after the given seconds unless the scene ends first.
    void after(double seconds, std::function<void()> fn);
    // Receive frame() from the frame clock.
    void wantFrames();

private:
    Scene *m_scene;
    bool m_ended = false;
    QSet<QObject *> m_inFlight;
};
