#pragma once
// Canned answers for unit tests. Every GET is recorded and stays in flight until the test
// delivers its answer: nothing arrives on its own, however the event loop turns, so a test
// says exactly when each answer comes. A rule (answer, fail) gives each later request whose
// URL contains its text an answer when it is sent, delivered by deliverAll() or deliver();
// a request with no rule waits for respond() or respondFailure().
#include "core/HttpTransport.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>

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

    // Delivers the canned answers of the requests in flight, oldest first, and those of the
    // requests their handlers send, until none is left; returns how many it delivered.
    int deliverAll();
    // Delivers the canned answer of the oldest request whose URL contains the text. False if none.
    bool deliver(const QString &contains);
    // Answers a request in flight that has no canned answer (the oldest whose URL contains
    // the text) now. False if none.
    bool respond(const QString &contains, const QByteArray &body);
    bool respondFailure(const QString &contains, const QString &error = QStringLiteral("Connection refused"),
                        HttpResult::Delivery delivery = HttpResult::Delivery::NotSent);

    QStringList requests;          // every URL asked for, in order
    int count(const QString &contains) const;
    int pendingCount() const;      // in flight without a canned answer
    int queuedCount() const;       // in flight with a canned answer not delivered yet

private:
    struct Rule { QString contains; HttpResult result; bool always; };
    struct Pending { QString url; QPointer<PendingRequest> req; std::optional<HttpResult> canned; };
    bool finish(qsizetype index, const HttpResult &result);
    qsizetype find(const QString &contains, bool canned) const;
    QList<Rule> m_rules;
    QList<Pending> m_pending;
};
