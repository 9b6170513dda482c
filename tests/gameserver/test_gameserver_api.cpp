// The server's API in process, on a temporary database and a clock the test sets: login
// and lockout, the draw schedule, purchases and their refusals, settlement, decisions
// shared by two servers, cancellation, reports, malformed requests, and the test
// database's own clock. Every case runs on both stores: an SQLite file and a database on a
// private PostgreSQL server.
#include "api/Api.h"
#include "api/HashPool.h"
#include "api/LoginGuard.h"
#include "api/Passwords.h"
#include "PostgresFixture.h"
#include "api/Query.h"
#include "testing/TestClock.h"
#include "core/Protocol.h"
#include "core/tables/GameDefinition.h"
#include "games/Card12Game.h"
#include "games/Card52Game.h"
#include "scenes/SceneCatalog.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <memory>

namespace {
// 2024-01-01 00:00:00 UTC, a multiple of every interval used here.
constexpr qint64 kEpoch = 1704067200;

// The API script of the game with that code.
QString gameOf(const QString &code) { return Protocol::script(code); }

// Stake k on card code k for every code of the game, times factor: every draw wins.
QString buyEveryCode(const GameRules &g, const QString &player, qint64 gid, int factor, qint64 *total)
{
    // Indexed by card code less one: code 1 sits at index 0. The board loop below looks stakes up
    // the same way, through requestNumber - 1, so the two have to change together.
    QVector<int> stakes;
    *total = 0;
    // With 12 cards and factor 1 the stakes are 1, 2, up to 12 and the total is 78; with factor 2
    // they are 2, 4, up to 24 and the total is 156. Since the stake on a code is the code times
    // the factor, a case can work out the win from the result alone, and can tell a win on the
    // right code from a win on a neighbour.
    for (int k = 1; k <= g.cards; ++k) {
        stakes.append(k * factor);
        *total += k * factor;
    }
    // Each board position is sent under its card code.
    const BoardTable &board = SceneCatalog::game(g.code)->board;
    // The request is built in board order, which need not be code order. Positions that are not
    // priced add no stake, and value() gives 0 instead of failing when a requestNumber lies past
    // the game's cards.
    QVector<int> byPosition;
    for (const BoardPosition &p : board.positions)
        if (p.priced)
            byPosition.append(stakes.value(p.requestNumber - 1));
    return Protocol::buyTicket(gameOf(g.code), board, player, QString::number(gid), byPosition, *total);
}
} // namespace

// Runs the Api without a network: a case sends the query strings that Protocol builds through
// call() and compares the JSON answers, then often checks the tables through m_store. init() gives
// each run of a case an empty store, a default configuration and a fixed time, and cleanup() takes
// them down again. Time moves when a case calls setNow() or puts its own clock into m_config, so
// nothing here waits for a draw to come.
class TestGameServerApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Cases change this after init() has built the Api, for instance the interval, the payouts or
    // the clocks, and expect the server to follow, so the Api must read this very object and not a
    // copy taken at construction. Some of the functions put in here refer to a case's local
    // variables; init() replaces the whole configuration before the next case.
    ServerConfig m_config;
    // Milliseconds since the Unix epoch, while draw ids are whole seconds since the same moment.
    // That is why cases write gid * 1000 when they set the time from a draw.
    qint64 m_now = 0;
    // Declared before m_api, which works on this store by reference, so that even without
    // cleanup() the Api is destroyed first.
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Api> m_api;
    PostgresFixture m_postgres;
    // Empty means that there is no usable PostgreSQL database; init() tests this, and
    // m_postgresWhy then holds the reason to report.
    QString m_postgresUrl;
    QString m_postgresWhy; // why there is no PostgreSQL here

    void setNow(qint64 ms) { m_now = ms; }

    // Splits "script?query" at the first question mark and hands both halves over as a GET would
    // bring them. Without a question mark q is -1: left(-1) gives the whole text as the script and
    // the query is empty. The Api is a parameter so that cases with two servers can ask either
    // one.
    QJsonObject call(Api &api, const QString &scriptAndQuery, int *status = nullptr)
    {
        const qsizetype q = scriptAndQuery.indexOf(QLatin1Char('?'));
        const ApiReply r = api.handle("GET", QStringLiteral("/cp/api/") + scriptAndQuery.left(q),
                                      q < 0 ? QByteArray() : scriptAndQuery.mid(q + 1).toUtf8());
        if (status)
            *status = r.status;
        return r.body;
    }
    QJsonObject call(const QString &scriptAndQuery, int *status = nullptr) { return call(*m_api, scriptAndQuery, status); }
    // The server puts its verdict, "success" or the refusal, into "message". An answer without one
    // reads as an empty string, which equals neither.
    QString message(const QString &scriptAndQuery) { return call(scriptAndQuery).value(QStringLiteral("message")).toString(); }

    // A light hash: these cases are about what the server does with a password, not its cost.
    void addAgent(const QString &name, qint64 balance = 100000, const QString &password = QStringLiteral("secret1"))
    {
        // A QVERIFY in a helper returns from the helper alone. The run is marked as failed, but
        // the case goes on after the call, so a failed addAgent() shows up again in the checks
        // that follow it.
        QString error;
        QVERIFY2(m_api->accounts().add(name, Passwords::make(password, 1000), balance, &error), qPrintable(error));
    }
    // An answer without a whole-number balance, such as a refusal for an unknown agent, gives -1.
    // No case expects that value, so a missing agent cannot pass for one with a balance of 0.
    qint64 balanceOf(const QString &name)
    {
        return call(Protocol::balance("12cardapi.php", name)).value(QStringLiteral("balance")).toInteger(-1);
    }
    // Called at the end of cases that move money. Accounts::check() lists agents whose balance
    // does not agree with their ledger; adminAccounts() proves that it notices a balance one unit
    // off. The faults are joined into the failure text so that the agent is named there.
    void ledgerIsSound()
    {
        QStringList faults;
        QString error;
        QVERIFY2(m_api->accounts().check(&faults, &error), qPrintable(faults.join(QLatin1Char('\n')) + error));
    }

private slots:
    // Global rows: Qt Test runs every test function once for each row here, and multiplies that by
    // the function's own data rows. init() reads the current row with QFETCH_GLOBAL to choose the
    // store.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }

    // Runs once, before both rows. It never fails on a missing PostgreSQL: it leaves m_postgresUrl
    // empty and the reason in m_postgresWhy, so the SQLite runs go ahead and init() settles what
    // happens to the others.
    void initTestCase()
    {
        // A zone away from UTC, so report days are provably local days.
        qputenv("TZ", "America/New_York");
        if (!m_postgres.start(&m_postgresWhy))
            return;
        m_postgresUrl = m_postgres.createDatabase(&m_postgresWhy);
        // A store used just for the migration; its connection ends with this function. A database
        // that was created but could not be migrated is dropped from use by clearing the URL, so
        // that no case meets a half-made schema.
        Store store;
        int from = 0, to = 0;
        if (m_postgresUrl.isEmpty() || !store.openForMigration(m_postgresUrl, &m_postgresWhy)
            || !store.migrate(&from, &to, &m_postgresWhy))
            m_postgresUrl.clear();
    }

    // Runs before each data row of each case. The order matters: the configuration and the time
    // are set before the Api is built on them, and the store is open by then. If this function
    // skips or fails, Qt Test does not run the case itself.
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_dir = std::make_unique<QTemporaryDir>();
        // A fresh configuration, so that clocks, payouts or a chosen result left by the case
        // before cannot reach this one.
        m_config = ServerConfig();
        m_config.defaultInterval = 60;
        m_config.nowMs = [this] { return m_now; };
        // Most cases here name agents that never logged in; the binding has its own test.
        m_config.bindToLoginAddress = false;
        // Five seconds past a draw. With 60 s between draws the open one is kEpoch + 60, 55 s
        // away, which leaves room before sales close 10 s ahead of it. Many cases buy for kEpoch +
        // 60 without setting the time and rest on this.
        m_now = (kEpoch + 5) * 1000;
        m_store = std::make_unique<Store>();
        QString error;
        if (store == QLatin1String("postgresql")) {
            if (m_postgresUrl.isEmpty())
                PG_SKIP_OR_FAIL(m_postgresWhy);
            // One database for every case, emptied before each (ticket ids start again too).
            QVERIFY2(m_store->open(m_postgresUrl, &error), qPrintable(error));
            // The tables are emptied, not dropped, because the schema was migrated once in
            // initTestCase(). The two test tables do go: TestClock::prepare() makes them, and a
            // clock left by an earlier case would start the next one away from the system time.
            QVERIFY2(m_store->run(QStringLiteral("TRUNCATE agents, ledger, draws, tickets RESTART IDENTITY CASCADE"))
                         && m_store->run(QStringLiteral("DROP TABLE IF EXISTS test_clock, test_schedule")),
                     qPrintable(m_store->lastError()));
        } else {
            // The directory is new for each run, so the file does not exist yet. Here open() alone
            // has to leave a store ready for use; there is no migration step as there is for
            // PostgreSQL.
            QVERIFY2(m_store->open(m_dir->filePath(QStringLiteral("gs.db")), &error), qPrintable(error));
        }
        m_api = std::make_unique<Api>(*m_store, m_config);
    }

    // The Api goes first because it refers to the store, then the store so that the database file
    // is closed, and the directory last because it deletes the file. Resetting an empty pointer
    // does nothing, so this also holds after an init() that stopped half way.
    void cleanup()
    {
        m_api.reset();
        m_store.reset();
        m_dir.reset();
    }

    void queryParsing_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("method=login&uname=al") << "" << "uname" << "al";
        // %26 decodes to an ampersand inside the value, so the query must be split at its
        // ampersands before the pieces are decoded. In the other order this would be two
        // parameters, "uname=a" and "b c d".
        QTest::newRow("percent and plus") << QByteArray("uname=a%26b+c%20d") << "" << "uname" << "a&b c d";
        QTest::newRow("no value") << QByteArray("method") << "" << "method" << "";
        QTest::newRow("empty pieces") << QByteArray("&&method=x&") << "" << "method" << "x";
        QTest::newRow("repeated") << QByteArray("no1=1&no1=2") << "repeated parameter no1" << "" << "";
        // %6F is the letter o, so both names read no1 once decoded. Comparing the raw names would
        // let the second stake through under a different spelling.
        QTest::newRow("repeated after decoding") << QByteArray("no1=1&n%6F1=2") << "repeated parameter no1" << "" << "";
        // An empty name is an error, while an empty piece between two ampersands, as in the row
        // "empty pieces", is passed over.
        QTest::newRow("nameless") << QByteArray("=5") << "parameter without a name" << "" << "";
    }
    void queryParsing()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, error);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Query q;
        QString e;
        // parse() must succeed exactly when the row names no error. On success e stays empty, so
        // the next comparison also proves that no message was left behind.
        QCOMPARE(q.parse(raw, &e), error.isEmpty());
        QCOMPARE(e, error);
        if (error.isEmpty())
            QCOMPARE(q.value(key), value);
    }

    void passwordsAreMaskedInLogs()
    {
        // Masking works on the raw query: the other parameters come back byte for byte and in
        // their order, and an encoded value such as n%20ew is replaced whole. All three password
        // parameters have to be covered, since one left out would be written to the log in clear.
        QCOMPARE(Query::masked("method=change&uname=a&oldpass=s3cret&newpass=n%20ew&pass=x"),
                 QByteArray("method=change&uname=a&oldpass=***&newpass=***&pass=***"));
    }

    void passwordHashes()
    {
        const Passwords::Hash a = Passwords::make(QStringLiteral("open sesame"), 1000);
        const Passwords::Hash b = Passwords::make(QStringLiteral("open sesame"), 1000);
        // Each hash gets its own salt, so two agents with the same password store different
        // values. verify() has to use the salt kept beside the hash, which is why it is given the
        // whole Hash.
        QVERIFY(a.salt != b.salt);
        QVERIFY(a.hash != b.hash);
        QVERIFY(Passwords::verify(QStringLiteral("open sesame"), a));
        QVERIFY(!Passwords::verify(QStringLiteral("open sesamE"), a));
        QVERIFY(!Passwords::verify(QString(), a));
        // Inputs of different length must compare as unequal even though one begins with the
        // other.
        QVERIFY(!Passwords::equalConstantTime("abc", "abcd"));
    }

    // The in-memory locks end when their time is up, and so does a row of failures with a
    // long gap in it.
    void loginGuardTimes()
    {
        LoginGuard g;
        const QString a = QStringLiteral("10.0.0.1");
        const qint64 t = 1000;
        // One failure fewer than the limit leaves the address open; the next one, at t + 30,
        // closes it. The guard takes the time as an argument, so this case needs no clock.
        for (int i = 0; i < LoginGuard::kAddressFailures - 1; ++i)
            g.addressFailed(a, t + i);
        QVERIFY(!g.addressBlocked(a, t + 30));
        g.addressFailed(a, t + 30);
        QVERIFY(g.addressBlocked(a, t + 30));
        QVERIFY(!g.addressBlocked(QStringLiteral("10.0.0.2"), t + 30));
        // The window counts from the first failure, at t, and not from the one that closed the
        // address at t + 30. The block still holds one second before t + kAddressWindowSeconds and
        // is gone exactly at that second.
        QVERIFY(g.addressBlocked(a, t + LoginGuard::kAddressWindowSeconds - 1));
        QVERIFY(!g.addressBlocked(a, t + LoginGuard::kAddressWindowSeconds));
        g.addressFailed(a, t + LoginGuard::kAddressWindowSeconds); // a new window starts
        QVERIFY(!g.addressBlocked(a, t + LoginGuard::kAddressWindowSeconds));

        // The late failure does not become the fifth of the first row: it comes more than
        // kLockSeconds after the failure at t + 3, so it is the first of a new row. The four from
        // t + 400 to t + 403 then make five, and the lock starts at t + 403.
        const QString n = QStringLiteral("al");
        for (int i = 0; i < 4; ++i)
            g.nameFailed(n, a, t + i);
        g.nameFailed(n, a, t + 4 + LoginGuard::kLockSeconds + 1); // too long after the fourth
        QVERIFY(!g.nameLocked(n, a, t + 400));
        for (int i = 0; i < 4; ++i)
            g.nameFailed(n, a, t + 400 + i);
        QVERIFY(g.nameLocked(n, a, t + 404));
        // The lock belongs to the pair of name and address. The same name from another address
        // stays open, and so does another name from the same address.
        QVERIFY(!g.nameLocked(n, QStringLiteral("10.0.0.2"), t + 404));
        QVERIFY(!g.nameLocked(QStringLiteral("bo"), a, t + 404));
        QVERIFY(g.nameLocked(n, a, t + 402 + LoginGuard::kLockSeconds)); // locked at the fifth, t + 403
        QVERIFY(!g.nameLocked(n, a, t + 403 + LoginGuard::kLockSeconds));
        g.nameFailed(n, a, t + 500);
        // Clears the failure at t + 500. The four after it would otherwise make five and lock the
        // name at t + 504.
        g.nameSucceeded(n, a);
        for (int i = 0; i < 4; ++i)
            g.nameFailed(n, a, t + 501 + i);
        QVERIFY2(!g.nameLocked(n, a, t + 505), "a success starts the row again");
    }

    // Writes of one pass share one commit: each write transaction is a savepoint, a
    // refused one is undone alone, and what waits for the commit hears whether it held.
    void groupCommit()
    {
        Store &store = *m_store;
        store.setGroupCommit(true);
        // Reads through the same connection that writes, so it would also show rows not committed
        // yet. It is therefore called after commitGroup(), when what it sees is what was kept.
        auto draws = [&] {
            QList<Row> rows;
            store.run(QStringLiteral("SELECT gid FROM draws WHERE game = 'g' ORDER BY gid"), {}, &rows);
            QList<qint64> out;
            for (const Row &r : rows)
                out.append(r[0].toLongLong());
            return out;
        };
        // With keep false the WriteTransaction is destroyed without a commit, which undoes its own
        // row and nothing else in the group. That is how gid 2 disappears while 1 and 3 stay.
        auto write = [&](qint64 gid, bool keep) {
            WriteTransaction tx(store);
            QVERIFY(tx.ok());
            QVERIFY(store.run(QStringLiteral("INSERT INTO draws (game, gid) VALUES ('g', ?)"), {gid}));
            if (keep)
                QVERIFY(tx.commit());
        };
        QList<bool> heard;
        store.whenDurable([&](bool ok) { heard.append(ok); });
        QCOMPARE(heard, QList<bool>{true}); // nothing was waiting
        write(1, true);
        write(2, false);
        write(3, true);
        store.whenDurable([&](bool ok) { heard.append(ok); });
        // The listener was added while writes 1 and 3 were still waiting, so it must not be called
        // yet. An answer sent at this point could promise something that the commit then loses.
        QCOMPARE(heard.size(), 1); // not before the commit
        QVERIFY(store.commitGroup());
        QCOMPARE(heard, (QList<bool>{true, true}));
        QCOMPARE(draws(), (QList<qint64>{1, 3}));

        // A failed statement spoils its whole group: all of it is undone, and said so.
        write(4, true);
        // This statement runs outside a WriteTransaction, so there is no savepoint to return to.
        // Row 4 was accepted before it and is lost with the group all the same.
        QVERIFY(!store.run(QStringLiteral("INSERT INTO draws (game) VALUES ('g')"))); // gid NOT NULL
        store.whenDurable([&](bool ok) { heard.append(ok); });
        QVERIFY(!store.commitGroup());
        QCOMPARE(heard, (QList<bool>{true, true, false}));
        QCOMPARE(draws(), (QList<qint64>{1, 3}));
        // The failure must not stick to the store: the next write opens a new group, which commits
        // normally. The draws are then 1, 3 and 5.
        write(5, true);
        QVERIFY(store.commitGroup());
        QCOMPARE(draws(), (QList<qint64>{1, 3, 5}));
        store.setGroupCommit(false);
    }

    // The answer to a request the front had read at readMs.
    QJsonObject callReadAt(const QString &scriptAndQuery, qint64 readMs, int *status = nullptr)
    {
        const qsizetype q = scriptAndQuery.indexOf(QLatin1Char('?'));
        ApiReply reply;
        // The callback writes into locals of this function, so the Api has to answer before
        // handle() returns. If it does not, the warning is printed and the caller gets an empty
        // body, in which no message equals "success".
        bool answered = false;
        m_api->handle("GET", QStringLiteral("/cp/api/") + scriptAndQuery.left(q), scriptAndQuery.mid(q + 1).toUtf8(),
                      QString(), readMs, [&](const ApiReply &r) {
                          reply = r;
                          answered = true;
                      });
        if (!answered)
            qWarning("no answer at once");
        if (status)
            *status = reply.status;
        return reply.body;
    }

    // A purchase or cancellation is committed by its deadline after the server read it, or
    // never: a commit that would hold one past it is rolled back whole, and a request that
    // waited past it before its write ran is refused alone. The time a request waits for
    // the store's thread after it was read counts. With group commit, as serve runs.
    void commitDeadline_data()
    {
        QTest::addColumn<QString>("what");  // "buy" or "cancel"
        QTest::addColumn<qint64>("queued"); // ms from the request's reading to its handling
        QTest::addColumn<qint64>("waited"); // ms from the request's reading to its group's commit
        QTest::addColumn<bool>("kept");
        // Taken from a default configuration because data functions run before init(). The rows
        // sit on both sides of the limit: d ms after the reading is still in time, d + 1 is late.
        const qint64 d = ServerConfig().commitDeadlineMs;
        QTest::newRow("purchase committed at the deadline") << "buy" << qint64(0) << d << true;
        QTest::newRow("purchase committed past the deadline") << "buy" << qint64(0) << d + 1 << false;
        QTest::newRow("cancellation committed at the deadline") << "cancel" << qint64(0) << d << true;
        QTest::newRow("cancellation committed past the deadline") << "cancel" << qint64(0) << d + 1 << false;
        // Half of the time passes before the request is handled. If the deadline were counted from
        // the handling, the commit at d + 1 in the next row would still be in time; these rows fix
        // the reading as the start.
        QTest::newRow("queued purchase committed at the deadline") << "buy" << d / 2 << d << true;
        QTest::newRow("queued purchase committed past the deadline") << "buy" << d / 2 << d + 1 << false;
        QTest::newRow("queued cancellation committed past the deadline") << "cancel" << d / 2 << d + 1 << false;
    }
    void commitDeadline()
    {
        QFETCH(QString, what);
        QFETCH(qint64, queued);
        QFETCH(qint64, waited);
        QFETCH(bool, kept);
        addAgent(QStringLiteral("al"), 1000);
        // The clock for deadlines is separate from the time of day in m_now. It starts at an
        // arbitrary 5000, so code that took 0 as the moment of reading would not fit.
        qint64 steady = 5000;
        m_config.steadyMs = [&steady] { return steady; };
        const qint64 gid = kEpoch + 60;
        const QString buy = Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(gid),
                                                {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10);
        const auto listed = [&] {
            return call(Protocol::userTickets("12cardapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray().size();
        };
        m_store->setGroupCommit(true);
        QString id;
        // The ticket to cancel is bought and committed in a group of its own, so that the group
        // under test holds the cancellation alone. The balance of 990 shows that the purchase of
        // 10 is already kept.
        if (what == QLatin1String("cancel")) {
            id = call(buy).value(QStringLiteral("ticketid")).toString();
            QVERIFY(m_store->commitGroup());
            QCOMPARE(balanceOf(QStringLiteral("al")), 990);
        }
        const qint64 readAt = steady;
        steady += queued;
        const QJsonObject answer = what == QLatin1String("buy")
            ? callReadAt(buy, readAt)
            : callReadAt(Protocol::cancelTicket("12cardapi.php", QStringLiteral("al"), id, QStringLiteral("10"), QString::number(gid)),
                         readAt);
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("success")); // answered, not yet committed
        QList<bool> heard;
        m_store->whenDurable([&](bool ok) { heard.append(ok); });
        // The deadline is readAt plus d, whatever was queued. With queued = d / 2 and waited = d
        // the commit comes exactly on it and holds; one millisecond more rolls the group back.
        steady = readAt + waited;
        QCOMPARE(m_store->commitGroup(), kept);
        QCOMPARE(heard, QList<bool>{kept}); // the answer goes out only if it held

        // Never committed later: what comes next commits on its own, without it.
        addAgent(QStringLiteral("bo"), 50);
        QVERIFY(m_store->commitGroup());
        // The ticket is there in two of the four cases: a purchase that was kept, and a
        // cancellation that was lost. In both, bought equals kept, the list has one entry and the
        // balance is 990; in the other two it is empty and the balance is back at 1000.
        const bool bought = what == QLatin1String("buy");
        QCOMPARE(listed(), bought == kept ? 1 : 0);
        QCOMPARE(balanceOf(QStringLiteral("al")), bought == kept ? 990 : 1000);
        QCOMPARE(balanceOf(QStringLiteral("bo")), 50);
        m_store->setGroupCommit(false);
        ledgerIsSound();
    }

    // On PostgreSQL a purchase in a commit group has no savepoint of its own: a statement of
    // one that fails as it runs (here a rule the database was given behind the server's
    // back) takes the whole group with it. Every purchase in it is then answered 503 and
    // none is kept; the next group is not touched.
    void failedPurchaseSpoilsItsGroup()
    {
        QFETCH_GLOBAL(QString, store);
        if (store != QLatin1String("postgresql"))
            QSKIP("SQLite undoes each write of a group alone");
        addAgent(QStringLiteral("al"), 1000);
        const qint64 gid = kEpoch + 60;
        const auto buy = [&](int stake, int *status = nullptr) {
            QList<int> stakes(12, 0);
            stakes[1] = stake;
            return call(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"),
                                            QString::number(gid), stakes, stake),
                        status);
        };
        const auto tickets = [&] { return m_store->value(QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(); };
        m_store->setGroupCommit(true);
        QCOMPARE(buy(10).value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        // Ends the first transaction before the table is altered. ALTER TABLE needs the ledger to
        // itself in PostgreSQL, so with this group still open the other connection would wait for
        // it.
        QVERIFY(m_store->commitGroup());

        Store other;
        QString error;
        QVERIFY2(other.open(m_store->path(), &error), qPrintable(error));
        // A purchase enters the ledger as a negative amount. One of 10 gives -10 and passes the
        // rule; one of 20 gives -20 and breaks it. The row of -10 already there satisfies the rule
        // too, without which it could not be added.
        QVERIFY2(other.run(QStringLiteral("ALTER TABLE ledger ADD CONSTRAINT small_purchases CHECK (amount > -15)")),
                 qPrintable(other.lastError()));
        // Later cases use the same database, so the rule has to go even when a check below ends
        // the case early. The guard is declared after the store it uses and therefore runs before
        // that connection is closed.
        const auto dropRule = qScopeGuard([&] { other.run(QStringLiteral("ALTER TABLE ledger DROP CONSTRAINT small_purchases")); });
        QCOMPARE(buy(10).value(QStringLiteral("message")).toString(), QStringLiteral("success")); // not committed yet
        QList<bool> heard;
        m_store->whenDurable([&](bool ok) { heard.append(ok); });
        int status = 0;
        buy(20, &status);
        QCOMPARE(status, 503);
        QVERIFY(!m_store->commitGroup());
        QCOMPARE(heard, QList<bool>{false});
        // What remains is the ticket of the first group. The second purchase of 10 was answered
        // "success" but not yet confirmed as durable, and its listener heard false.
        QCOMPARE(tickets(), 1);

        // Works on a clean group again. Two tickets of 10 are now kept, hence the balance of 980.
        QCOMPARE(buy(10).value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        QVERIFY(m_store->commitGroup());
        m_store->setGroupCommit(false);
        QCOMPARE(tickets(), 2);
        QCOMPARE(balanceOf(QStringLiteral("al")), 980);
        ledgerIsSound();
    }

    // A purchase read, then held up past its deadline before its write ran (here the clock
    // jumps between the two), is refused alone; another in the same group is kept.
    void lateWriteRefusedAlone()
    {
        addAgent(QStringLiteral("al"), 1000);
        const qint64 d = m_config.commitDeadlineMs;
        int reads = 0;
        // The first look at the clock, when the request is read, gives 0; later ones give d + 1,
        // past the deadline at d. The count starts with the next request, so nothing else that
        // reads this clock may be put between this line and the purchase.
        m_config.steadyMs = [&reads, d] { return reads++ == 0 ? qint64(0) : d + 1; };
        const qint64 gid = kEpoch + 60;
        const auto buy = [&](int stake) {
            QVector<int> stakes(12, 0);
            stakes[0] = stake;
            int status = 0;
            const QJsonObject o = call(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(gid), stakes, stake),
                                       &status);
            return QStringLiteral("%1 %2").arg(status).arg(o.value(QStringLiteral("message")).toString());
        };
        m_store->setGroupCommit(true);
        QCOMPARE(buy(10), QStringLiteral("503 server busy, try again"));
        // The clock stands still at d + 1 for the reading and for the write, so this purchase uses
        // none of its time. It joins the same group as the refused one, which must not have
        // spoiled it.
        m_config.steadyMs = [d] { return d + 1; }; // the next one is read now, in time
        QCOMPARE(buy(20), QStringLiteral("200 success"));
        // One read as long ago, that waited for the store's thread all that time, is refused
        // the same way.
        QVector<int> stakes(12, 0);
        stakes[0] = 30;
        int status = 0;
        // The same stopped clock, but the request carries 0 as the moment it was read, so it is
        // late before its handling begins.
        const QJsonObject late = callReadAt(
            Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(gid), stakes, 30), 0, &status);
        QCOMPARE(QStringLiteral("%1 %2").arg(status).arg(late.value(QStringLiteral("message")).toString()),
                 QStringLiteral("503 server busy, try again"));
        QVERIFY(m_store->commitGroup());
        m_store->setGroupCommit(false);
        // Of the purchases of 10, 20 and 30 the one of 20 remains: one ticket with a total of 20,
        // and 1000 - 20 = 980.
        const QJsonArray tickets = call(Protocol::userTickets("12cardapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 1);
        QCOMPARE(tickets.first().toObject().value(QStringLiteral("total")).toString(), QStringLiteral("20"));
        QCOMPARE(balanceOf(QStringLiteral("al")), 980);
        ledgerIsSound();
    }

    // Without group commit a write transaction under a deadline checks it before its own
    // COMMIT; PostgreSQL also ends a statement that runs past the time limit it is given.
    void deadlineOfOneTransaction()
    {
        qint64 steady = 0;
        // Here the clock is given to the store directly and no Api request is involved. The
        // deadline below is set at 100 while the clock shows 0.
        m_store->setClock([&steady] { return steady; });
        {
            const Store::Deadline deadline(*m_store, 100);
            WriteTransaction tx(*m_store);
            QVERIFY(tx.ok());
            QVERIFY(m_store->run(QStringLiteral("INSERT INTO draws (game, gid) VALUES ('g', 1)")));
            // One past the deadline, after the INSERT has already succeeded. The refusal must
            // therefore come from the commit itself, and the count of 0 below shows that the row
            // was undone.
            steady = 101;
            QVERIFY(!tx.commit());
            QVERIFY2(m_store->lastError().contains(QStringLiteral("deadline")), qPrintable(m_store->lastError()));
        }
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM draws WHERE game = 'g'")).toInt(), 0);
        // The Deadline object ended with its block, so the limit is gone although the clock still
        // shows 101. write() reports Kept when its function succeeds and the commit holds.
        QVERIFY(m_store->write([&] { return m_store->run(QStringLiteral("INSERT INTO draws (game, gid) VALUES ('g', 2)")); })
                == Store::Written::Kept); // outside a deadline, as before
        if (m_store->kind() != Store::Kind::Postgres)
            return;
        // PostgreSQL counts this limit in milliseconds. The sleep would last 30 s, so an
        // ineffective limit is plain to see, and the error text proves that the limit ended the
        // statement and nothing else did.
        QVERIFY(m_store->setStatementTimeout(50));
        QVERIFY(!m_store->run(QStringLiteral("SELECT pg_sleep(30)")));
        QVERIFY2(m_store->lastError().contains(QStringLiteral("statement timeout")), qPrintable(m_store->lastError()));
        // 0 turns the limit off. It is a setting of the connection, so it would otherwise stay in
        // force for later statements; the value is read back from the server to make sure.
        QVERIFY(m_store->setStatementTimeout(0));
        QCOMPARE(m_store->value(QStringLiteral("SELECT current_setting('statement_timeout')")).toString(), QStringLiteral("0"));
    }

    void drawDetails_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("gid");
        QTest::addColumn<double>("timeleft");
        // 120 s draws: at :30.5 past a draw the next is 89.5 s away.
        const qint64 t = (kEpoch + 30) * 1000 + 500;
        // Whole seconds rounded up, one more so the screen's 00:00 comes at the draw, plus 10.
        QTest::newRow("12card +11") << "12card" << t << kEpoch + 120 << 101.0;
        // 89.5 s are left, rounded up to 90; one more and then 10 make 101. The first three games
        // share this rule, while the 16-card game below adds 1.0 to the exact time.
        QTest::newRow("52card +11") << "52card" << t << kEpoch + 120 << 101.0;
        QTest::newRow("number +11") << "number" << t << kEpoch + 120 << 101.0;
        // 0.25 s are left: rounded up to 1, then 1 and 10 more make 12. The row after it has
        // 119.999 s left, which gives 120 + 11 = 131.
        QTest::newRow("12card just before") << "12card" << (kEpoch + 119) * 1000 + 750 << kEpoch + 120 << 12.0;
        QTest::newRow("12card a millisecond past") << "12card" << kEpoch * 1000 + 1 << kEpoch + 120 << 131.0;
        QTest::newRow("16card: exact, plus 1.0") << "16card" << t << kEpoch + 120 << 90.5;
        // On its very second a draw no longer counts as the next one. The full 120 s are left to
        // the following draw, and 120 + 11 = 131.
        QTest::newRow("on the draw second") << "12card" << kEpoch * 1000 << kEpoch + 120 << 131.0;
        // No rounding for this game: 0.25 + 1.0 = 1.25. On the draw itself, in the next row, 120 s
        // remain and the answer is 121.
        QTest::newRow("16card just before: the draw at its first frame under 1 s") << "16card" << (kEpoch + 119) * 1000 + 750 << kEpoch + 120 << 1.25;
        QTest::newRow("16card on the draw: the next one") << "16card" << (kEpoch + 120) * 1000 << kEpoch + 240 << 121.0;
    }
    void drawDetails()
    {
        QFETCH(QString, game);
        QFETCH(qint64, nowMs);
        QFETCH(qint64, gid);
        QFETCH(double, timeleft);
        // Set after init() built the Api for 60 s, and in force from the next request. At kEpoch +
        // 30.5 s the open draw is then kEpoch + 120, where the default of these cases would give
        // kEpoch + 60.
        m_config.defaultInterval = 120;
        addAgent(QStringLiteral("al"));
        setNow(nowMs);
        const QJsonObject o = call(Protocol::details(gameOf(game), QStringLiteral("al")));
        QCOMPARE(o.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        QCOMPARE(o.value(QStringLiteral("gameid")).toInteger(), gid);
        QCOMPARE(o.value(QStringLiteral("timeleft")).toDouble(), timeleft);
        // The type is checked here and not the value: these have to arrive as JSON numbers. A
        // number sent as text would fail isDouble().
        QVERIFY(o.value(QStringLiteral("result")).isDouble());
        QVERIFY(o.value(QStringLiteral("ratio")).isDouble());
        QVERIFY(o.value(QStringLiteral("won")).isDouble());
    }

    void answerTypes()
    {
        addAgent(QStringLiteral("al"));
        QJsonObject o = call(Protocol::version());
        QVERIFY(o.value(QStringLiteral("version")).isDouble());
        QVERIFY(o.value(QStringLiteral("notice")).isString());
        o = call(Protocol::checkGame(QStringLiteral("al")));
        // Compared as QJsonValue(0), so a string "0", false or a missing key would not pass.
        for (const char *k : {"12card", "16card", "number_game"})
            QCOMPARE(o.value(QLatin1String(k)), QJsonValue(0));
        for (const GameRules &g : GameRules::all()) {
            const QString game = gameOf(g.code);
            o = call(Protocol::results(game));
            QCOMPARE(o.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
            // Starts at the largest value so that the first draw passes; after that each id has to
            // be smaller than the one before. This proves the order, newest first, and that no
            // draw comes twice.
            qint64 previous = std::numeric_limits<qint64>::max();
            for (int i = 1; i <= g.resultCount; ++i) {
                const QJsonValue r = o.value(QStringLiteral("r%1").arg(i));
                QVERIFY2(r.isDouble() && r.toInt() >= 1 && r.toInt() <= g.cards, qPrintable(g.code));
                QVERIFY(o.value(QStringLiteral("x%1").arg(i)).isDouble());
                QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(o.value(QStringLiteral("t%1").arg(i)).toString()).hasMatch());
            }
            // One entry past resultCount must be absent, so the answer holds exactly as many
            // results as the game defines.
            QVERIFY(!o.contains(QStringLiteral("r%1").arg(g.resultCount + 1)));
            const QJsonArray all = call(Protocol::allResults(game)).value(QStringLiteral("results")).toArray();
            // The store began without a single draw. The server has to supply the whole past
            // itself, a hundred draws on the 60 s schedule, and still give results in range.
            QCOMPARE(all.size(), 100);
            for (const QJsonValue &v : all) {
                const qint64 gid = v[QStringLiteral("game_id")].toInteger();
                QVERIFY(gid < previous && gid % 60 == 0);
                previous = gid;
                QVERIFY(v[QStringLiteral("ratio")].isDouble() && v[QStringLiteral("result")].isDouble());
            }
            QVERIFY(call(Protocol::balance(game, QStringLiteral("al"))).value(QStringLiteral("balance")).isDouble());
            QCOMPARE(call(Protocol::lastWon(game, QStringLiteral("al"), QString::number(kEpoch))).value(QStringLiteral("won")),
                     QJsonValue(0));
        }
    }

    void loginRules()
    {
        addAgent(QStringLiteral("al"));
        auto login = [this](const QString &name, const QString &pass, const QString &device) {
            return message(Protocol::login(name, pass, device, QStringLiteral("Phone")));
        };
        // The answer to an unknown name is kept and compared with the one for a wrong password,
        // and with the one for "AL". All three have to be the same text, so that a caller cannot
        // learn which names exist. The last also shows that names are case-sensitive.
        const QString bad = login(QStringLiteral("nobody"), QStringLiteral("secret1"), QStringLiteral("d1"));
        QVERIFY(bad != QLatin1String("success") && !bad.isEmpty());
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("wrong"), QStringLiteral("d1")), bad);
        QCOMPARE(login(QStringLiteral("AL"), QStringLiteral("secret1"), QStringLiteral("d1")), bad);

        const QJsonObject ok = call(Protocol::login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d1"), QStringLiteral("Phone")));
        QCOMPARE(ok.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        QCOMPARE(ok.value(QStringLiteral("name")).toString(), QStringLiteral("al"));
        QCOMPARE(ok.value(QStringLiteral("balance")), QJsonValue(100000));
        // The first successful login ties the agent to device d1, so the right password from d2 is
        // refused. unbind() removes the tie, and the next success, from d2, makes a new one.
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("wrong_device"));
        QString error;
        QVERIFY(m_api->accounts().unbind(QStringLiteral("al"), &error));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("success"));

        // Barring is told only to someone who knows the password.
        QVERIFY(m_api->accounts().setBarred(QStringLiteral("al"), true, &error));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("wrong"), QStringLiteral("d2")), bad);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("banned"));
        // The wrong password tried while al was barred must not count any more: with the four
        // below it would make five and lock the name. The right password that was answered
        // "banned" has to have cleared it.
        QVERIFY(m_api->accounts().setBarred(QStringLiteral("al"), false, &error));

        // A success clears the count: four failures, a success, four failures do not lock.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login(QStringLiteral("al"), QStringLiteral("wrong"), QStringLiteral("d2")), bad);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("success"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login(QStringLiteral("al"), QStringLiteral("wrong"), QStringLiteral("d2")), bad);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("wrong"), QStringLiteral("d2")), bad); // the fifth locks
        // The fifth failure is still answered like the others; the lock shows from the next
        // request on, and then even the right password gets "locked". Changing the password is
        // refused the same way, so it cannot be used to go around the lock.
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("locked"));
        QCOMPARE(message(Protocol::changePassword(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("another1"))),
                 QStringLiteral("locked"));
        // 299 s after the lock began it still holds. The next step is measured from the new m_now,
        // so it lands at 301 s, when the lock has ended by itself.
        setNow(m_now + 299 * 1000);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("locked"));
        setNow(m_now + 2 * 1000);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d2")), QStringLiteral("success"));
    }

    void changePassword()
    {
        addAgent(QStringLiteral("al"));
        auto change = [this](const QString &oldPass, const QString &newPass) {
            return message(Protocol::changePassword(QStringLiteral("al"), oldPass, newPass));
        };
        // The old password is checked and has its own answer. In the two lines below it is right,
        // so the refusal there is about the new one, for which empty and too short count alike.
        QCOMPARE(change(QStringLiteral("nope"), QStringLiteral("another1")), QStringLiteral("wrong old password"));
        QVERIFY(change(QStringLiteral("secret1"), QString()).startsWith(QLatin1String("new password too short")));
        QVERIFY(change(QStringLiteral("secret1"), QStringLiteral("abc")).startsWith(QLatin1String("new password too short")));
        // The space and the ampersand have to survive the encoding in the query. If the value were
        // cut at the ampersand, the login with the full text below would fail.
        QCOMPARE(change(QStringLiteral("secret1"), QStringLiteral("another 1&")), QStringLiteral("success"));
        QCOMPARE(message(Protocol::login(QStringLiteral("al"), QStringLiteral("another 1&"), QStringLiteral("d"), QStringLiteral("Phone"))),
                 QStringLiteral("success"));
        QVERIFY(message(Protocol::login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("d"), QStringLiteral("Phone")))
                != QLatin1String("success"));
    }

    void guessesCountOnArrival_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("manyNames");
        QTest::addColumn<int>("checked");
        const QString elsewhere = QStringLiteral("10.0.0.9");
        const QString own = QStringLiteral("10.0.0.1");
        // kNameFailures limits the tries on one name, wherever they come from and whether they are
        // logins or password changes. In the last row each wrong try has a different name, so the
        // limit for the address is the one reached.
        QTest::newRow("one name from elsewhere") << elsewhere << false << false << LoginGuard::kNameFailures;
        QTest::newRow("one name at its own address") << own << false << false << LoginGuard::kNameFailures;
        QTest::newRow("password changes") << elsewhere << true << false << LoginGuard::kNameFailures;
        QTest::newRow("many names from one address") << elsewhere << false << true << LoginGuard::kAddressFailures;
    }
    // Forty guesses arrive before any check ends: only as many are taken for a check as the
    // lock allows, every other one is answered at once and alike, the right password among
    // them too, and then the lock holds there, and only there.
    void guessesCountOnArrival()
    {
        QFETCH(QString, from);
        QFETCH(bool, change);
        QFETCH(bool, manyNames);
        QFETCH(int, checked);
        addAgent(QStringLiteral("al"));
        const QString own = QStringLiteral("10.0.0.1");
        // The address that sends none of the forty tries; the last check logs in from it. The lock
        // may hold at "from" and nowhere else.
        const QString other = from == own ? QStringLiteral("10.0.0.9") : own;
        auto login = [this](const QString &name, const QString &pass, const QString &peer) {
            // mid(10) cuts off "login.php?", which is ten characters long, because the path is
            // passed separately. This form of handle() returns the reply itself, so it can be used
            // here just while checks run inline.
            return m_api->handle("GET", QStringLiteral("/cp/api/login.php"),
                                 Protocol::login(name, pass, QStringLiteral("d1"), QStringLiteral("Phone")).mid(10).toUtf8(), peer)
                .body.value(QStringLiteral("message")).toString();
        };
        // A success from this address makes it the agent's own one, which is the difference
        // between the first two rows.
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), own), QStringLiteral("success"));

        std::deque<HashPool::Job> held; // every check waits until the test runs it
        const Api::Offload inline_ = [](HashPool::Job job, QObject *) {
            job.work();
            job.then();
            return true;
        };
        // Accepts each job by returning true but runs none, so all forty requests arrive before a
        // single result is known. If failures were counted when a check ends, every one of them
        // would be let through to a check.
        m_api->setOffload([&held](HashPool::Job job, QObject *) {
            held.push_back(std::move(job));
            return true;
        });
        // Forty is more than either limit, and the right password sits at index 30, past the tries
        // that are taken. It has to be answered "locked" like its neighbours, without being
        // checked.
        const int count = 40, rightAt = 30;
        QStringList answers(count);
        for (int i = 0; i < count; ++i) {
            const QString name = manyNames && i != rightAt ? QStringLiteral("n%1").arg(i) : QStringLiteral("al");
            const QString pass = i == rightAt ? QStringLiteral("secret1") : QStringLiteral("guess%1").arg(i);
            const QString query = change ? Protocol::changePassword(name, pass, QStringLiteral("another1"))
                                         : Protocol::login(name, pass, QStringLiteral("d1"), QStringLiteral("Phone"));
            m_api->handle("GET", QStringLiteral("/cp/api/login.php"), query.mid(10).toUtf8(), from, m_config.steadyMs(),
                          [&answers, i](const ApiReply &r) { answers[i] = r.body.value(QStringLiteral("message")).toString(); });
        }
        QCOMPARE(int(held.size()), checked);
        // Looked at before any held job has run. These answers therefore came at once and cannot
        // depend on the password they carried.
        for (int i = checked; i < count; ++i)
            QCOMPARE(answers[i], QStringLiteral("locked"));
        // Now the checks end in the order of their arrival: work() does the hashing and then()
        // sends the answer. The job is moved out before it leaves the queue, so that it stays
        // alive while it runs.
        while (!held.empty()) {
            HashPool::Job job = std::move(held.front());
            held.pop_front();
            job.work();
            job.then();
        }
        // Replaces the function that refers to the local queue, and lets the two logins below be
        // answered before handle() returns.
        m_api->setOffload(inline_);
        const QString wrong = change ? QStringLiteral("wrong old password") : QStringLiteral("Invalid username or password");
        for (int i = 0; i < checked; ++i)
            QCOMPARE(answers[i], wrong);
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), from), QStringLiteral("locked"));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), other), QStringLiteral("success"));
    }

    // At the agent's own address a wrong password writes its count; a name that does not
    // exist makes the same write, on no row, so it takes no less time.
    void unknownNamesCountAlike()
    {
        addAgent(QStringLiteral("al"));
        const QString own = QStringLiteral("10.0.0.1");
        // Reports the answer together with whether the store's generation moved, since a write
        // raises it. Both go into one string, so a single comparison covers what the caller sees
        // and what the server did.
        auto writes = [this, &own](const QString &name, const QString &pass) {
            const quint64 before = m_store->generation();
            const QString query = Protocol::login(name, pass, QStringLiteral("d1"), QStringLiteral("Phone")).mid(10);
            const QString answer = m_api->handle("GET", QStringLiteral("/cp/api/login.php"), query.toUtf8(), own)
                                       .body.value(QStringLiteral("message")).toString();
            return QStringLiteral("%1, %2 writes").arg(answer).arg(m_store->generation() > before ? "some" : "no");
        };
        // Makes this the agent's own address. The wrong passwords below come from the same one,
        // which is the case in which the failure count is written to the database.
        QVERIFY(writes(QStringLiteral("al"), QStringLiteral("secret1")).startsWith(QLatin1String("success")));
        QCOMPARE(writes(QStringLiteral("nobody"), QStringLiteral("wrong")), writes(QStringLiteral("al"), QStringLiteral("wrong")));
        // Fixes the value as well. The comparison above would also hold if neither name caused a
        // write.
        QCOMPARE(writes(QStringLiteral("nobody"), QStringLiteral("wrong")), QStringLiteral("Invalid username or password, some writes"));
    }

    // The pool takes the best-ranked job whose source runs nothing, oldest first among
    // equals; a source that sends more falls behind with the jobs it sent first; when full,
    // a better job puts the worst one out and one no better is refused.
    void hashPoolOrder()
    {
        QSemaphore gate;
        QStringList order, dropped;
        QObject context;
        // One worker and room for four waiting jobs. With the worker held by the first job, the
        // rest stay in the queue and their order can be tested without any timing.
        HashPool pool(1, 4);
        // Declared after the pool and so run before it is destroyed. If a check fails while the
        // first job still waits at the gate, the release lets it finish, and the pool does not
        // wait for ever. At the normal end it is a second release that nobody takes.
        const auto open = qScopeGuard([&gate] { gate.release(); }); // a failed case ends, the pool with it
        auto job = [&](const QString &name, const QString &source, int rank, bool wait = false) {
            HashPool::Job j;
            j.source = source;
            j.rank = rank;
            j.work = [&gate, wait] {
                if (wait)
                    gate.acquire();
            };
            j.then = [&order, name] { order.append(name); };
            j.dropped = [&dropped, name] { dropped.append(name); };
            return pool.submit(std::move(j), &context);
        };
        // Takes the single worker and stops at the gate. The four jobs after it have to queue,
        // which the count of waiting jobs confirms.
        QVERIFY(job(QStringLiteral("busy"), QStringLiteral("a"), 0, true));
        QVERIFY(job(QStringLiteral("flood first"), QStringLiteral("f"), 1));
        QVERIFY(job(QStringLiteral("new address"), QStringLiteral("n"), 2));
        QVERIFY(job(QStringLiteral("same source"), QStringLiteral("a"), 0));
        QVERIFY(job(QStringLiteral("flood second"), QStringLiteral("f"), 3)); // "flood first" now ranks 3 too
        QCOMPARE(pool.waiting(), 4);
        // The queue is full, and rank 0 is better than the worst rank in it, which is 3. Both
        // flood jobs stand at 3 by now; the newer one goes and its dropped() is called.
        QVERIFY(job(QStringLiteral("own terminal"), QStringLiteral("h"), 0)); // puts "flood second" out
        QCOMPARE(dropped, QStringList{QStringLiteral("flood second")});
        // A lower number is a better rank, so a job of rank 4 cannot push anything out. Even so,
        // sending it lowers the first job of the same source from 3 to 4.
        QVERIFY(!job(QStringLiteral("flood third"), QStringLiteral("f"), 4)); // refused, and "flood first" ranks 4
        // Equal to the worst waiting job is not enough to take its place. Without this rule
        // newcomers could keep pushing out jobs that have waited longer.
        QVERIFY(!job(QStringLiteral("a late equal"), QStringLiteral("m"), 4)); // the older one keeps its place
        gate.release();
        // qWaitFor() runs the event loop, through which callbacks from the worker can reach this
        // thread. Ten seconds is just the limit; it returns as soon as the fifth answer is in.
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 5; }, 10000));
        // After the running job come the two of rank 0, older first, then rank 2. "flood first"
        // was sent with rank 1 but comes last, because its source's later jobs took it down to 4.
        QCOMPARE(order, (QStringList{QStringLiteral("busy"), QStringLiteral("same source"), QStringLiteral("own terminal"),
                                     QStringLiteral("new address"), QStringLiteral("flood first")}));
        // Still the one job that was put out. The two refused ones were told by the return value
        // false, and their dropped() must not be called as well.
        QCOMPARE(dropped.size(), 1);
    }

    void buyRefusals_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("query");   // %1 player, %2 open draw id
        QTest::addColumn<qint64>("msBeforeDraw");
        QTest::addColumn<QString>("expected");
        // Zero stakes for no2 to no12, so a row has to write just no1 and the total. All twelve
        // must be present in a request; a missing one is an error of its own.
        const QString z11 = QStringLiteral("&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0");
        const QString t12 = QStringLiteral("12cardapi.php?method=buyticket&player=%1&gameid=%2&no1=");
        QTest::newRow("accepted") << "12card" << t12 + "5" + z11 + "&total=5" << qint64(30000) << "success";
        QTest::newRow("10 s exactly is still open") << "12card" << t12 + "5" + z11 + "&total=5" << qint64(10000) << "success";
        // One millisecond under 10 s is too late, while the row before it, at exactly 10 s, is
        // accepted.
        QTest::newRow("closes in under 10 s") << "12card" << t12 + "5" + z11 + "&total=5" << qint64(9999) << "draw closed";
        QTest::newRow("a later draw") << "12card" << QStringLiteral("12cardapi.php?method=buyticket&player=%1&gameid=%3&no1=5") + z11 + "&total=5"
                                      << qint64(30000) << "draw closed";
        // mid(6) drops "&no2=0" so that no2 can carry 10. The stakes -5 and 10 add up to the
        // stated total of 5, so the sum is right and the sign alone can cause the refusal.
        QTest::newRow("negative stake") << "12card" << t12 + "-5&no2=10" + z11.mid(6) + "&total=5" << qint64(30000) << "negative stake no1";
        QTest::newRow("fraction") << "12card" << t12 + "1.5" + z11 + "&total=1.5" << qint64(30000) << "invalid stake no1";
        QTest::newRow("word") << "12card" << t12 + "five" + z11 + "&total=5" << qint64(30000) << "invalid stake no1";
        // 2147483648 is one more than the largest signed 32-bit number. The total repeats it, so a
        // value that wrapped round on reading would not be excused by a matching sum.
        QTest::newRow("over 32 bits") << "12card" << t12 + "2147483648" + z11 + "&total=2147483648" << qint64(30000) << "invalid stake no1";
        QTest::newRow("total not the sum") << "12card" << t12 + "5" + z11 + "&total=4" << qint64(30000) << "total does not match the stakes";
        QTest::newRow("total 0") << "12card" << t12 + "0" + z11 + "&total=0" << qint64(30000) << "empty ticket";
        QTest::newRow("missing total") << "12card" << t12 + "5" + z11 << qint64(30000) << "missing parameter total";
        QTest::newRow("repeated stake") << "12card" << t12 + "5&no1=5" + z11 + "&total=5" << qint64(30000) << "repeated parameter no1";
        QTest::newRow("switched off") << "16card" << QStringLiteral("16cardapi.php?method=buyticket&player=%1&gameid=%2&no1=5") + z11
                + "&no13=0&no14=0&no15=0&no16=0&total=5" << qint64(30000) << "game switched off";
        // Keeps no2 to no10 from the common part and writes no11 and no12 by hand. The number game
        // takes these two parameters but allows no stake on them. The total of 10 agrees, so the
        // refusal is about no11 itself.
        QTest::newRow("number no11 staked") << "number" << QStringLiteral("numberapi.php?method=buyticket&player=%1&gameid=%2&no1=5")
                + z11.left(z11.indexOf("&no11")) + "&no11=5&no12=0&total=10" << qint64(30000) << "invalid stake no11";
        QTest::newRow("number no12 staked") << "number" << QStringLiteral("numberapi.php?method=buyticket&player=%1&gameid=%2&no1=5")
                + z11.left(z11.indexOf("&no11")) + "&no11=0&no12=1&total=6" << qint64(30000) << "invalid stake no12";
        QTest::newRow("52card missing no52") << "52card" << QStringLiteral("52cardapi.php?method=buyticket&player=%1&gameid=%2&total=5&no1=5")
                << qint64(30000) << "missing parameter no2";
        // One more than the 100 that the agent has. The stakes and the total agree, so the balance
        // is the reason left for refusing.
        QTest::newRow("low balance") << "12card" << t12 + "101" + z11 + "&total=101" << qint64(30000) << "low balance";
        QTest::newRow("unknown agent") << "12card" << QStringLiteral("12cardapi.php?method=buyticket&player=x%27%20OR%20%271%27%3D%271&gameid=%2&no1=5")
                + z11 + "&total=5" << qint64(30000) << "unknown agent";
        QTest::newRow("barred") << "12card" << QStringLiteral("12cardapi.php?method=buyticket&player=barred&gameid=%2&no1=5") + z11 + "&total=5"
                                << qint64(30000) << "banned";
    }
    void buyRefusals()
    {
        QFETCH(QString, game);
        QFETCH(QString, query);
        QFETCH(qint64, msBeforeDraw);
        QFETCH(QString, expected);
        addAgent(QStringLiteral("al"), 100);
        addAgent(QStringLiteral("barred"), 100);
        QString error;
        QVERIFY(m_api->accounts().setBarred(QStringLiteral("barred"), true, &error));
        // 1 means switched off. It is set for the 16-card game, and the 12-card and number rows
        // show that the other games are not touched by it.
        QVERIFY(m_api->accounts().setGames(QStringLiteral("al"), {{QStringLiteral("16card"), 1}}, &error));
        const qint64 gid = kEpoch + 120;
        // Places the clock by its distance to the draw at kEpoch + 120, so the rows can state that
        // distance in milliseconds. %3 becomes the draw after it, which is not open for sale yet.
        setNow(gid * 1000 - msBeforeDraw);
        query.replace(QLatin1String("%1"), QLatin1String("al"));
        query.replace(QLatin1String("%2"), QString::number(gid));
        query.replace(QLatin1String("%3"), QString::number(gid + 60));
        const QJsonObject o = call(query);
        QCOMPARE(o.value(QStringLiteral("message")).toString(), expected);
        const bool accepted = expected == QLatin1String("success");
        QCOMPARE(balanceOf(QStringLiteral("al")), accepted ? 95 : 100);
        QCOMPARE(balanceOf(QStringLiteral("barred")), 100);
        // A refusal has to leave nothing behind: no ticket, no change of either balance and a
        // ledger that still adds up. An accepted ticket of 5 takes 100 to 95.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(), accepted ? 1 : 0);
        if (accepted) {
            QVERIFY(o.value(QStringLiteral("ticketid")).toString().toLongLong() > 0);
            QCOMPARE(o.value(QStringLiteral("balance")), QJsonValue(95));
        }
        ledgerIsSound();
    }

    void settlement_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("payout");
        for (const GameRules &g : GameRules::all())
            QTest::newRow(qPrintable(g.code)) << g.code << g.defaultPayout;
        QTest::newRow("12card, payout 7 configured") << "12card" << 7;
    }
    void settlement()
    {
        QFETCH(QString, game);
        QFETCH(int, payout);
        const GameRules &g = *GameRules::byCode(game);
        // Entered only when the row differs from the game's default, so the other rows test the
        // default itself and not a configured copy of it.
        if (payout != g.defaultPayout)
            m_config.payout.insert(game, payout);
        addAgent(QStringLiteral("al"), 1000000);
        addAgent(QStringLiteral("bo"), 1000000);
        const qint64 gid = kEpoch + 60;
        // al buys two tickets for the same draw, with factors 2 and 1. For 12 cards they cost 156
        // and 78. Both have to win, each by its own stake.
        qint64 total = 0, total2 = 0;
        QJsonObject bought = call(buyEveryCode(g, QStringLiteral("al"), gid, 2, &total));
        QCOMPARE(bought.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        QCOMPARE(call(buyEveryCode(g, QStringLiteral("al"), gid, 1, &total2)).value(QStringLiteral("message")).toString(),
                 QStringLiteral("success"));
        // bo's ticket is cancelled and must not win.
        qint64 boTotal = 0;
        const QString boTicket = call(buyEveryCode(g, QStringLiteral("bo"), gid, 1, &boTotal)).value(QStringLiteral("ticketid")).toString();
        QCOMPARE(message(Protocol::cancelTicket(gameOf(game), QStringLiteral("bo"), boTicket, QString::number(boTotal), QString::number(gid))),
                 QStringLiteral("success"));
        // bo's ticket is cancelled before the draw, so his money is back already and the lines
        // below expect no win for him. al has paid for both tickets and has won nothing yet.
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000000 - total - total2);

        setNow((gid + 1) * 1000); // past the draw: the next request decides it
        const QJsonObject newest = call(Protocol::allResults(gameOf(game))).value(QStringLiteral("results")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("game_id")).toInteger(), gid);
        const int result = newest.value(QStringLiteral("result")).toInt();
        const int ratio = newest.value(QStringLiteral("ratio")).toInt();
        QVERIFY(result >= 1 && result <= g.cards);
        QVERIFY(ratio >= 1 && ratio <= 3);
        // The stake on code r is r times the factor. With result 5, payout 7 and ratio 2 the
        // ticket of factor 2 wins 5 * 2 * 7 * 2 = 140 and the other one 70, so "won" for the draw
        // is 210.
        const qint64 win = qint64(result) * 2 * payout * ratio;
        const qint64 win2 = qint64(result) * payout * ratio;
        QCOMPARE(call(Protocol::lastWon(gameOf(game), QStringLiteral("al"), QString::number(gid))).value(QStringLiteral("won")),
                 QJsonValue(win + win2));
        QCOMPARE(call(Protocol::lastWon(gameOf(game), QStringLiteral("bo"), QString::number(gid))).value(QStringLiteral("won")),
                 QJsonValue(0));
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000000 - total - total2 + win + win2);
        QCOMPARE(balanceOf(QStringLiteral("bo")), 1000000);
        const QJsonObject details = call(Protocol::details(gameOf(game), QStringLiteral("al")));
        QCOMPARE(details.value(QStringLiteral("result")).toInt(), result);
        QCOMPARE(details.value(QStringLiteral("won")), QJsonValue(win + win2));

        const QJsonArray tickets = call(Protocol::userTickets(gameOf(game), QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 2);
        const QJsonObject first = tickets.at(1).toObject(); // newest first: the factor-2 ticket is second
        QCOMPARE(first.value(QStringLiteral("id")).toString(), bought.value(QStringLiteral("ticketid")).toString());
        QCOMPARE(first.value(QStringLiteral("win_amount")).toString(), QString::number(win));
        QCOMPARE(first.value(QStringLiteral("total")).toString(), QString::number(total));
        // The stake on the last code, 24 for 12 cards with factor 2. It shows that the stakes come
        // back under their card codes and not by board position, and that the amounts are sent as
        // text.
        QCOMPARE(first.value(QStringLiteral("no%1").arg(g.cards)).toString(), QString::number(2 * g.cards));
        QCOMPARE(first.value(QStringLiteral("game_id")), QJsonValue(gid));
        QCOMPARE(first.value(QStringLiteral("result")), QJsonValue(result));
        QCOMPARE(first.value(QStringLiteral("xratio")), QJsonValue(ratio));
        QVERIFY(!first.contains(QStringLiteral("no%1").arg(g.stakes + 1)));
        ledgerIsSound();

        // Asking again decides nothing twice.
        setNow((gid + 200) * 1000);
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000000 - total - total2 + win + win2);
        // More draws have fallen due by now, but the ledger still holds one win for each of al's
        // two tickets. Crediting is tied to the deciding of a draw, which happens once.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM ledger WHERE kind = 'win'")).toInt(), 2);
    }

    void undecidedTicketsShowZero()
    {
        addAgent(QStringLiteral("al"));
        qint64 total = 0;
        // The draw is 55 s away when the ticket is listed. Result, ratio and win must be 0, and
        // not missing, until it is decided.
        QCOMPARE(message(buyEveryCode(*GameRules::byCode(QStringLiteral("number")), QStringLiteral("al"), kEpoch + 60, 1, &total)),
                 QStringLiteral("success"));
        const QJsonObject t = call(Protocol::userTickets("numberapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray().first().toObject();
        QCOMPARE(t.value(QStringLiteral("result")), QJsonValue(0));
        QCOMPARE(t.value(QStringLiteral("xratio")), QJsonValue(0));
        QCOMPARE(t.value(QStringLiteral("win_amount")).toString(), QStringLiteral("0"));
        QCOMPARE(t.value(QStringLiteral("no11")).toString(), QStringLiteral("0"));
        QCOMPARE(t.value(QStringLiteral("no12")).toString(), QStringLiteral("0"));
        // The list is for one game: the ticket of the number game must not appear among the
        // 12-card ones.
        QVERIFY(call(Protocol::userTickets("12cardapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray().isEmpty());
    }

    // The 52-card screen reaches its draw moment when less than a second is left on the
    // countdown it started from "timeleft" less 10, then waits three seconds before it asks
    // for the results: by then the draw it counted down to must be decided, and lead them.
    void card52RevealedDrawIsDecided_data()
    {
        QTest::addColumn<qint64>("msBeforeDraw"); // when the details answer left the server
        QTest::newRow("30 s before") << qint64(30000);
        QTest::newRow("30.001 s before") << qint64(30001);
        QTest::newRow("30.4 s before") << qint64(30400);
        QTest::newRow("30.999 s before") << qint64(30999);
        QTest::newRow("11.001 s before") << qint64(11001);
        QTest::newRow("just opened, 59.5 s before") << qint64(59500);
    }
    void card52RevealedDrawIsDecided()
    {
        QFETCH(qint64, msBeforeDraw);
        addAgent(QStringLiteral("al"));
        const qint64 gid = kEpoch + 600;
        // The draw at +600 s is the open one for every row, as the longest distance, 59.5 s, is
        // still less than the interval of 60 s.
        setNow(gid * 1000 - msBeforeDraw);
        const QJsonObject d = call(Protocol::details("52cardapi.php", QStringLiteral("al")));
        QCOMPARE(d.value(QStringLiteral("gameid")).toInteger(), gid);
        const DrawTable &table = Card52Game::definition().draw;
        // Follows the screen's own arithmetic with the values from its table. At 30.4 s before the
        // draw the server rounds up to 31 and adds 11, giving 42; less 10 that is a countdown of
        // 32 s.
        const qint64 countdownMs = (d.value(QStringLiteral("timeleft")).toInteger() + qint64(table.timeleftOffset)) * 1000;
        // One second left on the countdown: the draw moment is the first frame after it.
        const qint64 drawMoment = m_now + countdownMs - 1000;
        // In that example the countdown reaches one second after 31 s, which is 600 ms past the
        // draw. The rounding puts the moment between 0 and 1000 ms after the draw; a moment before
        // it would reveal a draw that is still open.
        QVERIFY2(drawMoment >= gid * 1000 && drawMoment <= gid * 1000 + 1000, qPrintable(QString::number(drawMoment - gid * 1000)));
        setNow(drawMoment + qint64(table.spinPause * 1000));
        const QJsonObject results = call(Protocol::results("52cardapi.php"));
        const QJsonObject newest = call(Protocol::allResults("52cardapi.php")).value(QStringLiteral("results")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("game_id")).toInteger(), gid);
        // The short list of results and the long one must agree on the newest draw, because the
        // screen takes the card that it reveals from the first.
        QCOMPARE(results.value(QStringLiteral("r1")), newest.value(QStringLiteral("result")));
        QCOMPARE(results.value(QStringLiteral("x1")), newest.value(QStringLiteral("ratio")));
    }

    void twoServersDecideOnce()
    {
        addAgent(QStringLiteral("al"), 1000000);
        // A second connection to the same database with an Api of its own, as a second server
        // process would have. The two share nothing in memory except the configuration and the
        // clock of the test.
        Store other;
        QString error;
        QVERIFY2(other.open(m_store->path(), &error), qPrintable(error));
        Api second(other, m_config);
        const GameRules &g = *GameRules::byCode(QStringLiteral("12card"));
        for (int draw = 1; draw <= 3; ++draw) {
            const qint64 gid = kEpoch + 60 * draw;
            setNow((gid - 30) * 1000);
            qint64 total = 0;
            // Odd draws are sold by the first server and even ones by the second. The first always
            // decides, so for draw 2 it settles a ticket that it did not sell itself.
            QCOMPARE(call(draw % 2 ? *m_api : second, buyEveryCode(g, QStringLiteral("al"), gid, 1, &total))
                         .value(QStringLiteral("message")).toString(), QStringLiteral("success"));
            setNow((gid + 1) * 1000);
            // Both see the draw as due; whichever comes second finds it decided.
            m_api->decideAllDue();
            second.decideAllDue();
        }
        QCOMPARE(call(Protocol::allResults("12cardapi.php")), call(second, Protocol::allResults("12cardapi.php")));
        // One ticket for each of three draws, and every ticket wins, so there are three credits. A
        // sixth or fourth one would mean that a draw was settled twice.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM ledger WHERE kind = 'win'")).toInt(), 3);
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM draws WHERE game = '12card' AND gid > ?"), {kEpoch}).toInt(), 3);
        ledgerIsSound();
    }

    // The results of decided draws are kept in memory by each server, and still every
    // answer holds the newest draw another server on the database decided: on the schedule,
    // and from a server whose clock runs a little ahead of this one's.
    void keptResultsFollowAnotherServer_data()
    {
        QTest::addColumn<qint64>("aheadMs"); // how far the other server's clock runs ahead
        QTest::addColumn<qint64>("askedMs"); // when this one asks, from the next draw
        QTest::newRow("same clock, asked after the draw") << qint64(0) << qint64(1000);
        // At 1 s before the draw by this clock the other server is already 0.5 s past it and
        // decides it. This server must show that result although the draw is not due by its own
        // time.
        QTest::newRow("other clock ahead, asked just before the draw") << qint64(1500) << qint64(-1000);
    }
    void keptResultsFollowAnotherServer()
    {
        QFETCH(qint64, aheadMs);
        QFETCH(qint64, askedMs);
        addAgent(QStringLiteral("al"));
        Store other;
        QString error;
        QVERIFY2(other.open(m_store->path(), &error), qPrintable(error));
        // A copy, so that the second server can run on a clock of its own. It still follows m_now,
        // so setNow() moves both and the lead stays the same.
        ServerConfig otherConfig = m_config;
        otherConfig.nowMs = [this, aheadMs] { return m_now + aheadMs; };
        Api second(other, otherConfig);
        const auto newestOf = [this](const QJsonObject &all) {
            return all.value(QStringLiteral("results")).toArray().first().toObject();
        };
        const GameRules &g = *GameRules::byCode(QStringLiteral("12card"));
        qint64 previousWon = 0;
        for (int draw = 1; draw <= 3; ++draw) {
            const qint64 gid = kEpoch + 60 * draw;
            // 20 s after the draw before. The two requests bring that draw into the first server's
            // memory, and the answer after the next draw would be stale if it came from there
            // unchecked.
            setNow((gid - 40) * 1000);
            // Asked again and again between two draws: the draw before this one.
            for (int i = 0; i < 2; ++i)
                QCOMPARE(newestOf(call(Protocol::allResults("12cardapi.php"))).value(QStringLiteral("game_id")).toInteger(),
                         gid - 60);
            // A ticket that wins whatever is drawn, sold by the other server.
            qint64 total = 0;
            QCOMPARE(call(second, buyEveryCode(g, QStringLiteral("al"), gid, draw, &total)).value(QStringLiteral("message")).toString(),
                     QStringLiteral("success"));
            setNow(gid * 1000 + askedMs);
            // The other server answers first, and decides the draw.
            const QJsonObject decided = newestOf(call(second, Protocol::allResults("12cardapi.php")));
            QCOMPARE(decided.value(QStringLiteral("game_id")).toInteger(), gid);
            // The whole entry is compared, so the draw id, the result and the ratio must all be
            // what the other server decided. The result, details and win requests below have to
            // agree with it too.
            QCOMPARE(newestOf(call(Protocol::allResults("12cardapi.php"))), decided);
            const QJsonObject results = call(Protocol::results("12cardapi.php"));
            QCOMPARE(results.value(QStringLiteral("r1")), decided.value(QStringLiteral("result")));
            QCOMPARE(results.value(QStringLiteral("x1")), decided.value(QStringLiteral("ratio")));
            const QJsonObject details = call(Protocol::details("12cardapi.php", QStringLiteral("al")));
            QCOMPARE(details.value(QStringLiteral("result")), decided.value(QStringLiteral("result")));
            QCOMPARE(details.value(QStringLiteral("ratio")), decided.value(QStringLiteral("ratio")));
            // The stake on the winning code is the code times the round number. With result 5 in
            // round 3 and ratio 2 that is 15 times the payout, times 2. The changing factor makes
            // the wins of two rounds differ even when the same card is drawn, unless the ratio
            // makes up for it.
            const qint64 won = decided.value(QStringLiteral("result")).toInteger() * draw * g.defaultPayout
                * decided.value(QStringLiteral("ratio")).toInteger();
            QCOMPARE(details.value(QStringLiteral("won")).toInteger(), won);
            QCOMPARE(call(Protocol::lastWon("12cardapi.php", QStringLiteral("al"), QString::number(gid)))
                         .value(QStringLiteral("won")).toInteger(), won);
            // The draw before still answers with its own win, so a newer draw does not replace it.
            // In the first round this is 0, because nobody bought for the draw at kEpoch.
            QCOMPARE(call(Protocol::lastWon("12cardapi.php", QStringLiteral("al"), QString::number(gid - 60)))
                         .value(QStringLiteral("won")).toInteger(), previousWon);
            previousWon = won;
        }
    }

    // A draw this server decided is committed at once, with what its group held; should that
    // commit fail (here a purchase in the group is past its deadline), the request is
    // answered 503, nothing of the decision is kept in memory, and the draw is due again:
    // decided once more, and answered as the database holds it.
    void lostDecisionIsNotKept()
    {
        addAgent(QStringLiteral("al"), 1000);
        int decisions = 0;
        const qint64 gid = kEpoch + 60;
        // Decides in place of chance: other draws get 1, this draw gets 3 the first time and 5
        // after that. A 3 in any later answer would have to come from the decision that was lost.
        m_config.chosenResult = [&decisions, gid](Store &, const GameRules &, qint64 draw, int *result, int *ratio) {
            *result = draw != gid ? 1 : ++decisions == 1 ? 3 : 5;
            *ratio = 1;
            return true;
        };
        qint64 steady = 5000;
        m_config.steadyMs = [&steady] { return steady; };
        setNow((gid - 30) * 1000);
        // Asked before group commit is turned on, so the earlier draws are decided and kept, and
        // the one at gid is the only one due later.
        QCOMPARE(call(Protocol::results("12cardapi.php")).value(QStringLiteral("r1")).toInt(), 1);
        m_store->setGroupCommit(true);
        const QString buy = Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"),
                                                QString::number(gid), {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10);
        // The purchase is read at 5000 and waits in the group, not committed. It is what makes the
        // next commit fail.
        QCOMPARE(callReadAt(buy, steady).value(QStringLiteral("message")).toString(), QStringLiteral("success"));
        setNow((gid + 5) * 1000);
        // Past the purchase's deadline. The results request below has to decide the draw and
        // commit at once, in the same group as the late purchase, and loses both.
        steady += ServerConfig().commitDeadlineMs + 1;
        int status = 0;
        call(Protocol::results("12cardapi.php"), &status);
        QCOMPARE(status, 503);
        // One decision was tried and not repeated within the same request. The query below shows
        // that the row in the database has no result either.
        QCOMPARE(decisions, 1);
        QVERIFY(m_store->value(QStringLiteral("SELECT result FROM draws WHERE game = '12card' AND gid = ?"), {gid}).isNull());

        // The first round decides the draw again and the second asks once more; both have to give
        // 5, the value that the database holds. The commit after each must succeed, so the earlier
        // failure has left nothing in the group.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(call(Protocol::results("12cardapi.php"), &status).value(QStringLiteral("r1")).toInt(), 5);
            QCOMPARE(status, 200);
            QVERIFY(m_store->commitGroup());
        }
        QCOMPARE(m_store->value(QStringLiteral("SELECT result FROM draws WHERE game = '12card' AND gid = ?"), {gid}).toInt(), 5);
        QCOMPARE(call(Protocol::details("12cardapi.php", QStringLiteral("al"))).value(QStringLiteral("result")).toInt(), 5);
        // The late purchase was undone with the first decision and does not come back with the
        // second one.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(), 0);
        m_store->setGroupCommit(false);
        ledgerIsSound();
    }

    void cancellation()
    {
        addAgent(QStringLiteral("al"), 1000);
        addAgent(QStringLiteral("bo"), 1000);
        const qint64 gid = kEpoch + 60;
        const QString g = QString::number(gid);
        qint64 total = 0;
        const GameRules &rules = *GameRules::byCode(QStringLiteral("number"));
        const QString id = call(buyEveryCode(rules, QStringLiteral("al"), gid, 1, &total)).value(QStringLiteral("ticketid")).toString();
        const QString price = QString::number(total);
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000 - total);
        auto cancel = [&](const QString &game, const QString &dealer, const QString &ticket, const QString &p, const QString &gameId) {
            return message(Protocol::cancelTicket(game, dealer, ticket, p, gameId));
        };
        // Another agent's ticket, a ticket of another game and a number that does not exist all
        // get the same answer, so that nobody can find out which tickets others hold.
        QCOMPARE(cancel("numberapi.php", QStringLiteral("bo"), id, price, g), QStringLiteral("ticket not found"));
        QCOMPARE(cancel("12cardapi.php", QStringLiteral("al"), id, price, g), QStringLiteral("ticket not found"));
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), QStringLiteral("999999999"), price, g), QStringLiteral("ticket not found"));
        // The price and the draw id have to repeat what the ticket says. A request with a wrong
        // number is then refused, and does not cancel a different ticket by accident.
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), id, QString::number(total - 1), g), QStringLiteral("price does not match the ticket"));
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), id, price, QString::number(gid + 60)), QStringLiteral("gameid does not match the ticket"));
        // The id has to be a whole number from end to end. Reading just the leading digits would
        // turn this into ticket 12.
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), QStringLiteral("12abc"), price, g), QStringLiteral("invalid ticketid"));
        // Cancelling closes when selling does: at 9.5 s before the draw it is refused, at exactly
        // 10 s it is allowed. The clock is set back for the second try, which the fixed test time
        // permits.
        setNow(gid * 1000 - 9500);
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), id, price, g), QStringLiteral("draw closed"));
        setNow(gid * 1000 - 10000);
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), id, price, g), QStringLiteral("success"));
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000);
        // The second cancellation is told apart from an unknown ticket, and the balance below
        // shows that the money is not paid back twice.
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), id, price, g), QStringLiteral("already cancelled"));
        QCOMPARE(balanceOf(QStringLiteral("al")), 1000);
        QVERIFY(call(Protocol::userTickets("numberapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray().isEmpty());

        // A ticket of a draw that has been decided cannot be cancelled.
        setNow((gid - 30) * 1000);
        // Same game and same factor as the first ticket, so its price is the same and the earlier
        // text in price can be used again.
        const QString later = call(buyEveryCode(rules, QStringLiteral("al"), gid, 1, &total)).value(QStringLiteral("ticketid")).toString();
        setNow((gid + 20) * 1000);
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), later, price, g), QStringLiteral("draw closed"));
        // The draw id is wrong here as well, but the answer is still that the draw is closed: that
        // check comes before the comparison of the ids.
        QCOMPARE(cancel("numberapi.php", QStringLiteral("al"), later, price, QString::number(gid + 60)), QStringLiteral("draw closed"));
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM ledger WHERE kind = 'refund'")).toInt(), 1);
        ledgerIsSound();
    }

    void reportOverMonthEnd()
    {
        addAgent(QStringLiteral("al"), 10000000);
        addAgent(QStringLiteral("bo"), 10000000);
        QString error;
        QVERIFY(m_api->accounts().setCommission(QStringLiteral("al"), 750, &error)); // 7.5 %
        const GameRules &g = *GameRules::byCode(QStringLiteral("12card"));
        // Builds the moment from New York wall-clock time, the zone set in initTestCase(). The
        // days of the report are local days, so moments taken in UTC would shift the purchases
        // over midnight.
        auto local = [](int month, int day, int h, int m, int s) {
            return QDateTime(QDate(2024, month, day), QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch();
        };
        struct Buy { qint64 at; int factor; bool cancel; const char *who; };
        const QList<Buy> buys = {
            {local(1, 30, 23, 59, 0), 1, false, "al"},   // before the range
            {local(1, 31, 0, 0, 30), 3, false, "al"},    // first second of the range's first day
            {local(2, 1, 23, 59, 20), 5, false, "al"},   // last minute of the range's last day
            {local(2, 1, 12, 0, 5), 7, true, "al"},      // cancelled: not a sale
            {local(2, 1, 12, 0, 5), 9, false, "bo"},     // someone else's
            {local(2, 2, 0, 0, 10), 11, false, "al"},    // after the range
        };
        QHash<QString, qint64> wins; // ticket id -> win
        // Bought with the clock at each purchase's own time, which also goes back once in the
        // list. The purchase time decides the day, not the draw: the ticket of January 30,
        // 23:59:00 is for the draw at midnight on the 31st and stays out, and that of February 1,
        // 23:59:20 is for midnight on the 2nd and counts.
        for (const Buy &b : buys) {
            setNow(b.at);
            qint64 total = 0;
            const qint64 gid = m_api->draws().openDraw(g, b.at);
            const QJsonObject o = call(buyEveryCode(g, QLatin1String(b.who), gid, b.factor, &total));
            QCOMPARE(o.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
            if (b.cancel)
                QCOMPARE(message(Protocol::cancelTicket("12cardapi.php", QLatin1String(b.who), o.value(QStringLiteral("ticketid")).toString(),
                                                        QString::number(total), QString::number(gid))), QStringLiteral("success"));
        }
        // Past all the draws, so the request for the tickets settles them and the wins are final
        // before the report is read.
        setNow(local(2, 3, 12, 0, 0));
        const QJsonArray tickets = call(Protocol::userTickets("12cardapi.php", QStringLiteral("al"))).value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 4); // newest first: factors 11, 5, 3, 1
        auto winOf = [&](int i) { return tickets.at(i)[QStringLiteral("win_amount")].toString().toLongLong(); };
        // 78 is 1 + 2 + ... + 12, the price of a ticket with factor 1. The tickets with factors 3
        // and 5 are in the range, so the sales are 78 * 8 = 624.
        const qint64 sales = 78 * (3 + 5);
        // Positions 1 and 2 in the list, newest first, are the tickets with factors 5 and 3.
        // Positions 0 and 3 lie outside the range.
        const qint64 twins = winOf(1) + winOf(2);
        QVERIFY(twins > 0);
        const QJsonObject r = call(Protocol::report("12cardapi.php", QStringLiteral("al"), QStringLiteral("2024-01-31"), QStringLiteral("2024-02-01")));
        QCOMPARE(r.value(QStringLiteral("tsales")).toInteger(), sales);
        QCOMPARE(r.value(QStringLiteral("twins")).toInteger(), twins);
        QCOMPARE(r.value(QStringLiteral("tcomission")).toInteger(), sales * 75 / 1000); // 624 x 7.5 % = 46.8 -> 46
        QCOMPARE(r.value(QStringLiteral("end")).toInteger(), sales - twins);
        // Sales less wins less commission. The commission is rounded down to 46 before it is taken
        // off; rounding the final figure instead could differ by one.
        QCOMPARE(r.value(QStringLiteral("ntp")).toInteger(), sales - twins - sales * 75 / 1000);

        // One day as both ends still covers that whole day: the ticket with factor 11, bought ten
        // seconds after midnight, counts with 78 * 11 = 858.
        const QJsonObject day = call(Protocol::report("12cardapi.php", QStringLiteral("al"), QStringLiteral("2024-02-02"), QStringLiteral("2024-02-02")));
        QCOMPARE(day.value(QStringLiteral("tsales")).toInteger(), 78 * 11);
        // A report covers one game. The whole year holds 12-card tickets, but for the 16-card game
        // it is empty, and an empty report gives zeros.
        const QJsonObject other = call(Protocol::report("16cardapi.php", QStringLiteral("al"), QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")));
        QCOMPARE(other.value(QStringLiteral("tsales")).toInteger(), 0);
        QCOMPARE(other.value(QStringLiteral("ntp")).toInteger(), 0);
    }

    void reportRefusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such day") << "2024-02-30" << "2024-03-01" << "invalid startdate";
        // Dates have to be written with four, two and two digits. A looser reading would accept
        // this one.
        QTest::newRow("one-digit month") << "2024-2-01" << "2024-03-01" << "invalid startdate";
        QTest::newRow("other order") << "01-02-2024" << "2024-03-01" << "invalid startdate";
        QTest::newRow("bad end") << "2024-02-01" << "tomorrow" << "invalid endate";
        // An empty value is reported as missing and not as invalid, so the two kinds of mistake
        // stay distinct for the caller.
        QTest::newRow("empty end") << "2024-02-01" << "" << "missing parameter endate";
        QTest::newRow("reversed") << "2024-02-02" << "2024-02-01" << "startdate after endate";
        // 2024 is a leap year, so the day exists, unlike the 30th in the first row. The same start
        // and end is a valid range of one day.
        QTest::newRow("same day") << "2024-02-29" << "2024-02-29" << "success";
    }
    void reportRefusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        addAgent(QStringLiteral("al"));
        QCOMPARE(message(Protocol::report("52cardapi.php", QStringLiteral("al"), from, to)), expected);
    }

    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // Requests that are wrong as HTTP get a status of their own. A request that reaches a
        // known script answers 200 even when it is refused, and says why in "message".
        QTest::newRow("POST") << QByteArray("POST") << "/cp/api/login.php" << QByteArray("method=version") << 405 << "only GET is served";
        QTest::newRow("unknown script") << QByteArray("GET") << "/cp/api/13cardapi.php" << QByteArray("method=getresult") << 404 << "not found";
        QTest::newRow("outside the prefix") << QByteArray("GET") << "/login.php" << QByteArray("method=version") << 404 << "not found";
        QTest::newRow("sub folder") << QByteArray("GET") << "/cp/api/x/login.php" << QByteArray("method=version") << 404 << "not found";
        QTest::newRow("query over 8 KB") << QByteArray("GET") << "/cp/api/login.php" << "method=version&x=" + QByteArray(8200, 'a') << 414 << "query too long";
        // "method=version&x=" is 17 characters long, so this query has exactly 8192 bytes and is
        // still read. The row above has 17 + 8200 = 8217 and is refused.
        QTest::newRow("8 KB query is read") << QByteArray("GET") << "/cp/api/login.php" << "method=version&x=" + QByteArray(8192 - 17, 'a') << 200 << "success";
        QTest::newRow("no method") << QByteArray("GET") << "/cp/api/12cardapi.php" << QByteArray() << 200 << "missing parameter method";
        QTest::newRow("unknown method") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=drop") << 200 << "unknown method";
        QTest::newRow("game method on login") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=getresult") << 200 << "unknown method";
        // The query as a whole is checked before the method is looked up, so the repetition is
        // reported and neither of the two methods is run.
        QTest::newRow("repeated method") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=version&method=login") << 200 << "repeated parameter method";
        QTest::newRow("missing uname") << QByteArray("GET") << "/cp/api/16cardapi.php" << QByteArray("method=getbalance") << 200 << "missing parameter uname";
        QTest::newRow("login without device") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=login&uname=al&pass=secret1&devicetype=Phone") << 200 << "missing parameter deviceid";
        QTest::newRow("gid not a number") << QByteArray("GET") << "/cp/api/12cardapi.php" << QByteArray("method=lastwon&uname=al&gid=12ab") << 200 << "invalid gid";
        // Twenty nines do not fit into 64 bits. They have to be refused, not wrapped round to some
        // other draw id.
        QTest::newRow("gid too long") << QByteArray("GET") << "/cp/api/12cardapi.php" << QByteArray("method=lastwon&uname=al&gid=99999999999999999999") << 200 << "invalid gid";
        QTest::newRow("quote in name") << QByteArray("GET") << "/cp/api/52cardapi.php" << QByteArray("method=getbalance&uname=al%27--") << 200 << "unknown agent";
        // Escapes that are not valid hexadecimal do not fail the request. The name simply matches
        // no agent.
        QTest::newRow("bad escapes") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=checkgame&uname=%zz%") << 200 << "unknown agent";
        // The name holds a zero character after "al". Treated as the end of the text it would
        // match the agent al, who exists, so the whole name has to be compared.
        QTest::newRow("NUL in name") << QByteArray("GET") << "/cp/api/login.php" << QByteArray("method=checkgame&uname=al%00x") << 200 << "unknown agent";
    }
    void malformedRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QString, expected);
        addAgent(QStringLiteral("al"));
        const ApiReply r = m_api->handle(method, path, query);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body.value(QStringLiteral("message")).toString(), expected);
        // The one agent added above is still there, so none of the queries changed the table.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM agents")).toInt(), 1);
    }

    // The test database's clock: one time for every connection, set anywhere on a fresh
    // database, never back before what the database holds, moved only forward.
    void testClockIsSharedAndOnlyGoesForward()
    {
        Store other;
        QString error;
        QVERIFY2(other.open(m_store->path(), &error), qPrintable(error));
        // Two clocks on two connections. The state lives in the database, so what one sets the
        // other has to read; preparing the second must cope with tables that the first has already
        // made.
        TestClock mine(*m_store), theirs(other);
        QVERIFY2(mine.prepare(&error) && theirs.prepare(&error), qPrintable(error));
        TestClock::Reading r;
        QVERIFY(theirs.read(&r, &error));
        // Until somebody sets it, the clock follows the system time.
        QCOMPARE(r.mode, TestClock::Mode::System);

        const qint64 t0 = kEpoch * 1000 + 500;
        QVERIFY2(mine.set(t0, &error), qPrintable(error));
        QVERIFY(theirs.read(&r, &error));
        QCOMPARE(r.mode, TestClock::Mode::Frozen);
        QCOMPARE(r.nowMs, t0);
        QVERIFY2(theirs.advance(1500, &error), qPrintable(error));
        QCOMPARE(mine.nowMs(), t0 + 1500);
        // A step of zero or less is refused, and the reading after it is still t0 + 1500, so a
        // refused step changes nothing.
        QVERIFY(!mine.advance(0, &error));
        QVERIFY(!mine.advance(-1, &error));
        QCOMPARE(theirs.nowMs(), t0 + 1500);
        QVERIFY(mine.run(&error));
        QVERIFY(theirs.read(&r, &error));
        QCOMPARE(r.mode, TestClock::Mode::Running);
        // Compared with at least, because from here on real time passes between the statements and
        // the exact value is not known.
        QVERIFY(r.nowMs >= t0 + 1500);
        QVERIFY(theirs.advance(60000, &error)); // running on, a minute later
        QVERIFY(mine.read(&r, &error));
        QCOMPARE(r.mode, TestClock::Mode::Running);
        // t0 + 1500 plus the minute makes t0 + 61500, and whatever real time has passed comes on
        // top. Advancing a running clock leaves it running.
        QVERIFY(r.nowMs >= t0 + 61500);
        QVERIFY(mine.freeze(&error));
        // Two readings over two connections can be compared for equality only because the clock
        // stands still again.
        const qint64 frozen = theirs.nowMs();
        QCOMPARE(mine.nowMs(), frozen);

        // Nothing is recorded yet: any moment will do, earlier ones too.
        QVERIFY2(mine.set(t0 - 3600 * 1000, &error), qPrintable(error));
        // A sale on the test's time; the clock cannot go back before it any more.
        m_config.nowMs = [&] { return mine.nowMs(); };
        addAgent(QStringLiteral("al"));
        // The clock was set a moment ago and is frozen, so this is also the time at which the
        // server records the sale. The ticket stores whole seconds, hence the division below.
        const qint64 sold = mine.nowMs();
        qint64 total = 0;
        const GameRules &g = *GameRules::byCode(QStringLiteral("12card"));
        QCOMPARE(message(buyEveryCode(g, QStringLiteral("al"), m_api->draws().openDraw(g, sold), 1, &total)), QStringLiteral("success"));
        QCOMPARE(m_store->value(QStringLiteral("SELECT created_at FROM tickets")).toLongLong(), sold / 1000);
        // The refused steps above may have left a text here; cleared so that the message checked
        // below belongs to the attempt to go back.
        error.clear();
        QVERIFY(!theirs.set(sold - 1000, &error));
        QVERIFY2(error.contains(QLatin1String("cannot go back")), qPrintable(error));
        QCOMPARE(mine.nowMs(), sold);
        // The refusal concerns going back. Setting the clock to a later moment is still allowed
        // after a sale.
        QVERIFY2(theirs.set(sold + 5000, &error), qPrintable(error));
    }

    // Moving the clock forward decides every draw it passes as real time would have, with no
    // request asked: a draw with tickets at its own moment, its wins credited then.
    void testClockSettlesWhatItPasses()
    {
        TestClock clock(*m_store);
        QString error;
        // The clock decides the draws it passes by itself, without an Api, so it needs the
        // schedule and has to take it from the configuration that the server uses. Otherwise the
        // two could disagree on which draws exist.
        QVERIFY2(clock.prepare(&error) && clock.recordSchedule(m_config, &error), qPrintable(error));
        QVERIFY(clock.set((kEpoch + 5) * 1000, &error));
        m_config.nowMs = [&] { return clock.nowMs(); };
        addAgent(QStringLiteral("al"), 100000);
        const GameRules &g = *GameRules::byCode(QStringLiteral("12card"));
        qint64 total = 0;
        QCOMPARE(message(buyEveryCode(g, QStringLiteral("al"), kEpoch + 60, 1, &total)), QStringLiteral("success"));
        QVERIFY2(clock.advance(120 * 1000, &error), qPrintable(error)); // to +125 s, past the draw at +60
        // At +125 s the open draw is the one at +180, 55 s away. Time goes forward in two steps so
        // that a sale lies between them, after draws that have already been settled.
        QCOMPARE(message(buyEveryCode(g, QStringLiteral("al"), kEpoch + 180, 1, &total)), QStringLiteral("success"));
        QVERIFY2(clock.advance(175 * 1000, &error), qPrintable(error)); // to +300 s, past +180 and +240, at +300

        // Joins each win to its ticket and to that ticket's draw, so the time of the credit, the
        // draw id and the result stand in one row.
        QList<Row> wins;
        QVERIFY(m_store->run(QStringLiteral("SELECT l.created_at, t.gid, l.amount, d.result, d.ratio FROM ledger l"
                                            " JOIN tickets t ON t.id = l.ticket_id JOIN draws d ON d.game = t.game AND d.gid = t.gid"
                                            " WHERE l.kind = 'win' ORDER BY t.gid"), {}, &wins));
        QCOMPARE(wins.size(), 2); // every code staked: both tickets win
        qint64 won = 0;
        for (const Row &w : wins) {
            QCOMPARE(w[0].toLongLong(), w[1].toLongLong()); // credited at the draw's own second
            // With factor 1 the stake on the winning code is the code itself, and 11 is the
            // payout. Result 4 with ratio 2 gives 4 * 11 * 2 = 88.
            QCOMPARE(w[2].toLongLong(), w[3].toLongLong() * 11 * w[4].toLongLong());
            won += w[2].toLongLong();
        }
        QCOMPARE(wins[0][1].toLongLong(), kEpoch + 60);
        QCOMPARE(wins[1][1].toLongLong(), kEpoch + 180);
        // Every scheduled draw up to now is decided, the one due this very second too.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM draws WHERE game = '12card' AND result IS NOT NULL AND gid > ?"),
                                {kEpoch}).toInt(), 5);
        // Two tickets at 78 each are paid for and both wins added. The balance is read straight
        // from the table, because a request could settle something itself and hide that the clock
        // had not.
        QCOMPARE(m_store->value(QStringLiteral("SELECT balance FROM agents WHERE name = 'al'")).toLongLong(), 100000 - 2 * 78 + won);
        ledgerIsSound();
        // The server's own deciding finds nothing left to do.
        m_api->decideAllDue();
        // Still two wins: the server recognises the draws that the clock decided and credits
        // nobody again.
        QCOMPARE(m_store->value(QStringLiteral("SELECT COUNT(*) FROM ledger WHERE kind = 'win'")).toInt(), 2);
        QCOMPARE(balanceOf(QStringLiteral("al")), 100000 - 2 * 78 + won);
    }

    // Each game's switch turns that game off and no other: it is stored in the game's own
    // column, checkgame sends it under the game's key, and only that game's tickets are
    // refused. The 52-card game has no switch.
    void switchTurnsOffOneGame_data()
    {
        QTest::addColumn<QString>("game");
        for (const char *code : {"12card", "16card", "number"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void switchTurnsOffOneGame()
    {
        QFETCH(QString, game);
        const GameRules *off = GameRules::byCode(game);
        QVERIFY(off);
        addAgent(QStringLiteral("al"));
        QString error;
        QVERIFY2(m_api->accounts().setGames(QStringLiteral("al"), {{off->switchKey, 1}}, &error), qPrintable(error));
        // Reads the column itself, because the name in the database and the key that checkgame
        // sends are two separate fields of the game's rules and could be crossed.
        QCOMPARE(m_store->value(QStringLiteral("SELECT %1 FROM agents WHERE name = 'al'").arg(off->switchColumn())).toInt(), 1);
        const QJsonObject shown = call(Protocol::checkGame(QStringLiteral("al")));
        // QJsonObject returns its keys sorted, which is why "message" stands between the games.
        // The full list also proves that the 52-card game sends no key.
        QCOMPARE(shown.keys(), (QStringList{QStringLiteral("12card"), QStringLiteral("16card"), QStringLiteral("message"),
                                            QStringLiteral("number_game")}));
        for (const QString &key : {QStringLiteral("12card"), QStringLiteral("16card"), QStringLiteral("number_game")})
            QCOMPARE(shown.value(key), QJsonValue(key == off->switchKey ? 1 : 0));
        // All four purchases go to the same open draw. The game that is switched off is refused,
        // and the others succeed, the 52-card game among them.
        for (const GameRules &g : GameRules::all()) {
            qint64 total = 0;
            const QJsonObject o = call(buyEveryCode(g, QStringLiteral("al"), kEpoch + 60, 1, &total));
            QCOMPARE(o.value(QStringLiteral("message")).toString(),
                     g.code == game ? QStringLiteral("game switched off") : QStringLiteral("success"));
        }
        ledgerIsSound();
    }

    void adminAccounts()
    {
        addAgent(QStringLiteral("al"), 500);
        Accounts &a = m_api->accounts();
        QString error;
        // A name that is taken is refused, and so is one that begins with a space, which would
        // look the same as al in a list.
        QVERIFY(!a.add(QStringLiteral("al"), QStringLiteral("x"), 1, &error));
        QVERIFY(!a.add(QStringLiteral(" al"), QStringLiteral("x"), 1, &error));
        QVERIFY(!a.setBalance(QStringLiteral("nobody"), 5, 0, &error));
        QVERIFY(a.setBalance(QStringLiteral("al"), 800, 0, &error));
        // From 500 to 800 and on to 300 are ledger entries of +300 and -500, together -200. The
        // opening balance stays at 500, and 500 - 200 is the balance shown.
        QVERIFY(a.setBalance(QStringLiteral("al"), 300, 0, &error));
        QJsonObject shown;
        QVERIFY(a.show(QStringLiteral("al"), &shown, &error));
        QCOMPARE(shown.value(QStringLiteral("balance")), QJsonValue(300));
        QCOMPARE(shown.value(QStringLiteral("opening_balance")), QJsonValue(500));
        QCOMPARE(shown.value(QStringLiteral("ledger_sum")), QJsonValue(-200));
        QVERIFY(a.setGames(QStringLiteral("al"), {{QStringLiteral("number_game"), 1}}, &error));
        QCOMPARE(call(Protocol::checkGame(QStringLiteral("al"))).value(QStringLiteral("number_game")), QJsonValue(1));
        // There is no switch for the 52-card game, so its code is refused as a key and not
        // silently ignored.
        QVERIFY(!a.setGames(QStringLiteral("al"), {{QStringLiteral("52card"), 1}}, &error));
        ledgerIsSound();
        // A balance changed behind the ledger's back is found.
        QVERIFY(m_store->run(QStringLiteral("UPDATE agents SET balance = balance + 1")));
        QStringList faults;
        QVERIFY(!a.check(&faults, &error));
        // The UPDATE touches every agent, and al is the only one here, so there is one fault and
        // it has to name him.
        QCOMPARE(faults.size(), 1);
        QVERIFY(faults.first().contains(QLatin1String("agent al")));
    }
};

// Starts a QCoreApplication, so no display is needed, while event loop and timers work. The class
// is declared in this .cpp with Q_OBJECT, so its generated code has to be included below.
QTEST_GUILESS_MAIN(TestGameServerApi)
#include "test_gameserver_api.moc"
