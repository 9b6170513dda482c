/*
 * Turns the outcome of each finished server call into an online flag and a short reason, and
 * signals only when one of them differs from before. Controller::call() passes its results to
 * observe(), which takes the wording from reasonText(). QML and C++ share the one object, since
 * create() hands out instance().
 */
#include "core/ConnectionState.h"

#include "core/Log.h"

#include <QJSEngine>

ConnectionState *ConnectionState::instance()
{
    static ConnectionState *state = new ConnectionState;
    return state;
}

ConnectionState *ConnectionState::create(QQmlEngine *, QJSEngine *)
{
    // One state for the whole program: it outlives every scene and engine.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QString ConnectionState::accessibleName() const
{
    return m_online ? QStringLiteral("Connection: online") : QStringLiteral("Connection: offline");
}

QString ConnectionState::reasonText(HttpResult::Cause cause, int status)
{
    using Cause = HttpResult::Cause;
    switch (cause) {
    case Cause::None: return QString();
    case Cause::Refused: return QStringLiteral("refused");
    case Cause::HostNotFound: return QStringLiteral("server not found");
    case Cause::Certificate: return QStringLiteral("certificate");
    case Cause::Tls: return QStringLiteral("secure connection failed");
    case Cause::TimedOut: return QStringLiteral("time-out");
    case Cause::TooLarge: return QStringLiteral("answer too large");
    case Cause::Dropped: return QStringLiteral("connection dropped");
    case Cause::HttpStatus: return QStringLiteral("HTTP status %1").arg(status);
    case Cause::Unspecified: break;
    }
    return QStringLiteral("no connection");
}

void ConnectionState::observe(const HttpResult &result)
{
    // Both tests are needed: a transfer can fail while its delivery still reads Answered.
    const bool online = !result.transferFailed && result.delivery == HttpResult::Delivery::Answered;
    const QString reason = online ? QString() : reasonText(result.cause, result.status);
    // The reason counts too: going from "refused" to "time-out" signals again, while a second
    // "refused" in a row neither logs nor signals.
    if (online == m_online && reason == m_reason)
        return;
    // Both fields are set before changed() goes out, so a handler reading them sees the new pair.
    m_online = online;
    m_reason = reason;
    if (online)
        qCInfo(lcNet) << "connection: online";
    else
        qCWarning(lcNet).noquote() << "connection: offline," << reason;
    emit changed();
}
