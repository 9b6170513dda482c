// The operator's side of a running gameserver: /healthz and /metrics read with curl, the
// health check turning to 503 when the database stops taking writes (SQLite) or stops
// answering (PostgreSQL), a backup taken while purchases go on that restores to a sound
// database, the agents' commands beside the server, and systemd told when the server is
// ready and when it stops.
#include "GameServerFixture.h"
#include "PostgresFixture.h"
#include "store/Store.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A default-constructed value, with status 0, stands for "no usable answer", which no real HTTP
// status can be confused with. json() gives an empty object when the body is not a JSON object, so
// a lookup on it yields an empty string or 0 and the comparison fails instead of crashing.
struct Http
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// curl, as an operator or a monitoring agent asks.
Http curl(const QString &url)
{
    QProcess p;
    // Without curl's fail option a 404 or 503 still exits with 0, so error answers reach the
    // caller with their body. "-D -" writes the response headers to standard output ahead of the
    // body, which lets one read deliver both.
    p.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("20"),
                                     QStringLiteral("-D"), QStringLiteral("-"), url});
    Http h;
    // curl gives up by itself after 20 seconds, before this 30 second wait runs out. This wait
    // does not run the event loop, so network replies belonging to a Client make no progress
    // meanwhile.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return h;
    const QByteArray all = p.readAllStandardOutput();
    // The first blank line ends the headers; the 4 skipped below is the length of that separator.
    // From "HTTP/1.1 503 Service Unavailable" the second space-separated word, 503, becomes the
    // status.
    const qsizetype split = all.indexOf("\r\n\r\n");
    h.headers = all.left(split);
    h.body = all.mid(split + 4);
    h.status = h.headers.split(' ').value(1).toInt();
    return h;
}

// Parses the Prometheus text format into a map keyed by the whole series name with its labels,
// exactly as printed: the line gameserver_purchases_total{outcome="success"} 1 gives that name
// with its braces as key and 1.0 as value. Label order and quoting are therefore part of the key.
std::map<QString, double> samples(const QByteArray &text)
{
    std::map<QString, double> out;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Splits at the last space, because a label value may itself contain spaces while the
        // number after it cannot.
        const qsizetype space = line.lastIndexOf(' ');
        out[QString::fromUtf8(line.left(space))] = line.mid(space + 1).toDouble();
    }
    return out;
}

// A series that is missing reads as -1, so a check for 0 or for "at least 0" also proves that the
// series was exposed at all.
double valueOf(const std::map<QString, double> &s, const QString &series)
{
    const auto it = s.find(series);
    return it == s.end() ? -1 : it->second;
}

// HTTPS with the fixture's test CA; one request, waited for.
class Client
{
public:
    explicit Client(const QString &caFile)
    {
        m_tls = QSslConfiguration::defaultConfiguration();
        m_tls.setProtocol(QSsl::TlsV1_2OrLater);
        // Replaces the default authorities instead of adding to them, so a server certificate not
        // issued under the fixture's CA fails the handshake.
        m_tls.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    }
    // Starts the request and returns at once; the caller has to call deleteLater() on the reply
    // when done. The reply progresses while an event loop runs, which lets several requests
    // overlap in one thread.
    QNetworkReply *send(const QString &url)
    {
        QNetworkRequest req{QUrl(url)};
        req.setSslConfiguration(m_tls);
        // A stalled transfer is aborted after 20 seconds, and an aborted reply still emits
        // finished, so the loop in get() and the purchase chain in the backup test cannot hang on
        // it.
        req.setTransferTimeout(20000);
        return m_nam.get(req);
    }
    QJsonObject get(const QString &url)
    {
        QNetworkReply *reply = send(url);
        QEventLoop loop;
        // Connected before the loop starts, since the finished signal is what ends it. Other
        // replies and timers are served while this one is waited for.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // A network error or a body that is not JSON gives an empty object, so callers see an
        // empty message rather than a separate error.
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return o;
    }

private:
    QNetworkAccessManager m_nam;
    QSslConfiguration m_tls;
};

// Builds the twelve stake fields with the whole stake on the first: 10 gives "&no1=10&no2=0" and
// so on up to "&no12=0". As the others are 0, the total equals that first stake.
QString stakes12(int first, int *total)
{
    QString q;
    for (int i = 1; i <= 12; ++i)
        q += QStringLiteral("&no%1=%2").arg(i).arg(i == 1 ? first : 0);
    *total = first;
    return q;
}

// The stakes text brings its own leading "&", which is why %2 and %3 stand side by side. For
// player al, game 7 and 10 points the query ends in
// "player=al&gameid=7&no1=10&no2=0...&no12=0&total=10".
QString buy(const QString &base, const QString &player, qint64 gid, int points)
{
    int total = 0;
    const QString stakes = stakes12(points, &total);
    return base + QStringLiteral("12cardapi.php?method=buyticket&player=%1&gameid=%2%3&total=%4")
                      .arg(player).arg(gid).arg(stakes).arg(total);
}

// Name and password go into the query without escaping, so they must be free of characters such as
// "&" or "#". The two-argument arg() fills both places in one pass, so a "%1" inside the name
// would not be replaced again.
QString loginUrl(const QString &base, const QString &name, const QString &pass)
{
    return base + QStringLiteral("login.php?method=login&uname=%1&pass=%2&deviceid=dev-1&devicetype=Phone").arg(name, pass);
}

// Polls /healthz until it answers with status (or the deadline passes); the last answer.
Http healthUntil(const QString &opsUrl, int status, int ms = 30000)
{
    // At least one request is made whatever the deadline. The deadline is looked at between
    // requests, so a slow curl can carry the wait past ms. Callers compare the returned status
    // themselves, which makes a timeout show up as the last status seen.
    QDeadlineTimer deadline(ms);
    Http h;
    do {
        h = curl(opsUrl + QStringLiteral("healthz"));
        if (h.status == status)
            break;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return h;
}

// Another server process on a database of its own choosing, with the fixture's certificate;
// its base URL read from its listening line.
bool launch(QProcess *p, const GameServerFixture &gs, const QString &db, QString *base)
{
    QStringList args = gs.serveArguments(0);
    // Overwrites the value that follows "--db", so the fixture's argument list must contain that
    // option; the remaining arguments, the certificate among them, stay as the fixture gives them.
    args[args.indexOf(QStringLiteral("--db")) + 1] = db;
    p->setProcessEnvironment(GameServerFixture::serverEnvironment());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(GameServerFixture::serverBinary(), args);
    // The captured URL ends in "/cp/api/", so script names can be appended to it directly, as
    // buy() does.
    static const QRegularExpression listening(QStringLiteral("^gameserver listening on (https://\\S+/cp/api/)$"));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && p->state() != QProcess::NotRunning) {
        // Waits in steps of 100 ms so that the deadline and an early exit of the process are both
        // noticed. Taking whole lines avoids matching a URL that has arrived in part.
        if (!p->canReadLine()) {
            p->waitForReadyRead(100);
            continue;
        }
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(p->readLine()).trimmed());
        if (m.hasMatch()) {
            *base = m.captured(1);
            return true;
        }
    }
    return false;
}

// What is compared between the live database and its copy; the ticket's id is the map key in
// tickets().
struct Ticket
{
    qint64 agent = 0;
    qint64 total = 0;
    // std::map's own == relies on this, so two maps are equal when ids, agents and totals agree
    // throughout.
    bool operator==(const Ticket &o) const { return agent == o.agent && total == o.total; }
};

// Reads the file through a Store of its own in the test process, beside whatever server has it
// open. A database that cannot be opened yields an empty map, which the size checks in the backup
// test then reject. The map is ordered by id, so its last entry is the newest ticket.
std::map<qint64, Ticket> tickets(const QString &db)
{
    std::map<qint64, Ticket> out;
    Store store;
    QString error;
    if (!store.open(db, &error))
        return out;
    QList<Row> rows;
    store.run(QStringLiteral("SELECT id, agent_id, total FROM tickets"), {}, &rows);
    for (const Row &r : rows)
        out[r[0].toLongLong()] = {r[1].toLongLong(), r[2].toLongLong()};
    return out;
}
} // namespace

// Each test starts its own GameServerFixture, so the tests can run singly or in another order.
// m_error is merely where a failed start leaves its reason.
class TestGameServerOpsLive : public QObject
{
    Q_OBJECT

    QString m_error;

private slots:
    // Everything the operator is told, read with curl from a server started from a
    // configuration file (whose options the command line overrides).
    void healthAndMetricsOfARunningServer()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("gameserver.conf"));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# as an operator writes it\nclient-version = 3\nnotice = read from the file\n");
        f.close();
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.metrics = true;
        // client-version is given twice, 3 in the file and 5 here, while the notice stands in the
        // file alone. Version 5 together with the file's notice shows that the file was read and
        // that the command line wins.
        opt.extraArgs = {QStringLiteral("--config"), conf, QStringLiteral("--client-version"), QStringLiteral("5")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 100));
        Client client(gs.caFile());
        const QString base = gs.baseUrl();
        const QJsonObject version = client.get(base + QStringLiteral("login.php?method=version"));
        QCOMPARE(version.value(QStringLiteral("version")).toInt(), 5);
        QCOMPARE(version.value(QStringLiteral("notice")).toString(), QStringLiteral("read from the file"));

        auto message = [&](const QString &url) { return client.get(url).value(QStringLiteral("message")).toString(); };
        QCOMPARE(message(loginUrl(base, QStringLiteral("al"), QStringLiteral("wrong-one"))),
                 QStringLiteral("Invalid username or password"));
        QCOMPARE(message(loginUrl(base, QStringLiteral("al"), QStringLiteral("secret1"))), QStringLiteral("success"));
        QVERIFY(gs.placeNextDraw(45)); // betting open, whatever second the clock started at
        const qint64 gid = gs.nextDraw();
        // The balance goes from 100 to 90 here, so the purchase of 1000 below is refused. Both are
        // answered with HTTP 200, which is why the metrics expect two buyticket requests under
        // that status but one success and one refusal.
        const QJsonObject sold = client.get(buy(base, QStringLiteral("al"), gid, 10));
        QCOMPARE(sold.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        QCOMPARE(message(buy(base, QStringLiteral("al"), gid, 1000)), QStringLiteral("low balance"));
        // The price sent, 10, is the total of the ticket sold above, and the ticket id comes from
        // that sale's answer.
        QCOMPARE(message(base + QStringLiteral("12cardapi.php?method=cancleticket&dealer=al&ticketid=%1&price=10&gameid=%2")
                                    .arg(sold.value(QStringLiteral("ticketid")).toString()).arg(gid)),
                 QStringLiteral("success"));

        const Http metrics = curl(gs.opsUrl() + QStringLiteral("metrics"));
        QCOMPARE(metrics.status, 200);
        QVERIFY2(metrics.headers.contains("Content-Type: text/plain; version=0.0.4"), metrics.headers.constData());
        const auto s = samples(metrics.body);
        // These numbers follow from the calls above: two logins of which one failed, two
        // purchases, one cancellation. Adding or removing a call in this test means adjusting
        // them. Comparing doubles with == is sound because small whole numbers are held exactly.
        const QList<QPair<QString, double>> exact = {
            {QStringLiteral("gameserver_requests_total{method=\"buyticket\",status=\"200\"}"), 2},
            {QStringLiteral("gameserver_requests_total{method=\"login\",status=\"200\"}"), 2},
            {QStringLiteral("gameserver_request_duration_seconds_count{method=\"buyticket\"}"), 2},
            {QStringLiteral("gameserver_purchases_total{outcome=\"success\"}"), 1},
            {QStringLiteral("gameserver_purchases_total{outcome=\"refused\"}"), 1},
            {QStringLiteral("gameserver_purchases_total{outcome=\"failed\"}"), 0},
            {QStringLiteral("gameserver_cancellations_total{outcome=\"success\"}"), 1},
            {QStringLiteral("gameserver_login_failures_total{method=\"login\"}"), 1},
            {QStringLiteral("gameserver_login_locked_total{method=\"login\"}"), 0},
            {QStringLiteral("gameserver_connections_refused_total"), 0},
            {QStringLiteral("gameserver_store_up"), 1},
        };
        for (const auto &[series, expected] : exact)
            QVERIFY2(valueOf(s, series) == expected,
                     qPrintable(QStringLiteral("%1 is %2, not %3").arg(series).arg(valueOf(s, series)).arg(expected)));
        // Counted without being exact here: what the fixture's own calls and the start added.
        for (const char *series : {"gameserver_connections_accepted_total", "gameserver_connections_open",
                                   "gameserver_group_commits_total{outcome=\"committed\"}",
                                   "gameserver_group_commit_size_count", "gameserver_draws_decided_total{game=\"12card\"}"})
            QVERIFY2(valueOf(s, QLatin1String(series)) >= 1, series);
        // These may rightly be 0, so the check is for presence: a missing series reads as -1 and
        // fails.
        for (const char *series : {"gameserver_store_errors_total{kind=\"error\"}", "gameserver_tls_handshake_failures_total",
                                   "gameserver_connections_displaced_total", "gameserver_start_time_seconds"})
            QVERIFY2(valueOf(s, QLatin1String(series)) >= 0, series);

        const Http health = curl(gs.opsUrl() + QStringLiteral("healthz"));
        QCOMPARE(health.status, 200);
        QCOMPARE(health.json().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        QCOMPARE(health.json().value(QStringLiteral("store")).toString(), QStringLiteral("sqlite"));
        // Compared with the store's own constant rather than a literal, so a new schema version
        // needs no change here.
        QCOMPARE(health.json().value(QStringLiteral("schema")).toInt(), Store::latestSchema());
        QCOMPARE(curl(gs.opsUrl() + QStringLiteral("elsewhere")).status, 404);
    }

    // SQLite answers reads while another process holds its write lock, but no purchase could
    // be stored: the health check says so, and says it no more once the lock is let go.
    void healthTurnsWhileSqliteTakesNoWrites()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.metrics = true;
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        // Health must be good before the lock is taken; otherwise a 503 seen later could have
        // another cause.
        QCOMPARE(healthUntil(gs.opsUrl(), 200).status, 200);

        QProcess holder;
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(QStringLiteral("sqlite3"), {gs.databaseFile()});
        QVERIFY(holder.waitForStarted());
        // BEGIN IMMEDIATE asks for the write lock at once instead of at the first write, and the
        // timeout lets it wait up to 10 seconds for a write of the server's to end. The shell runs
        // its input in order, so "held" is printed after that attempt. Its input stays open, which
        // keeps the transaction alive.
        holder.write(".timeout 10000\nBEGIN IMMEDIATE;\nSELECT 'held';\n");
        // Also ends when sqlite3 has exited, so a broken start does not use up the 20 seconds; the
        // wait for 503 then fails instead.
        QVERIFY(QTest::qWaitFor([&] { return holder.readAll().contains("held") || holder.state() != QProcess::Running; }, 20000));
        const Http down = healthUntil(gs.opsUrl(), 503);
        QCOMPARE(down.status, 503);
        QCOMPARE(down.json().value(QStringLiteral("status")).toString(), QStringLiteral("unavailable"));
        QVERIFY2(down.json().value(QStringLiteral("reason")).toString().startsWith(QLatin1String("the database takes no writes: ")),
                 down.body.constData());
        // The metric has to agree with the health check while the lock is still held, so it is
        // read before the rollback.
        QCOMPARE(valueOf(samples(curl(gs.opsUrl() + QStringLiteral("metrics")).body), QStringLiteral("gameserver_store_up")), 0.0);

        holder.write("ROLLBACK;\n.quit\n");
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(healthUntil(gs.opsUrl(), 200).status, 200);
    }

    // On PostgreSQL: a database of the previous schema is upgraded by migrate, and a server
    // whose database server stops says so on /healthz.
    void postgresUpgradeAndHealth()
    {
        PostgresFixture pg;
        QString why;
        if (!pg.start(&why))
            PG_SKIP_OR_FAIL(why);
        const QString url = pg.createDatabase(&why);
        QVERIFY2(!url.isEmpty(), qPrintable(why));
        {
            // Makes a schema 1 database by migrating to the latest and taking the later additions
            // away again. The version rows go together with the columns, so that the record and
            // the tables agree. The block closes this Store's scope before the migrate command
            // works on the same database.
            Store store;
            int from = 0, to = 0;
            QVERIFY2(store.openForMigration(url, &why) && store.migrate(&from, &to, &why), qPrintable(why));
            // The && stops at the first statement that fails, so lastError() describes that one.
            QVERIFY2(store.run(QStringLiteral("ALTER TABLE ledger DROP COLUMN reason"))
                         && store.run(QStringLiteral("ALTER TABLE agents DROP COLUMN login_at"))
                         && store.run(QStringLiteral("DELETE FROM schema_version WHERE version > 1")),
                     qPrintable(store.lastError()));
        }
        QProcess migrate;
        migrate.setProcessChannelMode(QProcess::MergedChannels);
        migrate.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), url, QStringLiteral("migrate")});
        QVERIFY(migrate.waitForFinished(60000));
        // "was 1" shows that the command really started from the old schema and did not find the
        // database already up to date.
        QCOMPARE(QString::fromUtf8(migrate.readAll()).trimmed(), QStringLiteral("schema version %1 (was 1)").arg(Store::latestSchema()));

        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.metrics = true;
        opt.database = url;
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 100));
        // A credit with a reason is the natural trial of the upgrade, as ledger.reason is one of
        // the columns dropped above.
        QVERIFY(gs.adminAsOperator({QStringLiteral("credit"), QStringLiteral("al"), QStringLiteral("5"), QStringLiteral("--reason"),
                                    QStringLiteral("after the upgrade")}));
        const Http up = healthUntil(gs.opsUrl(), 200);
        QCOMPARE(up.status, 200);
        QCOMPARE(up.json().value(QStringLiteral("store")).toString(), QStringLiteral("postgresql"));

        // The gameserver keeps running and loses its database under it; the 200 just seen shows
        // that the later 503 comes from this stop.
        pg.stop();
        const Http down = healthUntil(gs.opsUrl(), 503);
        QCOMPARE(down.status, 503);
        QVERIFY2(down.json().value(QStringLiteral("reason")).toString().contains(QLatin1String("database")), down.body.constData());
    }

    // A backup taken while purchases go on is one consistent moment of the database: its
    // ledger balances, it holds every ticket up to its newest and none half stored, and a
    // server started on it sells again.
    void backupDuringPurchases()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        // No agent logs in during this test; the purchases are sent straight away.
        opt.extraArgs = {QStringLiteral("--address-binding"), QStringLiteral("off")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        constexpr int kAgents = 6;
        // With at most 7 points a purchase, a balance of 1000000 does not run out, so a refusal
        // would have some other cause.
        for (int i = 0; i < kAgents; ++i)
            QVERIFY(gs.addAgent(QStringLiteral("agent%1").arg(i), QStringLiteral("secret1"), 1000000));
        QVERIFY(gs.placeNextDraw(45));
        const qint64 gid = gs.nextDraw();
        Client client(gs.caFile());

        // Purchases kept going, sixteen at a time, until told to stop.
        int sent = 0, sold = 0, inFlight = 0;
        bool stop = false;
        QString refusal;
        // Sends one purchase and, when it is answered, calls itself for the next, so the number in
        // flight stays at the sixteen started below until stop is set. The callbacks hold
        // references to these locals, so the replies must be drained before the function returns.
        std::function<void()> next = [&] {
            if (stop)
                return;
            ++inFlight;
            const int n = sent++;
            // Agent and stake vary with periods 6 and 7, so a pairing recurs after 42 purchases: n
            // = 8 is agent2 with 2 points. Rows mixed up in the copy would then show as a
            // different agent or total.
            QNetworkReply *r = client.send(buy(gs.baseUrl(), QStringLiteral("agent%1").arg(n % kAgents), gid, 1 + n % 7));
            QObject::connect(r, &QNetworkReply::finished, r, [&, r] {
                --inFlight;
                const QString message = QJsonDocument::fromJson(r->readAll()).object().value(QStringLiteral("message")).toString();
                if (message == QLatin1String("success"))
                    ++sold;
                else
                    refusal = message + QLatin1Char(' ') + r->errorString();
                r->deleteLater();
                next();
            });
        };
        for (int i = 0; i < 16; ++i)
            next();
        // Gives the backup a database with at least 200 sales in it, which also makes soldBefore
        // at least 200.
        QVERIFY2(QTest::qWaitFor([&] { return sold >= 200; }, 60000), qPrintable(refusal));

        // The purchases go on while the backup is written (a backup that saw none is taken again).
        QTemporaryDir dir;
        QString copy;
        int soldDuring = 0, soldBefore = 0;
        for (int attempt = 0; attempt < 3 && soldDuring == 0; ++attempt) {
            copy = dir.filePath(QStringLiteral("copy%1.db").arg(attempt));
            QProcess backup;
            backup.setProcessChannelMode(QProcess::MergedChannels);
            // Taken before the process starts, so each sale counted here was stored before the
            // backup could begin. With 230 before and 260 after, soldDuring is 30; with no sale in
            // between, the next attempt writes to a new file name.
            const int before = sold;
            backup.start(GameServerFixture::serverBinary(),
                         {QStringLiteral("admin"), QStringLiteral("--db"), gs.databaseFile(), QStringLiteral("backup"), copy});
            // qWaitFor keeps the event loop turning, so purchases go on being sent and counted. A
            // plain waitForFinished() would halt them and leave soldDuring at 0.
            QVERIFY(QTest::qWaitFor([&] { return backup.state() == QProcess::NotRunning; }, 60000));
            const QString out = QString::fromUtf8(backup.readAll());
            QVERIFY2(backup.exitCode() == 0 && out.startsWith(QLatin1String("backup written to ") + copy), qPrintable(out));
            soldDuring = sold - before;
            soldBefore = before;
        }
        QVERIFY(soldDuring > 0);
        // Fifty more sales after the backup make sure that the live database holds tickets the
        // copy lacks.
        const int target = sold + 50;
        QVERIFY(QTest::qWaitFor([&] { return sold >= target; }, 60000));
        stop = true;
        // Waits for the last answers, so that the live tickets are read below at rest and no
        // callback touches these locals later.
        QVERIFY(QTest::qWaitFor([&] { return inFlight == 0; }, 60000));

        // The group and other read bits must both be clear, as the copy holds the agents'
        // accounts.
        QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), copy, QStringLiteral("check")});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(check.readAll()), QStringLiteral("ledger ok\n"));
        // Every sale answered before the backup began is in it (none is still only in the
        // live file's write-ahead log), and ticket ids follow the order of commits: the copy
        // is every ticket up to its newest.
        const std::map<qint64, Ticket> live = tickets(gs.databaseFile());
        const std::map<qint64, Ticket> copied = tickets(copy);
        // The copy may hold more than soldBefore, since a sale can be stored before its answer is
        // counted. The lower bound, at least 200, also guarantees that the copy is not empty,
        // which rbegin() below needs.
        QVERIFY(copied.size() >= size_t(soldBefore) && copied.size() < live.size());
        // If the copy's newest ticket is 260, this is the live set up to 260. A ticket missing in
        // the middle of the copy, or one with another agent or total, makes the maps differ.
        std::map<qint64, Ticket> expected;
        for (const auto &[id, t] : live)
            if (id <= copied.rbegin()->first)
                expected[id] = t;
        QVERIFY(copied == expected);

        // Restored: a server on the copy sells on from where the copy stands.
        QProcess restored;
        QString base;
        // The fixture's server goes on running on its own database. The same client can talk to
        // the new one because both use the fixture's certificate.
        QVERIFY(launch(&restored, gs, copy, &base));
        const QJsonObject again = client.get(buy(base, QStringLiteral("agent0"), gid, 3));
        QCOMPARE(again.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        // The answer carries the ticket id as a string. Finding it in the copy's file shows that
        // the new server sells into the copy and not into the original database.
        QCOMPARE(tickets(copy).count(again.value(QStringLiteral("ticketid")).toString().toLongLong()), size_t(1));
        restored.terminate();
        // The server has to be gone before the ledger is checked again, so the check sees its
        // final state.
        QVERIFY(restored.waitForFinished(20000));
        check.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), copy, QStringLiteral("check")});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(check.readAll()), QStringLiteral("ledger ok\n"));
    }

    // Credits and debits beside a running server: it answers with the new balance at once;
    // the list shows where and when the agent last logged in.
    void agentsBesideARunningServer()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 100));
        Client client(gs.caFile());
        const QString base = gs.baseUrl();
        // This login is also what the list shows further down as the agent's last one.
        QCOMPARE(client.get(loginUrl(base, QStringLiteral("al"), QStringLiteral("secret1"))).value(QStringLiteral("message")).toString(),
                 QStringLiteral("success"));
        auto balance = [&] {
            // A missing balance becomes -1, so a failed request cannot pass for the balance of 0
            // expected at the end.
            return client.get(base + QStringLiteral("12cardapi.php?method=getbalance&uname=al")).value(QStringLiteral("balance")).toInt(-1);
        };
        QCOMPARE(balance(), 100);
        QString out;
        QVERIFY(gs.adminAsOperator({QStringLiteral("credit"), QStringLiteral("al"), QStringLiteral("50"),
                                    QStringLiteral("--reason"), QStringLiteral("top-up at the counter")}, &out));
        QCOMPARE(balance(), 150);
        // With 150 in the account, 151 is one too many and 150, below, is exactly enough, so both
        // sides of the limit are tried. The later debit to 0 also shows that the refused one took
        // nothing.
        QVERIFY(!gs.adminAsOperator({QStringLiteral("debit"), QStringLiteral("al"), QStringLiteral("151"),
                                     QStringLiteral("--reason"), QStringLiteral("too much")}, &out));
        QVERIFY2(out.contains(QLatin1String("fewer than the debit of 151")), qPrintable(out));
        QVERIFY(gs.adminAsOperator({QStringLiteral("debit"), QStringLiteral("al"), QStringLiteral("150"),
                                    QStringLiteral("--reason"), QStringLiteral("closing the till")}, &out));
        QCOMPARE(balance(), 0);
        QVERIFY(gs.adminAsOperator({QStringLiteral("list")}, &out));
        // The date comes from the fixture's clock, which the server's login times follow, and not
        // from the machine's.
        const QString when = gs.clockTime().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\\nal +0  ok +- +127\\.0\\.0\\.1 %1 \\d\\d:\\d\\d:\\d\\d\\n").arg(when))),
                 qPrintable(out));
        QVERIFY(gs.adminAsOperator({QStringLiteral("check")}, &out));
    }

    // Under systemd (Type=notify) the unit counts as started once the server listens, and
    // systemd hears when it stops.
    void systemdHearsReadyAndStopping()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
        // A datagram socket keeps message boundaries: one recv() returns one notification, so it
        // can be compared whole. It is bound before the server starts, so the first message has
        // somewhere to go.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Strictly shorter, so that a zero byte remains after the path; the structure was cleared
        // above, and the copy below adds no terminator.
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        // Returns an empty array after 30 seconds of silence or on an error, so a notification
        // that does not come fails the comparison instead of blocking the test.
        auto receive = [fd] {
            pollfd p = {fd, POLLIN, 0};
            char buffer[256];
            if (::poll(&p, 1, 30000) != 1)
                return QByteArray();
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
        };

        QProcess server;
        QProcessEnvironment env = GameServerFixture::serverEnvironment();
        // Set for this process alone; it is the variable through which systemd tells a service
        // where to send its notifications.
        env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
        server.setProcessEnvironment(env);
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(GameServerFixture::serverBinary(), gs.serveArguments(0));
        QVERIFY(server.waitForReadyRead(20000));
        QVERIFY(server.readLine().startsWith("gameserver listening on https://"));
        QCOMPARE(receive(), QByteArray("READY=1"));
        server.terminate();
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitCode(), 0);
        // The datagram stays queued in the receiving socket after its sender has exited, so it can
        // be read once the process is gone.
        QCOMPARE(receive(), QByteArray("STOPPING=1"));
        ::close(fd);
    }
};

// Provides a QCoreApplication, whose event loop the network requests and qWaitFor need, without
// requiring a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestGameServerOpsLive)
#include "test_gameserver_ops_live.moc"
