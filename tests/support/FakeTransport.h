#pragma once
// Canned answers for unit tests: every GET is recorded; answers are given by the test,
// matched by the first queued rule whose text the URL contains. A request with no rule
// stays in flight until respond() or the test ends.
#include "core/HttpTransport.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class FakeTransport : public HttpTransport
{
public:
    FakeTransport() { HttpTransport::setInstance(this); }
    ~FakeTransport() override { HttpTransport::setInstance(nullptr); }

    PendingRequest *get(const QUrl &url, QObject *owner) override;

    // Answers every later request whose URL contains `contains` with body (once, or always).
    void answer(const QString &contains, const QByteArray &body, bool always = true);
    // A transfer failure; delivery says whether the request left (default: it never did).
    void fail(const QString &contains, const QString &error = QStringLiteral("Connection refused"), bool always = true,
              HttpResult::Delivery delivery = HttpResult::Delivery::NotSent);
    // Answers a request already in flight (the oldest whose URL contains the text). False if none.
    bool respond(const QString &contains, const QByteArray &body);
    bool respondFailure(const QString &contains, const QString &error = QStringLiteral("Connection refused"),
                        HttpResult::Delivery delivery = HttpResult::Delivery::NotSent);

    QStringList requests;          // every URL asked for, in order
    int count(const QString &contains) const;
    int pendingCount() const;

private:
    struct Rule { QString contains; HttpResult result; bool always; };
    struct Pending { QString url; QPointer<PendingRequest> req; };
    QList<Rule> m_rules;
    QList<Pending> m_pending;
};
