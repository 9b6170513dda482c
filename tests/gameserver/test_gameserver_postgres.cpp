// Several gameserver processes on one PostgreSQL database, on a private server this test
// starts: the schema made by migrate and nothing else, and 200 agents buying and cancelling
// at once through every process, each against a balance that covers only part of its
// attempts, while a draw is decided under them; with one process killed, or PostgreSQL
// itself restarted, in the middle. Afterwards every answered sale is there once, every
// refused one is not, balances are opening balance plus ledger, each draw was decided once
// and each of its tickets settled once.
#include "api/Accounts.h"
#include "GameServerFixture.h"
#include "api/Passwords.h"
#include "PostgresFixture.h"
#include "store/Store.h"
#include "core/HttpTransport.h"
#include "core/Protocol.h"
#include "games/Card12Game.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <utility>

enum class Fault { None, KillOne, RestartDatabase };
Q_DECLARE_METATYPE(Fault)

namespace {
constexpr int kAgents = 200;
constexpr int kAttempts = 8;       // purchases each agent tries
constexpr int kTicketTotal = 5;    // one point on five codes
constexpr qint64 kOpening = 20;    // covers four tickets of the eight
constexpr int kInterval = 300;

// Runs a gameserver process and reads its base URL from its listening line.
struct Server
{
    std::unique_ptr<QProcess> process;
    QString base;
    QString log;
    bool alive = true;
};

bool launch(const GameServerFixture &gs, int port, const QString &log, Server *out, QString *error)
{
    out->process = std::make_unique<QProcess>();
    out->log = log;
    out->process->setProcessEnvironment(GameServerFixture::serverEnvironment());
    out->process->setStandardErrorFile(log);
    out->process->start(GameServerFixture::serverBinary(), gs.serveArguments(port));
    static const QRegularExpression listening(QStringLiteral("^gameserver listening on (https://127\\.0\\.0\\.1:\\d+/cp/api/)$"));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && out->process->state() != QProcess::NotRunning) {
        if (!out->process->canReadLine()) {
            out->process->waitForReadyRead(100);
            continue;
        }
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out->process->readLine()).trimmed());
        if (m.hasMatch()) {
            out->base = m.captured(1);
            return true;
        }
    }
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    *error = QStringLiteral("a server did not start: ") + QString::fromUtf8(f.readAll().right(1500));
    return false;
}

// What the client saw of one request.
enum class Seen { Success, Refused, Unknown, NotSent, Wrong };

struct Sent
{
    Seen seen = Seen::Wrong;
    QString message;
    QJsonObject body;
};

Sent classify(const HttpResult &r)
{
    Sent s;
    s.body = QJsonDocument::fromJson(r.body).object();
    s.message = s.body.value(QStringLiteral("message")).toString();
    switch (r.delivery) {
    case HttpResult::Delivery::Answered:
        s.seen = s.message == QLatin1String("success") ? Seen::Success : Seen::Refused;
        break;
    case HttpResult::Delivery::Unknown: s.seen = Seen::Unknown; break;
    case HttpResult::Delivery::NotSent: s.seen = Seen::NotSent; break;
    default: s.seen = Seen::Wrong; s.message = QStringLiteral("HTTP %1 %2").arg(r.status).arg(r.errorText);
    }
    return s;
}

struct AgentRun
{
    QString name;
    int attemptsLeft = kAttempts;
    int inFlight = 0;
    int parked = 0;                  // lanes waiting for the database to come back
    bool done = false;               // counted among the agents that finished
    QStringList toCancel;            // sold, to be cancelled next
    QSet<QString> sold;              // answered success
    QHash<QString, qint64> soldGid;  // ticket -> its draw
    int unknownBuys = 0;             // no answer known: a ticket may or may not exist
    QSet<QString> cancelled;         // cancellation answered success
    QSet<QString> cancelRefused;
    QSet<QString> cancelUnknown;
};
} // namespace

class TestGameServerPostgres : public QObject
{
    Q_OBJECT

    PostgresFixture m_pg;
    QString m_why;

private slots:
    void initTestCase()
    {
        QVERIFY2(!GameServerFixture::serverBinary().isEmpty(), "TERMINAL_GAMESERVER not set");
        qputenv("TZ", "America/New_York");
        if (!m_pg.start(&m_why))
            m_why = m_why.isEmpty() ? QStringLiteral("the server did not start") : m_why;
    }

    // The schema comes from migrate, explicitly and versioned: serve and the admin refuse a
    // database without it, and running it again changes nothing. A password in the URL is
    // refused and never repeated.
    void migrateIsExplicit()
    {
        if (!m_pg.isRunning())
            PG_SKIP_OR_FAIL(m_why);
        QString error;
        const QString url = m_pg.createDatabase(&error);
        QVERIFY2(!url.isEmpty(), qPrintable(error));
        auto admin = [&](const QStringList &args, QString *out) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(GameServerFixture::serverBinary(), QStringList{QStringLiteral("admin"), QStringLiteral("--db"), url} + args);
            p.waitForFinished(30000);
            *out = QString::fromUtf8(p.readAll());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out;
        QCOMPARE(admin({QStringLiteral("check")}, &out), 1);
        QVERIFY2(out.contains(QLatin1String("holds no gameserver schema; run: gameserver admin --db ") + url + QLatin1String(" migrate")),
                 qPrintable(out));
        QCOMPARE(admin({QStringLiteral("migrate")}, &out), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("schema version %1 (was 0)").arg(Store::latestSchema()));
        QCOMPARE(admin({QStringLiteral("migrate")}, &out), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("schema version %1: up to date").arg(Store::latestSchema()));
        QCOMPARE(admin({QStringLiteral("check")}, &out), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("ledger ok"));

        const QString withPassword = QString(url).replace(QLatin1String("games@"), QLatin1String("games:hunter22@"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), withPassword, QStringLiteral("check")});
        p.waitForFinished(30000);
        out = QString::fromUtf8(p.readAll());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains(QLatin1String("must not hold a password")) && !out.contains(QLatin1String("hunter22")), qPrintable(out));
    }

    void severalProcesses_data()
    {
        QTest::addColumn<int>("servers");
        QTest::addColumn<bool>("onePort");
        QTest::addColumn<Fault>("fault");
        QTest::newRow("2 servers") << 2 << false << Fault::None;
        QTest::newRow("4 servers on one port") << 4 << true << Fault::None;
        QTest::newRow("3 servers, one killed") << 3 << false << Fault::KillOne;
        QTest::newRow("2 servers, PostgreSQL restarted") << 2 << false << Fault::RestartDatabase;
    }
    void severalProcesses()
    {
        QFETCH(int, servers);
        QFETCH(bool, onePort);
        QFETCH(Fault, fault);
        if (!m_pg.isRunning())
            PG_SKIP_OR_FAIL(m_why);
        QString error;
        const QString url = m_pg.createDatabase(&error);
        QVERIFY2(!url.isEmpty(), qPrintable(error));

        // The first server through the fixture (migrate, the test clock, certificates); the
        // others beside it on the same database, clock and schedule. Agents are told apart
        // by name only, so every process answers every agent.
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.database = url;
        opt.drawIntervalSeconds = kInterval;
        opt.extraArgs = {QStringLiteral("--address-binding"), QStringLiteral("off")};
        if (onePort)
            opt.extraArgs += {QStringLiteral("--reuse-port"), QStringLiteral("on")};
        QVERIFY2(gs.start(opt, &error), qPrintable(error));
        {
            Store store;
            QVERIFY2(store.open(url, &error), qPrintable(error));
            Accounts accounts(store);
            const Passwords::Hash hash = Passwords::make(QStringLiteral("secret1"), 1000);
            for (int i = 0; i < kAgents; ++i)
                QVERIFY2(accounts.add(QStringLiteral("agent%1").arg(i), hash, kOpening, &error), qPrintable(error));
        }
        std::vector<Server> procs(servers);
        procs[0].base = gs.baseUrl();
        procs[0].log = gs.folder() + QStringLiteral("/server.log");
        for (int i = 1; i < servers; ++i)
            QVERIFY2(launch(gs, onePort ? gs.port() : 0, gs.folder() + QStringLiteral("/server%1.log").arg(i), &procs[i], &error),
                     qPrintable(error));
        if (onePort)
            for (const Server &s : procs)
                QCOMPARE(s.base, gs.baseUrl());

        QVERIFY2(gs.placeNextDraw(60), qPrintable(gs.lastError()));
        const qint64 firstDraw = gs.nextDraw();
        qint64 gid = firstDraw;

        // The load: each agent has two lanes, each sending its next request when the last
        // is answered, to two different processes, so one balance is spent from two at once.
        QList<AgentRun> agents(kAgents);
        for (int i = 0; i < kAgents; ++i)
            agents[i].name = QStringLiteral("agent%1").arg(i);
        QObject owner;
        QEventLoop loop;
        int finished = 0, buysDone = 0;
        int unexpected = 0, lowBalance = 0;
        int busy = 0, dropped = 0; // answered 503; no answer at all
        QStringList unexpectedTexts;
        QElapsedTimer clock;
        clock.start();
        qint64 killedAt = -1, restartedAt = -1;
        QHash<int, qint64> lastSuccessAt; // server -> when it last answered a success
        const int totalBuys = kAgents * kAttempts;
        QProcess advance, restart;
        // Lanes refused while PostgreSQL is away wait until every server answers again, so
        // the rest of the load runs against servers that have reconnected, however long the
        // restart takes here.
        std::function<void(int, int)> next;
        QList<QPair<int, int>> parked;
        bool databaseAway = false;
        int serversBack = 0;
        std::function<void(int)> probe = [&](int s) {
            PendingRequest *req = HttpTransport::instance()->get(
                QUrl(procs[s].base + Protocol::balance("12cardapi.php", QStringLiteral("agent0"))), &owner);
            connect(req, &PendingRequest::finished, &owner, [&, s](const HttpResult &r) {
                if (classify(r).seen != Seen::Success) {
                    probe(s);
                    return;
                }
                if (++serversBack < servers)
                    return;
                databaseAway = false;
                const QList<QPair<int, int>> lanes = std::exchange(parked, {});
                for (const auto &[a, lane] : lanes)
                    --agents[a].parked;
                for (const auto &[a, lane] : lanes)
                    next(a, lane);
            });
        };
        bool advanced = false;
        int killed = -1;

        auto liveServer = [&](int agent, int lane) {
            for (int k = 0; k < servers; ++k) {
                const int s = (agent + lane + k) % servers;
                if (procs[s].alive)
                    return s;
            }
            return 0;
        };
        auto afterBuy = [&] {
            ++buysDone;
            // Mid-load: the clock passes the first draw, which every process races to decide
            // while purchases for it are still arriving; then the fault.
            if (!advanced && buysDone >= totalBuys * 2 / 5) {
                advanced = true;
                advance.setProcessEnvironment(GameServerFixture::serverEnvironment());
                connect(&advance, &QProcess::finished, &owner, [&] { gid = firstDraw + kInterval; });
                advance.start(GameServerFixture::serverBinary(),
                              {QStringLiteral("admin"), QStringLiteral("--db"), url, QStringLiteral("clock"),
                               QStringLiteral("advance"), QString::number(60 + 5)});
            }
            if (fault == Fault::KillOne && killed < 0 && buysDone >= totalBuys * 3 / 10) {
                killed = servers - 1;
                procs[killed].alive = false;
                procs[killed].process->kill();
                killedAt = clock.elapsed();
            }
            if (fault == Fault::RestartDatabase && restartedAt < 0 && buysDone >= totalBuys * 3 / 5
                && restart.state() == QProcess::NotRunning) {
                connect(&restart, &QProcess::finished, &owner, [&] {
                    restartedAt = clock.elapsed();
                    for (int s = 0; s < servers; ++s)
                        probe(s);
                });
                databaseAway = true;
                const QStringList command = m_pg.restartCommand(true);
                restart.start(command.first(), command.mid(1));
            }
        };
        next = [&](int a, int lane) {
            AgentRun &ag = agents[a];
            const int s = liveServer(a, lane);
            QString query;
            QString cancelling;
            if (!ag.toCancel.isEmpty()) {
                cancelling = ag.toCancel.takeFirst();
                query = Protocol::cancelTicket("12cardapi.php", ag.name, cancelling, QString::number(kTicketTotal),
                                               QString::number(ag.soldGid.value(cancelling)));
            } else if (ag.attemptsLeft > 0) {
                --ag.attemptsLeft;
                QVector<int> stakes(12, 0);
                for (int k = 0; k < kTicketTotal; ++k)
                    stakes[(a + k * 2) % 12] = 1;
                query = Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, ag.name, QString::number(gid), stakes, kTicketTotal);
            } else {
                // An agent is done once neither lane has a request in flight or waits for the
                // database (a waiting lane comes back and may take a returned attempt).
                if (ag.inFlight == 0 && ag.parked == 0 && !ag.done) {
                    ag.done = true;
                    if (++finished == kAgents)
                        loop.quit();
                }
                return;
            }
            ++ag.inFlight;
            const qint64 boughtFor = gid;
            PendingRequest *req = HttpTransport::instance()->get(QUrl(procs[s].base + query), &owner);
            connect(req, &PendingRequest::finished, &owner, [&, a, lane, s, cancelling, boughtFor](const HttpResult &r) {
                AgentRun &ag = agents[a];
                --ag.inFlight;
                const Sent seen = classify(r);
                if (seen.seen == Seen::Unknown)
                    ++(r.status == 503 ? busy : dropped);
                const bool waitForDatabase = seen.seen == Seen::Unknown && r.status == 503 && databaseAway;
                if (seen.seen == Seen::Success)
                    lastSuccessAt[s] = clock.elapsed();
                lowBalance += seen.message == QLatin1String("low balance");
                const bool refusalExpected = cancelling.isEmpty()
                    ? seen.message == QLatin1String("low balance") || seen.message == QLatin1String("draw closed")
                    : seen.message == QLatin1String("draw closed");
                if (seen.seen == Seen::Wrong || (seen.seen == Seen::Refused && !refusalExpected)) {
                    ++unexpected;
                    unexpectedTexts.append(seen.message);
                }
                if (cancelling.isEmpty()) {
                    if (seen.seen == Seen::Success) {
                        const QString id = seen.body.value(QStringLiteral("ticketid")).toString();
                        if (ag.sold.contains(id)) {
                            ++unexpected;
                            unexpectedTexts.append(QStringLiteral("ticket %1 sold twice").arg(id));
                        }
                        ag.sold.insert(id);
                        ag.soldGid.insert(id, boughtFor);
                        // Every other sale is taken back, which lets the balance cover more.
                        if (ag.sold.size() % 2 == 0)
                            ag.toCancel.append(id);
                    } else if (seen.seen == Seen::Unknown) {
                        ++ag.unknownBuys;
                    }
                    if (waitForDatabase)
                        ++ag.attemptsLeft; // tried again once the database is back
                    else
                        afterBuy();
                } else if (seen.seen == Seen::Success) {
                    ag.cancelled.insert(cancelling);
                } else if (seen.seen == Seen::Refused || seen.seen == Seen::NotSent) {
                    ag.cancelRefused.insert(cancelling);
                } else {
                    ag.cancelUnknown.insert(cancelling);
                }
                if (waitForDatabase) {
                    parked.append({a, lane});
                    ++ag.parked;
                } else
                    next(a, lane);
            });
        };
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(180000);
        for (int a = 0; a < kAgents; ++a) {
            next(a, 0);
            next(a, 1);
        }
        loop.exec();
        QVERIFY2(finished == kAgents, qPrintable(QStringLiteral("%1 of %2 agents finished within 180 s").arg(finished).arg(kAgents)));
        QVERIFY2(unexpected == 0, qPrintable(unexpectedTexts.mid(0, 10).join(QLatin1String("; "))));
        if (advance.state() != QProcess::NotRunning)
            QVERIFY(advance.waitForFinished(30000));
        QCOMPARE(advance.exitCode(), 0);
        if (restart.state() != QProcess::NotRunning)
            QVERIFY(restart.waitForFinished(60000));

        // The servers left reconnect by themselves and answer again.
        for (int s = 0; s < servers; ++s) {
            if (!procs[s].alive)
                continue;
            bool answered = false;
            for (int tries = 0; tries < 100 && !answered; ++tries) {
                PendingRequest *req = HttpTransport::instance()->get(
                    QUrl(procs[s].base + Protocol::balance("12cardapi.php", QStringLiteral("agent0"))), &owner);
                Sent seen;
                bool done = false;
                connect(req, &PendingRequest::finished, &owner, [&](const HttpResult &r) {
                    seen = classify(r);
                    done = true;
                });
                QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
                answered = seen.seen == Seen::Success;
            }
            if (!answered) {
                QFile log(procs[s].log);
                log.open(QIODevice::ReadOnly);
                QFAIL(qPrintable(QStringLiteral("server %1 never answered again: %2").arg(s).arg(QString::fromUtf8(log.readAll().right(2000)))));
            }
        }
        if (fault == Fault::KillOne) {
            QVERIFY(killedAt >= 0);
            for (int s = 0; s < servers; ++s)
                if (s != killed)
                    QVERIFY2(lastSuccessAt.value(s, -1) > killedAt, "a server stopped answering after another was killed");
        }
        if (fault == Fault::RestartDatabase) {
            QVERIFY2(restartedAt >= 0, "PostgreSQL was not restarted during the load");
            QVERIFY2(restart.exitCode() == 0, qPrintable(QString::fromUtf8(restart.readAllStandardError())));
        }

        // The second draw is decided by every process and the admin at once. (The clock was
        // moved behind the fixture's back.)
        QVERIFY2(gs.readClock() && gs.advancePastDraw(5), qPrintable(gs.lastError()));
        QString out;
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));

        // What the database holds against what was answered.
        Store store;
        QVERIFY2(store.open(url, &error), qPrintable(error));
        QList<Row> rows;
        QVERIFY(store.run(QStringLiteral("SELECT t.id, a.name, t.total, t.cancelled, t.win, t.gid, t.stakes, d.result, d.ratio,"
                                         " (SELECT COUNT(*) FROM ledger l WHERE l.ticket_id = t.id AND l.kind = 'win'),"
                                         " (SELECT COUNT(*) FROM ledger l WHERE l.ticket_id = t.id AND l.kind = 'refund')"
                                         " FROM tickets t JOIN agents a ON a.id = t.agent_id"
                                         " LEFT JOIN draws d ON d.game = t.game AND d.gid = t.gid"),
                          {}, &rows));
        QHash<QString, QSet<QString>> stored;
        QHash<QString, qint64> expectedBalance;
        int unknowns = 0, sold = 0, refundsSeen = 0;
        for (const Row &r : rows) {
            const QString id = QString::number(r[0].toLongLong());
            const QString agent = r[1].toString();
            stored[agent].insert(id);
            QCOMPARE(r[2].toLongLong(), qint64(kTicketTotal));
            QVERIFY2(!r[7].isNull(), "a ticket's draw was never decided");
            const bool cancelled = r[3].toInt() != 0;
            // Settled once, with the draw's one result.
            const QStringList stakes = r[6].toString().split(QLatin1Char(','));
            const qint64 win = cancelled ? 0 : stakes.value(r[7].toInt() - 1).toLongLong() * 11 * r[8].toLongLong();
            QCOMPARE(r[4].toLongLong(), win);
            QCOMPARE(r[9].toLongLong(), win > 0 ? 1 : 0);
            QCOMPARE(r[10].toLongLong(), cancelled ? 1 : 0);
            refundsSeen += cancelled;
            expectedBalance[agent] += (cancelled ? 0 : -kTicketTotal) + win;
        }
        for (const AgentRun &ag : agents) {
            const QSet<QString> &mine = stored.value(ag.name);
            for (const QString &id : ag.sold)
                QVERIFY2(mine.contains(id), qPrintable(QStringLiteral("answered ticket %1 of %2 is not stored").arg(id, ag.name)));
            // Refused attempts left nothing; an attempt with no known answer may have.
            QVERIFY2(mine.size() - ag.sold.size() <= ag.unknownBuys,
                     qPrintable(QStringLiteral("%1 has %2 tickets for %3 sales answered").arg(ag.name).arg(mine.size()).arg(ag.sold.size())));
            for (const Row &r : rows) {
                const QString id = QString::number(r[0].toLongLong());
                if (r[1].toString() != ag.name)
                    continue;
                if (ag.cancelled.contains(id))
                    QVERIFY2(r[3].toInt() != 0, qPrintable(QStringLiteral("cancelled ticket %1 is not").arg(id)));
                if (ag.cancelRefused.contains(id))
                    QVERIFY2(r[3].toInt() == 0, qPrintable(QStringLiteral("refused cancellation of %1 happened").arg(id)));
            }
            const qint64 balance = store.value(QStringLiteral("SELECT balance FROM agents WHERE name = ?"), {ag.name}).toLongLong();
            QCOMPARE(balance, kOpening + expectedBalance.value(ag.name));
            QVERIFY(balance >= 0);
            unknowns += ag.unknownBuys;
            sold += ag.sold.size();
        }
        // Each draw was decided once and the second game's draws like every other's.
        QCOMPARE(store.value(QStringLiteral("SELECT COUNT(*) FROM draws WHERE game = '12card' AND gid IN (?, ?) AND result IS NOT NULL"),
                             {firstDraw, firstDraw + kInterval}).toInt(), 2);
        // The balances covered the attempts only in part, and both draws had tickets.
        QVERIFY2(lowBalance > 0 && sold < totalBuys, qPrintable(QStringLiteral("%1 sold, %2 refused for the balance").arg(sold).arg(lowBalance)));
        QVERIFY(refundsSeen > 0);
        QVERIFY(store.value(QStringLiteral("SELECT COUNT(DISTINCT gid) FROM tickets")).toInt() == 2);
        if (fault == Fault::None)
            QCOMPARE(unknowns, 0);
        // Only the killed process leaves requests without an answer: while PostgreSQL is
        // away the others refuse with 503 and keep their connections.
        if (fault != Fault::KillOne)
            QVERIFY2(dropped == 0, qPrintable(QStringLiteral("%1 requests got no answer").arg(dropped)));

        // No log holds a password of the database.
        QFile pass(qEnvironmentVariable("PGPASSFILE"));
        QVERIFY(pass.open(QIODevice::ReadOnly));
        const QList<QByteArray> secrets = [&] {
            QList<QByteArray> out;
            for (const QByteArray &line : pass.readAll().split('\n'))
                if (!line.isEmpty())
                    out.append(line.mid(line.lastIndexOf(':') + 1));
            return out;
        }();
        for (const Server &s : procs) {
            QFile log(s.log);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            for (const QByteArray &secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(s.log));
        }
        qInfo("%d sold of %d attempts, %d refused for the balance, %d unknown (%d answers 503, %d none), %d cancelled, in %lld ms",
              sold, totalBuys, lowBalance, unknowns, busy, dropped, refundsSeen, clock.elapsed());
        for (Server &s : procs)
            if (s.process && s.alive) {
                s.process->terminate();
                s.process->waitForFinished(5000);
            }
    }
};

QTEST_GUILESS_MAIN(TestGameServerPostgres)
#include "test_gameserver_postgres.moc"
