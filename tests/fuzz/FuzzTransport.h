#pragma once
// The fuzz targets' server: every request waits until the target answers it with the
// input under test.
#include "core/HttpTransport.h"

#include <QList>
#include <QPointer>

class FuzzTransport : public HttpTransport
{
public:
    FuzzTransport() { HttpTransport::setInstance(this); }
    ~FuzzTransport() override { HttpTransport::setInstance(nullptr); }

    PendingRequest *get(const QUrl &, QObject *owner) override
    {
        auto *req = new PendingRequest(owner);
        m_pending.append(req);
        return req;
    }

    // Answers every request in flight with body; returns how many there were. Requests
    // that the answers start wait for the next round.
    int answerAll(const QByteArray &body)
    {
        const QList<QPointer<PendingRequest>> now = m_pending;
        m_pending.clear();
        HttpResult r;
        r.status = 200;
        r.body = body;
        int n = 0;
        for (const QPointer<PendingRequest> &p : now) {
            if (p) {
                emit p->finished(r);
                ++n;
            }
        }
        return n;
    }

private:
    QList<QPointer<PendingRequest>> m_pending;
};
