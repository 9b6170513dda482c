#include "Commands.h"
#include "Api.h"
#include "HashPool.h"
#include "HttpFront.h"
#include "TlsContext.h"
#include "TestClock.h"
#include "TestResults.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void fail(const QString &message)
{
    fprintf(stderr, "gameserver: %s\n", qPrintable(message));
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the database is closed cleanly.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// "--name value" pairs and bare words, in order. A known option without its value, or
// an unknown one, is an error.
struct Options
{
    QHash<QString, QString> values;
    QStringList words;
};

bool parseOptions(const QStringList &args, const QStringList &known, Options *out, QString *error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            out->words.append(a);
            continue;
        }
        const QString name = a.mid(2);
        if (!known.contains(name)) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("option %1 needs a value").arg(a);
            return false;
        }
        if (out->values.contains(name)) {
            *error = QStringLiteral("option %1 given twice").arg(a);
            return false;
        }
        out->values.insert(name, args[++i]);
    }
    return true;
}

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

// Commands that rewrite history or move the clock exist for test databases only: the test
// fixture's environment switches them on; a production admin never meets them.
bool testCommandsAllowed() { return TestClock::enabled(); }

// "@<Unix seconds>[.fff]" or a local "yyyy-MM-ddThh:mm:ss[.zzz]".
bool parseClockTime(const QString &text, qint64 *ms)
{
    static const QRegularExpression unixTime(QStringLiteral("^@([0-9]{1,12})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = unixTime.match(text);
    if (m.hasMatch()) {
        *ms = m.captured(1).toLongLong() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toInt();
        return true;
    }
    static const QRegularExpression local(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,3})?$"));
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!local.match(text).hasMatch() || !at.isValid() || at.timeSpec() != Qt::LocalTime)
        return false;
    *ms = at.toMSecsSinceEpoch();
    return true;
}

// Whole or decimal seconds (at most three decimals), as milliseconds.
bool parseSeconds(const QString &text, qint64 *ms)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,9})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    *ms = m.captured(1).toLongLong() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toInt();
    return true;
}

QJsonObject clockJson(const TestClock::Reading &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("mode"), TestClock::modeName(r.mode));
    o.insert(QStringLiteral("now_ms"), r.nowMs);
    o.insert(QStringLiteral("local"), QDateTime::fromMSecsSinceEpoch(r.nowMs).toString(Qt::ISODateWithMs));
    return o;
}

QString readPasswordLine()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QString();
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
} // namespace

QString Commands::usage()
{
    return QStringLiteral(
        "usage:\n"
        "  gameserver serve --db PATH|URL --cert PEM --key PEM [--bind 127.0.0.1] [--port N] [--reuse-port on|off]\n"
        "                   [--interval S] [--interval-12card S] [--interval-16card S] [--interval-52card S]\n"
        "                   [--interval-number S] [--close-seconds S] [--client-version N] [--notice TEXT]\n"
        "                   [--payout-12card N] [--payout-16card N] [--payout-52card N] [--payout-number N]\n"
        "                   [--handshake-timeout S] [--idle-timeout S] [--max-connections N] [--front-threads N]\n"
        "                   [--address-binding on|off] [--commit-deadline S]\n"
        "  PATH: an SQLite file (created when missing); URL: postgresql://user@host:5432/games,\n"
        "  the password from PGPASSWORD, a password file or the server's trust rules\n"
        "  gameserver admin --db PATH|URL COMMAND ...\n"
        "    migrate                                  (creates or upgrades the schema)\n"
        "    add-agent NAME BALANCE [--password P]   (password from stdin otherwise)\n"
        "    set-password NAME [--password P]\n"
        "    set-balance NAME AMOUNT\n"
        "    bar NAME | unbar NAME | unbind NAME\n"
        "    set-games NAME [12card=0|1] [16card=0|1] [number_game=0|1]   (0 = allowed)\n"
        "    set-commission NAME PERCENT\n"
        "    show NAME\n"
        "    check\n");
}

int Commands::serve(const QStringList &arguments)
{
    QStringList known = {QStringLiteral("db"), QStringLiteral("cert"), QStringLiteral("key"), QStringLiteral("bind"),
                         QStringLiteral("port"), QStringLiteral("interval"), QStringLiteral("close-seconds"),
                         QStringLiteral("client-version"), QStringLiteral("notice"),
                         QStringLiteral("handshake-timeout"), QStringLiteral("idle-timeout"),
                         QStringLiteral("max-connections"), QStringLiteral("address-binding"),
                         QStringLiteral("reuse-port"), QStringLiteral("front-threads"),
                         QStringLiteral("commit-deadline")};
    for (const GameRules &g : GameRules::all()) {
        known.append(QStringLiteral("interval-") + g.code);
        known.append(QStringLiteral("payout-") + g.code);
    }
    Options opt;
    QString error;
    if (!parseOptions(arguments, known, &opt, &error) || !opt.words.isEmpty()) {
        fail(error.isEmpty() ? QStringLiteral("unexpected argument %1").arg(opt.words.first()) : error);
        fprintf(stderr, "%s", qPrintable(usage()));
        return 2;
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
    if (!intOption(QStringLiteral("port"), 0, &port) || port > 65535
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

    const std::unique_ptr<TlsContext> tls
        = TlsContext::load(opt.values.value(QStringLiteral("cert")), opt.values.value(QStringLiteral("key")), &error);
    if (!tls) {
        fail(error);
        return 1;
    }
    Store store;
    if (!store.open(opt.values.value(QStringLiteral("db")), &error)) {
        fail(error);
        return 1;
    }
    // On PostgreSQL the database server itself also ends a statement that runs past the
    // deadline, so no statement holds a purchase's commit beyond it.
    if (!store.setStatementTimeout(config.commitDeadlineMs)) {
        fail(store.lastError());
        return 1;
    }
    // A test database's clock: every process on it reads the same time from it.
    std::unique_ptr<TestClock> testClock;
    if (TestClock::enabled()) {
        testClock = std::make_unique<TestClock>(store);
        if (!testClock->prepare(&error) || !testClock->recordSchedule(config, &error)) {
            fail(error);
            return 1;
        }
        config.nowMs = [clock = testClock.get()] { return clock->nowMs(); };
        fprintf(stderr, "gameserver: test commands are on: the clock is read from the database\n");
    }
    Api api(store, config);
    api.decideAllDue();
    // Password hashes are computed here, never on the thread that answers requests.
    HashPool hashes;
    api.setOffload([&hashes](HashPool::Job job, QObject *context) { return hashes.submit(std::move(job), context); });

    const QHostAddress address(opt.values.value(QStringLiteral("bind"), QStringLiteral("127.0.0.1")));
    if (address.isNull()) {
        fail(QStringLiteral("--bind needs an IP address"));
        return 2;
    }
    allowDescriptors(front.maxConnections);
    // One sync to disk for all the purchases (and other writes) of one pass of the event
    // loop; each answer still waits for its own commit.
    store.setGroupCommit(true);
    HttpFront http(api, store, *tls, front);
    const quint16 listening = http.listen(address, quint16(port), reuse == QLatin1String("on"));
    if (listening == 0) {
        fail(QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port));
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    printf("gameserver listening on https://%s:%u/cp/api/\n", qPrintable(host), unsigned(listening));
    fflush(stdout);

    // Each draw is decided on the second it is due, even when no terminal asks. A test
    // clock can be moved by another process at any time, so it is looked at again at least
    // five times a second.
    QTimer schedule;
    schedule.setSingleShot(true);
    schedule.setTimerType(Qt::PreciseTimer);
    const qint64 longestWait = testClock ? 200 : 60 * 60 * 1000;
    auto arm = [&] {
        qint64 next = std::numeric_limits<qint64>::max();
        const qint64 now = config.nowMs();
        for (const GameRules &g : GameRules::all())
            next = std::min(next, api.draws().msUntilNextDraw(g, now));
        schedule.start(int(std::min<qint64>(next + 20, longestWait)));
    };
    QObject::connect(&schedule, &QTimer::timeout, &schedule, [&] {
        api.decideAllDue();
        arm();
    });
    arm();
    quitOnSignals();
    const int rc = QCoreApplication::exec();
    store.close();
    return rc;
}

int Commands::admin(const QStringList &arguments)
{
    Options opt;
    QString error;
    if (!parseOptions(arguments, {QStringLiteral("db"), QStringLiteral("password")}, &opt, &error)) {
        fail(error);
        return 2;
    }
    const QString db = opt.values.value(QStringLiteral("db"));
    if (db.isEmpty() || opt.words.isEmpty()) {
        fail(db.isEmpty() ? QStringLiteral("--db is required") : QStringLiteral("no admin command given"));
        fprintf(stderr, "%s", qPrintable(usage()));
        return 2;
    }
    const QString command = opt.words.takeFirst();
    const QStringList &w = opt.words;
    auto expect = [&](int count) {
        if (w.size() == count)
            return true;
        fail(QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(count));
        return false;
    };
    auto password = [&] {
        return opt.values.contains(QStringLiteral("password")) ? opt.values.value(QStringLiteral("password"))
                                                                : readPasswordLine();
    };
    auto amount = [&](const QString &text, qint64 *out) {
        static const QRegularExpression re(QStringLiteral("^[0-9]{1,15}$"));
        if (!re.match(text).hasMatch()) {
            fail(QStringLiteral("%1 is not a whole number of points").arg(text));
            return false;
        }
        *out = text.toLongLong();
        return true;
    };

    Store store;
    if (command == QLatin1String("migrate")) {
        // Creates the schema in an empty database or brings it up to this program's version;
        // running it again changes nothing.
        if (!expect(0))
            return 2;
        int from = 0, to = 0;
        if (!store.openForMigration(db, &error) || !store.migrate(&from, &to, &error)) {
            fail(error);
            return 1;
        }
        if (from == to)
            printf("schema version %d: up to date\n", to);
        else
            printf("schema version %d (was %d)\n", to, from);
        return 0;
    }
    if (!store.open(db, &error)) {
        fail(error);
        return 1;
    }
    Accounts accounts(store);
    std::unique_ptr<TestClock> clock;
    qint64 nowSec = QDateTime::currentSecsSinceEpoch();
    if (testCommandsAllowed()) {
        clock = std::make_unique<TestClock>(store);
        if (!clock->prepare(&error)) {
            fail(error);
            return 1;
        }
        nowSec = clock->nowMs() / 1000;
    }
    bool done = false;
    qint64 value = 0;
    if (command == QLatin1String("add-agent")) {
        if (!expect(2) || !amount(w[1], &value))
            return 2;
        done = accounts.add(w[0], password(), value, &error);
    } else if (command == QLatin1String("set-password")) {
        if (!expect(1))
            return 2;
        done = accounts.setPassword(w[0], password(), &error);
    } else if (command == QLatin1String("set-balance")) {
        if (!expect(2) || !amount(w[1], &value))
            return 2;
        done = accounts.setBalance(w[0], value, nowSec, &error);
    } else if (command == QLatin1String("bar") || command == QLatin1String("unbar")) {
        if (!expect(1))
            return 2;
        done = accounts.setBarred(w[0], command == QLatin1String("bar"), &error);
    } else if (command == QLatin1String("unbind")) {
        if (!expect(1))
            return 2;
        done = accounts.unbind(w[0], &error);
    } else if (command == QLatin1String("set-games")) {
        if (w.isEmpty()) {
            fail(QStringLiteral("set-games takes a name and switches"));
            return 2;
        }
        QHash<QString, int> switches;
        static const QRegularExpression re(QStringLiteral("^([a-z0-9_]+)=([01])$"));
        for (int i = 1; i < w.size(); ++i) {
            const QRegularExpressionMatch m = re.match(w[i]);
            if (!m.hasMatch() || !Accounts::switchKeys().contains(m.captured(1))) {
                fail(QStringLiteral("%1 is not one of 12card=0|1, 16card=0|1, number_game=0|1").arg(w[i]));
                return 2;
            }
            switches.insert(m.captured(1), m.captured(2).toInt());
        }
        done = accounts.setGames(w[0], switches, &error);
    } else if (command == QLatin1String("set-commission")) {
        if (!expect(2))
            return 2;
        // A percentage with at most two decimals, kept as hundredths of a percent.
        static const QRegularExpression re(QStringLiteral("^([0-9]{1,3})(?:\\.([0-9]{1,2}))?$"));
        const QRegularExpressionMatch m = re.match(w[1]);
        if (!m.hasMatch()) {
            fail(QStringLiteral("%1 is not a percentage").arg(w[1]));
            return 2;
        }
        const int bp = m.captured(1).toInt() * 100 + m.captured(2).leftJustified(2, QLatin1Char('0')).toInt();
        done = accounts.setCommission(w[0], bp, &error);
    } else if (command == QLatin1String("show")) {
        if (!expect(1))
            return 2;
        QJsonObject o;
        done = accounts.show(w[0], &o, &error);
        if (done)
            printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
    } else if (command == QLatin1String("check")) {
        if (!expect(0))
            return 2;
        QStringList faults;
        done = accounts.check(&faults, &error);
        for (const QString &f : faults)
            fprintf(stderr, "%s\n", qPrintable(f));
        if (!done && error.isEmpty()) {
            fail(QStringLiteral("%1 fault(s) in the ledger").arg(faults.size()));
            return 1;
        }
        if (done)
            printf("ledger ok\n");
    } else if (command == QLatin1String("backdate-ticket") && testCommandsAllowed()) {
        // Test databases only: moves a ticket's purchase time (and its purchase entry's)
        // to a local date and time, so that reports over past days have something to count.
        if (!expect(2))
            return 2;
        qint64 ticketId = 0;
        const QDateTime at = QDateTime::fromString(w[1], Qt::ISODate);
        if (!amount(w[0], &ticketId))
            return 2;
        if (!at.isValid() || at.timeSpec() != Qt::LocalTime) {
            fail(QStringLiteral("%1 is not a local yyyy-MM-ddThh:mm:ss").arg(w[1]));
            return 2;
        }
        const qint64 secs = at.toSecsSinceEpoch();
        const Store::Written written = store.write([&] {
            qint64 affected = 0;
            return store.run(QStringLiteral("UPDATE tickets SET created_at = ? WHERE id = ?"), {secs, ticketId}, nullptr,
                             &affected)
                && affected == 1
                && store.run(QStringLiteral("UPDATE ledger SET created_at = ? WHERE ticket_id = ? AND kind = 'purchase'"),
                             {secs, ticketId});
        });
        done = written == Store::Written::Kept;
        if (!done)
            error = written == Store::Written::Failed ? store.lastError() : QStringLiteral("no ticket %1").arg(ticketId);
    } else if (command == QLatin1String("draw-result") && testCommandsAllowed()) {
        // Test databases only: the draw GID of GAME, not decided yet, will be decided with
        // the card CODE and the multiplier RATIO (1 unless given).
        if (w.size() != 3 && w.size() != 4) {
            fail(QStringLiteral("draw-result takes GAME GID CODE [RATIO]"));
            return 2;
        }
        const GameRules *game = GameRules::byCode(w[0]);
        qint64 gid = 0, code = 0, ratio = 1;
        if (!game) {
            fail(QStringLiteral("%1 is not a game").arg(w[0]));
            return 2;
        }
        if (!amount(w[1], &gid) || !amount(w[2], &code) || (w.size() == 4 && !amount(w[3], &ratio)))
            return 2;
        done = TestResults::set(store, *game, gid, int(qMin<qint64>(code, 1 << 20)), int(qMin<qint64>(ratio, 1 << 20)), &error);
    } else if (command == QLatin1String("clock") && clock) {
        // Test databases only: shows, sets, stops, starts or moves the clock every process
        // on this database reads; prints the clock afterwards.
        const QString what = w.value(0);
        qint64 ms = 0;
        if ((what == QLatin1String("show") || what == QLatin1String("run") || what == QLatin1String("freeze"))) {
            if (!expect(1))
                return 2;
            done = what == QLatin1String("show") || (what == QLatin1String("run") ? clock->run(&error) : clock->freeze(&error));
        } else if (what == QLatin1String("set")) {
            if (!expect(2))
                return 2;
            if (!parseClockTime(w[1], &ms)) {
                fail(QStringLiteral("%1 is not @UNIXSECONDS[.fff] or a local yyyy-MM-ddThh:mm:ss[.zzz]").arg(w[1]));
                return 2;
            }
            done = clock->set(ms, &error);
        } else if (what == QLatin1String("advance")) {
            if (!expect(2))
                return 2;
            if (!parseSeconds(w[1], &ms) || ms == 0) {
                fail(QStringLiteral("%1 is not a number of seconds above 0").arg(w[1]));
                return 2;
            }
            done = clock->advance(ms, &error);
        } else {
            fail(QStringLiteral("clock takes show, set TIME, advance SECONDS, run or freeze"));
            return 2;
        }
        TestClock::Reading now;
        if (done && (done = clock->read(&now, &error)))
            printf("%s\n", QJsonDocument(clockJson(now)).toJson(QJsonDocument::Compact).constData());
    } else {
        fail(QStringLiteral("unknown admin command %1").arg(command));
        fprintf(stderr, "%s", qPrintable(usage()));
        return 2;
    }
    if (!done) {
        fail(error);
        return 1;
    }
    return 0;
}
