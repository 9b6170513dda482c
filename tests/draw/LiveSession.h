#pragma once
// What the live 12-card tests share: requests the test makes itself through the terminal's
// own transport (so they meet the same TLS set-up as the screens), logging an agent in the
// way the login screen does, and the server's view of the countdown.
#include "GameServerFixture.h"
#include "core/Controller.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "login/DeviceId.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "RequestProbe.h"

namespace live {

// One request, answered synchronously for the test's own view of the server.
using Probe = RequestProbe;

inline ServerReply ask(const QString &q)
{
    Scene scene(QStringLiteral("probe"));
    Probe probe(&scene);
    return probe.ask(q);
}

// The login of the login screen: the answer's name and balance become the stored "uname"
// and "balance". Every test uses this device's id, so the first login binds it.
inline bool login(const QString &name, const QString &password, QString *why)
{
    const ServerReply r = ask(Protocol::login(name, password, DeviceId::get(), QStringLiteral("Desktop")));
    if (!r.success()) {
        *why = QString::fromUtf8(r.body) + r.errorText;
        return false;
    }
    StoredSettings::setString(QStringLiteral("uname"), r.answer.text(QStringLiteral("name")));
    StoredSettings::setString(QStringLiteral("balance"), r.answer.text(QStringLiteral("balance")));
    return true;
}

// A gameserver of the test's own, drawing every interval seconds on a frozen clock, with
// one agent of the given balance logged in from this terminal.
inline bool serveAgent(GameServerFixture &server, int interval, const QString &agent, const QString &password,
                       qint64 balance, QString *why)
{
    GameServerFixture::Options options;
    options.drawIntervalSeconds = interval;
    if (!server.start(options, why))
        return false;
    if (!server.addAgent(agent, password, balance)) {
        *why = QStringLiteral("the agent %1 could not be added").arg(agent);
        return false;
    }
    return login(agent, password, why);
}

inline QString serverBalance(const QString &name)
{
    const ServerReply r = ask(Protocol::balance("12cardapi.php", name));
    return r.success() ? r.answer.text(QStringLiteral("balance")) : QString();
}

// Seconds to the next draw on the server's schedule, as the countdown should read it.
inline double countdownNow(const QString &name)
{
    const ServerReply r = ask(Protocol::details("12cardapi.php", name));
    return r.success() ? double(r.answer.integer(QStringLiteral("timeleft"))) - 10 : -1000;
}

// The request lines the server logged, oldest first.
inline QStringList serverRequests(const GameServerFixture &server)
{
    QFile f(server.folder() + QStringLiteral("/server.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The request lines once the server has logged every request it answered before now. It
// writes a request's line just after sending the answer, so the line of an answer already
// received may not be there yet; the server takes one request at a time, so once the line
// of a version check of the test's own is there, so are the lines of every earlier answer.
// (No screen these tests open asks for the version.)
inline QStringList serverRequestsSettled(const GameServerFixture &server)
{
    const auto versionChecks = [&] { return serverRequests(server).filter(QStringLiteral("login.php?method=version")).size(); };
    const int before = versionChecks();
    if (!ask(Protocol::version()).success())
        qWarning("the version check failed: the request log may lag behind");
    else if (!QTest::qWaitFor([&] { return versionChecks() > before; }, 10000))
        qWarning("the version check is not in the request log");
    return serverRequests(server);
}

// The decided 12-card draw gid as the server lists it: its card code and multiplier.
inline bool drawResult(const QString &gid, int *code, int *ratio)
{
    return drawResultIn(ask(Protocol::allResults("12cardapi.php")), gid, code, ratio);
}

} // namespace live
