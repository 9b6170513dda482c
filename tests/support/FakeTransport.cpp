#include "FakeTransport.h"

#include <QTimer>

PendingRequest *FakeTransport::get(const QUrl &url, QObject *owner)
{
    auto *req = new PendingRequest(owner);
    const QString u = url.toString(QUrl::FullyEncoded);
    requests.append(u);
    for (int i = 0; i < m_rules.size(); ++i) {
        if (u.contains(m_rules[i].contains)) {
            const HttpResult r = m_rules[i].result;
            if (!m_rules[i].always)
                m_rules.removeAt(i);
            QPointer<PendingRequest> p(req);
            // Answers arrive later, as network answers do.
            QTimer::singleShot(0, req, [p, r] { if (p) emit p->finished(r); });
            return req;
        }
    }
    m_pending.append({u, req});
    return req;
}

void FakeTransport::answer(const QString &contains, const QByteArray &body, bool always)
{
    HttpResult r;
    r.status = 200;
    r.body = body;
    m_rules.append({contains, r, always});
}

void FakeTransport::fail(const QString &contains, const QString &error, bool always, HttpResult::Delivery delivery)
{
    m_rules.append({contains, HttpResult::failure(delivery, error), always});
}


bool FakeTransport::respond(const QString &contains, const QByteArray &body)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].url.contains(contains) && m_pending[i].req) {
            QPointer<PendingRequest> p = m_pending[i].req;
            m_pending.removeAt(i);
            HttpResult r;
            r.status = 200;
            r.body = body;
            emit p->finished(r);
            return true;
        }
    }
    return false;
}

bool FakeTransport::respondFailure(const QString &contains, const QString &error, HttpResult::Delivery delivery)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].url.contains(contains) && m_pending[i].req) {
            QPointer<PendingRequest> p = m_pending[i].req;
            m_pending.removeAt(i);
            emit p->finished(HttpResult::failure(delivery, error));
            return true;
        }
    }
    return false;
}

int FakeTransport::count(const QString &contains) const
{
    int n = 0;
    for (const QString &u : requests)
        if (u.contains(contains))
            ++n;
    return n;
}

int FakeTransport::pendingCount() const
{
    int n = 0;
    for (const Pending &p : m_pending)
        if (p.req)
            ++n;
    return n;
}
