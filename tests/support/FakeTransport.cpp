/*
 * Keeps each request in a pending list until the test releases its answer by emitting finished()
 * on it. get() pairs a request with the first matching rule at the moment it is sent, and from
 * then on it belongs to one of two groups: deliver() and deliverAll() serve those with a canned
 * answer, respond() and respondFailure() those without. Both go through find() to choose the entry
 * and finish() to remove and answer it.
 */
#include "FakeTransport.h"

#include <QtGlobal>

namespace {
HttpResult okBody(const QByteArray &body)
{
    HttpResult r;
    r.status = 200;
    r.body = body;
    return r;
}
} // namespace

PendingRequest *FakeTransport::get(const QUrl &url, QObject *owner)
{
    auto *req = new PendingRequest(owner);
    const QString u = url.toString(QUrl::FullyEncoded);
    requests.append(u);
    Pending p{u, req, std::nullopt};
    // Rules are tried in the order they were added. With a one-time rule X and then a lasting rule
    // Y for the same text, the first request gets X and later ones get Y. Requests already in
    // flight are not matched again when a rule is added.
    for (int i = 0; i < m_rules.size(); ++i) {
        if (u.contains(m_rules[i].contains)) {
            p.canned = m_rules[i].result;
            if (!m_rules[i].always)
                m_rules.removeAt(i);
            break;
        }
    }
    m_pending.append(p);
    return req;
}

void FakeTransport::answer(const QString &contains, const QByteArray &body, bool always)
{
    m_rules.append({contains, okBody(body), always});
}

void FakeTransport::fail(const QString &contains, const QString &error, bool always, HttpResult::Delivery delivery)
{
    m_rules.append({contains, HttpResult::failure(delivery, error), always});
}

qsizetype FakeTransport::find(const QString &contains, bool canned) const
{
    // A request whose owner destroyed it leaves a null pointer here and is passed over.
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].req && m_pending[i].canned.has_value() == canned && m_pending[i].url.contains(contains))
            return i;
    return -1;
}

bool FakeTransport::finish(qsizetype index, const HttpResult &result)
{
    // The entry is removed before the signal because a handler may call get() or deliver another
    // answer, which changes the list and makes the index stale.
    const QPointer<PendingRequest> p = m_pending[index].req;
    m_pending.removeAt(index);
    if (!p)
        return false;
    emit p->finished(result);
    return true;
}

int FakeTransport::deliverAll()
{
    int delivered = 0;
    // A handler that asks again on every answer under an "always" rule would never end.
    for (qsizetype i = find(QString(), true); i >= 0; i = find(QString(), true)) {
        // Copied, since finish() removes the entry holding this answer before it emits it. The
        // search starts afresh each time because handlers may have changed the list.
        const HttpResult r = *m_pending[i].canned;
        if (finish(i, r) && ++delivered > 10000)
            qFatal("FakeTransport::deliverAll: the answers keep asking for more");
    }
    return delivered;
}

bool FakeTransport::deliver(const QString &contains)
{
    const qsizetype i = find(contains, true);
    if (i < 0)
        return false;
    const HttpResult r = *m_pending[i].canned;
    return finish(i, r);
}

bool FakeTransport::respond(const QString &contains, const QByteArray &body)
{
    const qsizetype i = find(contains, false);
    return i >= 0 && finish(i, okBody(body));
}

bool FakeTransport::respondFailure(const QString &contains, const QString &error, HttpResult::Delivery delivery)
{
    const qsizetype i = find(contains, false);
    return i >= 0 && finish(i, HttpResult::failure(delivery, error));
}

int FakeTransport::count(const QString &contains) const
{
    // Counts what was ever sent, answered or not, unlike the two counts below.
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
        if (p.req && !p.canned)
            ++n;
    return n;
}

int FakeTransport::queuedCount() const
{
    int n = 0;
    for (const Pending &p : m_pending)
        if (p.req && p.canned)
            ++n;
    return n;
}
