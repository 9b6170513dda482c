#pragma once
// One request sent the way the terminal sends it (the same call shape, TLS settings and
// value rules), waited for: for tests that set up or check on a real gameserver what the
// screens then meet.
#include "core/Answer.h"
#include "core/Controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class RequestProbe : public Controller
{
public:
    using Controller::Controller;

    // The answer, or a transfer failure saying that none came in time.
    ServerReply ask(const QString &scriptAndQuery, int timeoutMs = 15000)
    {
        ServerReply out;
        if (!ask(scriptAndQuery, &out, timeoutMs)) {
            out.transferFailed = true;
            out.delivery = ServerReply::Delivery::Unknown;
            out.errorText = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        }
        return out;
    }

    bool ask(const QString &scriptAndQuery, ServerReply *out, int timeoutMs = 15000)
    {
        bool done = false;
        call(scriptAndQuery, [&](const ServerReply &r) { *out = r; done = true; });
        return QTest::qWaitFor([&] { return done; }, timeoutMs);
    }
};

// The decided draw gid in a "getallresult" answer: its card code and multiplier.
inline bool drawResultIn(const ServerReply &allResults, const QString &gid, int *code, int *ratio)
{
    if (!allResults.success())
        return false;
    for (const QJsonValue &v : allResults.answer.array(QStringLiteral("results"))) {
        const QJsonObject o = v.toObject();
        if (QString::number(Answer::integerOf(o.value(QStringLiteral("game_id")))) == gid) {
            *code = int(Answer::integerOf(o.value(QStringLiteral("result"))));
            *ratio = int(Answer::integerOf(o.value(QStringLiteral("ratio"))));
            return true;
        }
    }
    return false;
}
