#include "Commands.h"
#include "Lane.h"
#include "api/Api.h"
#include "cli/CommandLine.h"
#include "admin/AdminCommands.h"
#include "metrics/Metrics.h"
#include "http/OpsListener.h"
#include "http/HttpFront.h"
#include "http/TlsContext.h"
#include "testing/TestClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace {
using CommandLine::fail;

// The handler writes to end 0 and the event loop reads from end 1. Both stay -1 until
// quitOnSignals has made the pair.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed; write() is async-signal-safe, so the
// handler just passes a byte to the event loop, which does the quitting.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the database is closed cleanly.
void quitOnSignals()
{
    // Without the pair no handler is installed, and the two signals keep the action they had
    // before.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    // The byte has to be read: while it stays in the socket, the notifier would fire again on each
    // pass of the loop.
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    // The handlers go in last, once the pair and its notifier exist, so onSignal has a valid
    // descriptor to write to. SA_RESTART lets interrupted system calls resume instead of failing
    // with EINTR.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Under systemd (Type=notify) the unit is started once the server listens, and stopping
// is announced: a datagram to the socket systemd names. Nothing happens without one.
void tellSystemd(const char *state)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    if (path.isEmpty() || (path[0] != '/' && path[0] != '@'))
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = 0; // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
    [[maybe_unused]] const ssize_t n = ::sendto(fd, state, strlen(state), 0, reinterpret_cast<sockaddr *>(&address), length);
    ::close(fd);
}

// *out is written on success only, so a default placed there by the caller survives bad input.
bool toInt(const QString &text, int minimum, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < minimum)
        return false;
    *out = v;
    return true;
}

// Every open connection holds a descriptor: let the process have enough for the cap.
void allowDescriptors(int connections)
{
    struct rlimit lim = {};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return;
    // Displaced connections hold theirs a moment longer, until their threads close them.
    const rlim_t wanted = rlim_t(connections) + 256 + 64;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < wanted) {
        lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

constexpr int kMaxStoreSessions = 64;

} // namespace

QStringList Commands::serveOptions()
{
    QStringList known = {QStringLiteral("db"), QStringLiteral("cert"), QStringLiteral("key"), QStringLiteral("bind"),
                         QStringLiteral("port"), QStringLiteral("interval"), QStringLiteral("close-seconds"),
                         QStringLiteral("client-version"), QStringLiteral("notice"),
                         QStringLiteral("handshake-timeout"), QStringLiteral("idle-timeout"),
                         QStringLiteral("max-connections"), QStringLiteral("address-binding"),
                         QStringLiteral("reuse-port"), QStringLiteral("front-threads"), QStringLiteral("store-sessions"),
                         QStringLiteral("commit-deadline"),
                         QStringLiteral("metrics-bind"),
                         QStringLiteral("metrics-port")};
    for (const GameRules &g : GameRules::all()) {
        known.append(QStringLiteral("interval-") + g.code);
        known.append(QStringLiteral("payout-") + g.code);
    }
    return known;
}

QString Commands::usage()
{
    // serve's synopsis, its per-game options from the games' table, wrapped at 105 columns.
    QStringList words = {QStringLiteral("--db PATH|URL"), QStringLiteral("--cert PEM"), QStringLiteral("--key PEM"),
                         QStringLiteral("[--bind 127.0.0.1]"), QStringLiteral("[--port N]"),
                         QStringLiteral("[--reuse-port on|off]"), QStringLiteral("[--interval S]")};
    for (const GameRules &g : GameRules::all())
        words.append(QStringLiteral("[--interval-%1 S]").arg(g.code));
    words << QStringLiteral("[--close-seconds S]") << QStringLiteral("[--client-version N]")
          << QStringLiteral("[--notice TEXT]");
    for (const GameRules &g : GameRules::all())
        words.append(QStringLiteral("[--payout-%1 N]").arg(g.code));
    words << QStringLiteral("[--handshake-timeout S]") << QStringLiteral("[--idle-timeout S]")
          << QStringLiteral("[--max-connections N]") << QStringLiteral("[--front-threads N]")
          << QStringLiteral("[--store-sessions N]")
          << QStringLiteral("[--address-binding on|off]") << QStringLiteral("[--commit-deadline S]")
          << QStringLiteral("[--metrics-bind 127.0.0.1]") << QStringLiteral("[--metrics-port N]")
          << QStringLiteral("[--config FILE]");
    constexpr int kWidth = 105;
    QString out = QStringLiteral("usage:\n");
    QString line = QStringLiteral("  gameserver serve");
    for (const QString &w : std::as_const(words)) {
        if (line.size() + 1 + w.size() > kWidth && !line.trimmed().isEmpty()) {
            out += line + QLatin1Char('\n');
            line = QString(18, QLatin1Char(' '));
        }
        line += QLatin1Char(' ') + w;
    }
    out += line + QLatin1Char('\n');
    return out
        + QStringLiteral(
            "  PATH: an SQLite file (created when missing); URL: postgresql://user@host:5432/games,\n"
            "  the password from PGPASSWORD, a password file or the server's trust rules;\n"
            "  FILE: lines \"name = value\" of the same options without --; the command line wins\n")
        + AdminCommands::usage();
}

int Commands::admin(const QStringList &arguments) { return AdminCommands::run(arguments, {usage(), serveOptions()}); }

int Commands::serve(const QStringList &arguments)
{
    const QStringList known = serveOptions() + QStringList{QStringLiteral("config")};
    CommandLine::Options opt;
    QString error;
    if (!CommandLine::parse(arguments, known, &opt, &error) || !opt.words.isEmpty()) {
        fail(error.isEmpty() ? QStringLiteral("unexpected argument %1").arg(opt.words.first()) : error);
        fprintf(stderr, "%s", qPrintable(usage()));
        return 2;
    }
    // The service reads every option from its configuration file; one given on the
    // command line as well wins.
    if (opt.values.contains(QStringLiteral("config"))) {
        QHash<QString, QString> file;
        bool unreadable = false;
        if (!CommandLine::readFile(opt.values.value(QStringLiteral("config")), serveOptions(), &file, &error, &unreadable)) {
            fail(error);
            return unreadable ? 1 : 2;
        }
        CommandLine::addDefaults(&opt, file);
    }
    for (const char *required : {"db", "cert", "key"}) {
        if (opt.values.value(QLatin1String(required)).isEmpty()) {
            fail(QStringLiteral("--%1 is required").arg(QLatin1String(required)));
            return 2;
        }
    }
    ServerConfig config;
    int port = 8443;
    auto intOption = [&](const QString &name, int minimum, int *out) {
        if (!opt.values.contains(name))
            return true;
        if (toInt(opt.values.value(name), minimum, out))
            return true;
        fail(QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(minimum));
        return false;
    };
    int metricsPort = -1; // off unless asked for
    if (!intOption(QStringLiteral("port"), 0, &port) || port > 65535
        || !intOption(QStringLiteral("metrics-port"), 0, &metricsPort) || metricsPort > 65535
        || !intOption(QStringLiteral("interval"), 1, &config.defaultInterval)
        || !intOption(QStringLiteral("close-seconds"), 0, &config.closeSeconds)
        || !intOption(QStringLiteral("client-version"), 0, &config.clientVersion))
        return 2;
    int deadlineSeconds = config.commitDeadlineMs / 1000;
    if (!intOption(QStringLiteral("commit-deadline"), 1, &deadlineSeconds))
        return 2;
    if (deadlineSeconds > 3600) {
        fail(QStringLiteral("--commit-deadline takes at most 3600 seconds"));
        return 2;
    }
    config.commitDeadlineMs = deadlineSeconds * 1000;
    HttpFront::Settings front;
    int handshakeSeconds = front.limits.handshakeMs / 1000;
    int idleSeconds = front.limits.idleMs / 1000;
    if (!intOption(QStringLiteral("handshake-timeout"), 1, &handshakeSeconds)
        || !intOption(QStringLiteral("idle-timeout"), 1, &idleSeconds)
        || !intOption(QStringLiteral("max-connections"), 1, &front.maxConnections)
        || !intOption(QStringLiteral("front-threads"), 1, &front.threads))
        return 2;
    front.limits.handshakeMs = handshakeSeconds * 1000;
    front.limits.idleMs = idleSeconds * 1000;
    for (const GameRules &g : GameRules::all()) {
        int v = 0;
        if (opt.values.contains(QStringLiteral("interval-") + g.code)) {
            if (!intOption(QStringLiteral("interval-") + g.code, 1, &v))
                return 2;
            config.intervalSeconds.insert(g.code, v);
        }
        if (opt.values.contains(QStringLiteral("payout-") + g.code)) {
            if (!intOption(QStringLiteral("payout-") + g.code, 0, &v))
                return 2;
            config.payout.insert(g.code, v);
        }
    }
    config.notice = opt.values.value(QStringLiteral("notice"));
    const QString binding = opt.values.value(QStringLiteral("address-binding"), QStringLiteral("on"));
    if (binding != QLatin1String("on") && binding != QLatin1String("off")) {
        fail(QStringLiteral("--address-binding takes on or off"));
        return 2;
    }
    config.bindToLoginAddress = binding == QLatin1String("on");
    const QString reuse = opt.values.value(QStringLiteral("reuse-port"), QStringLiteral("off"));
    if (reuse != QLatin1String("on") && reuse != QLatin1String("off")) {
        fail(QStringLiteral("--reuse-port takes on or off"));
        return 2;
    }

    // The answering lanes: each with its own database session, as if it were one more process
    // on the database. SQLite has one writer at a time, so it takes one.
    const QString database = opt.values.value(QStringLiteral("db"));
    // One by default: more sessions take more purchases a second on PostgreSQL, but at the
    // draw moment of a whole fleet every session decides and reads the new draw for itself
    // (docs/gameserver.md has the figures).
    int sessions = 1;
    if (!intOption(QStringLiteral("store-sessions"), 1, &sessions))
        return 2;
    if (sessions > kMaxStoreSessions) {
        fail(QStringLiteral("--store-sessions takes at most %1").arg(kMaxStoreSessions));
        return 2;
    }
    if (sessions > 1 && !Store::isUrl(database)) {
        fail(QStringLiteral("--store-sessions takes only 1 with an SQLite database (one writer at a time); "
                            "more need PostgreSQL"));
        return 2;
    }

    // Counted from the start (the draws decided as it opens among them) when someone can ask.
    Metrics::setEnabled(metricsPort >= 0);
    const std::unique_ptr<TlsContext> tls
        = TlsContext::load(opt.values.value(QStringLiteral("cert")), opt.values.value(QStringLiteral("key")), &error);
    if (!tls) {
        fail(error);
        return 1;
    }
    Lane::Setup setup;
    setup.database = database;
    setup.config = config;
    setup.testClock = TestClock::enabled();
    // The password pools share the machine: one lane keeps HashPool's default.
    if (sessions > 1)
        setup.hashThreads = std::max(1, (std::max(1, QThread::idealThreadCount() - 1) + sessions - 1) / sessions);
    std::vector<std::unique_ptr<Lane>> lanes;
    // One after another, so the first opening of a test database's clock is not raced.
    for (int i = 0; i < sessions; ++i) {
        lanes.push_back(std::make_unique<Lane>(i));
        if (!lanes.back()->start(setup, &error)) {
            fail(error);
            return 1;
        }
    }
    if (setup.testClock)
        fprintf(stderr, "gameserver: test commands are on: the clock is read from the database\n");

    const QHostAddress address(opt.values.value(QStringLiteral("bind"), QStringLiteral("127.0.0.1")));
    if (address.isNull()) {
        fail(QStringLiteral("--bind needs an IP address"));
        return 2;
    }
    const QHostAddress metricsAddress(opt.values.value(QStringLiteral("metrics-bind"), QStringLiteral("127.0.0.1")));
    if (metricsAddress.isNull()) {
        fail(QStringLiteral("--metrics-bind needs an IP address"));
        return 2;
    }
    if (opt.values.contains(QStringLiteral("metrics-bind")) && metricsPort < 0) {
        fail(QStringLiteral("--metrics-bind needs --metrics-port"));
        return 2;
    }
    // Each lane's session is a descriptor as well.
    allowDescriptors(front.maxConnections + sessions);
    std::vector<HttpFront::Lane> handOff;
    for (const auto &lane : lanes)
        handOff.push_back([l = lane.get()](std::function<void(Api &, Store &)> fn) { l->post(std::move(fn)); });
    HttpFront http(std::move(handOff), config.steadyMs, *tls, front);
    const quint16 listening = http.listen(address, quint16(port), reuse == QLatin1String("on"));
    if (listening == 0) {
        fail(QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port));
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    // Health and metrics: a listener of their own, and the lanes' heartbeat that tells the
    // health check they still turn: a beat once every lane has answered the round.
    OpsListener ops;
    QTimer heartbeat;
    quint16 opsPort = 0;
    if (metricsPort >= 0) {
        opsPort = ops.start(metricsAddress, quint16(metricsPort), opt.values.value(QStringLiteral("db")), &error);
        if (opsPort == 0) {
            fail(QStringLiteral("cannot listen for health and metrics on %1 port %2: %3")
                     .arg(metricsAddress.toString()).arg(metricsPort).arg(error));
            return 1;
        }
        Metrics::beat();
        auto pending = std::make_shared<std::atomic<int>>(0);
        QObject::connect(&heartbeat, &QTimer::timeout, &heartbeat, [&lanes, pending] {
            if (pending->load() > 0)
                return; // a lane has not answered the last round: no beat until it does
            pending->store(int(lanes.size()));
            for (const auto &lane : lanes)
                lane->post([pending](Api &, Store &) {
                    if (pending->fetch_sub(1) == 1)
                        Metrics::beat();
                });
        });
        heartbeat.start(1000);
    }
    // SIGTERM stops it cleanly from the moment anyone can know it runs.
    quitOnSignals();
    printf("gameserver listening on https://%s:%u/cp/api/\n", qPrintable(host), unsigned(listening));
    if (opsPort) {
        const QString opsHost = metricsAddress.protocol() == QAbstractSocket::IPv6Protocol
            ? QLatin1Char('[') + metricsAddress.toString() + QLatin1Char(']')
            : metricsAddress.toString();
        printf("gameserver health and metrics on http://%s:%u/ (/healthz, /metrics)\n", qPrintable(opsHost),
               unsigned(opsPort));
    }
    fflush(stdout);
    tellSystemd("READY=1");

    const int rc = QCoreApplication::exec();
    tellSystemd("STOPPING=1");
    ops.stop();
    heartbeat.stop();
    // The lanes close their sessions before the front goes: what reaches them after that is
    // dropped unanswered, as at any stop.
    for (const auto &lane : lanes)
        lane->stop();
    return rc;
}
