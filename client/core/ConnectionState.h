#pragma once
// Whether the game server answers, as every screen shows it (the singleton Connection in
// QML). It is fed by the one server call shape with the outcome of every call, and asks
// nothing itself: a call that gets no usable answer turns it offline with the cause, the
// next answer turns it online again. It starts online, before any call has ended.
#include "core/HttpTransport.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class ConnectionState : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Connection)
    QML_SINGLETON
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // "Connection: online" or "Connection: offline": the indicator's accessible name.
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // Why it is offline ("refused", "certificate", "time-out", ...); empty while online.
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
public:
    static ConnectionState *instance();
    static ConnectionState *create(QQmlEngine *, QJSEngine *);

    bool online() const { return m_online; }
    QString accessibleName() const;
    QString reason() const { return m_reason; }

    // The outcome of one call: an answer (any body, status under 300) means online; every
    // other outcome offline, for its cause.
    void observe(const HttpResult &result);

    // The words the indicator gives a cause.
    static QString reasonText(HttpResult::Cause cause, int status);

signals:
    void changed();

private:
    ConnectionState() = default;
    bool m_online = true;
    QString m_reason;
};
