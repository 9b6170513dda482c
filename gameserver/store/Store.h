#pragma once
// The database behind the server and the admin commands: one SQLite file (the default) or
// a PostgreSQL database named by a URL. Both take the same queries; where their SQL parts
// (the schema, how a transaction starts, row locks, how another process's commit is
// noticed), the two forms stand side by side in Store.cpp.
//
// SQLite: WAL journal with synchronous=FULL so every committed balance change survives a
// crash or power loss, a busy timeout so the admin command and several servers can share
// one file, and write transactions that take the write lock up front (BEGIN IMMEDIATE).
// Its schema is brought up to date when it is opened.
//
// PostgreSQL: READ COMMITTED transactions, row locks where two processes could otherwise
// act on one row (an agent's balance, a draw being decided), and a schema created and
// upgraded only by `admin migrate`. The password never appears in the URL: it comes from
// PGPASSWORD, a password file or the server's trust rules. A connection that is lost is
// opened again by the next statement outside a transaction, at most every 250 ms; until
// then every statement fails at once.
//
// Group commit (the server turns it on): every write of one pass of the event loop goes
// into one outer transaction, each write transaction a savepoint inside it, and the outer
// one is committed as soon as that pass is over, so one sync to disk covers them all.
// Whatever was answered from those writes waits for that commit: whenDurable().
//
// Several sessions on one PostgreSQL database (processes, or one process's lanes): a group
// holds the row locks of its writes until its commit, so a write in a group never waits long
// for a lock another session holds (it could be waiting for ours). It gives up after
// kGroupLockMs instead; write() then undoes it alone, commits the rest of the group, which
// frees everything this session held, and runs it again on its own, now willing to wait.
// The wait is not nil: a statement also waits a moment for locks no group keeps (a table
// being extended while other sessions insert into it), and a purchase that runs straight in
// its group, given up there, would take the whole group with it.
//
// Deadlines: while a Deadline lives, what this store writes must be committed by that
// moment on the store's clock, or never. A write that would start after it is refused
// (alone: the rest of its group stays), and a commit that would hold a write past its
// deadline is rolled back whole instead, so nothing waiting for it is told it held.
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;
class QSqlError;
class QSqlQuery;

using Row = QVariantList;

class Store
{
public:
    enum class Kind { Sqlite, Postgres };
    // What became of a write(): its changes were kept, the body undid them (a refusal), or
    // a statement failed (lastError()) and nothing of it was kept.
    enum class Written { Kept, Undone, Failed };

    Store();
    ~Store(); // out of line: QSqlQuery is incomplete here
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // True for a postgresql:// or postgres:// URL; anything else is an SQLite path.
    static bool isUrl(const QString &location);
    // The schema version this program reads and writes.
    static int latestSchema();

    // Opens the database. An SQLite file is created when missing and its schema brought up
    // to date; a PostgreSQL database must hold the latest schema already (admin migrate).
    bool open(const QString &location, QString *error);
    // Opens it with whatever schema it holds, for migrate().
    bool openForMigration(const QString &location, QString *error);
    // Creates or upgrades the schema, one version after another, in one transaction; safe to
    // run again and from several processes at once. *from and *to: the versions before and after.
    bool migrate(int *from, int *to, QString *error);
    void close();

    Kind kind() const { return m_kind; }
    // Row locks for the statements that need them under PostgreSQL; empty under SQLite,
    // whose write transaction holds the whole file already.
    QString forShare() const { return m_kind == Kind::Postgres ? QStringLiteral(" FOR SHARE") : QString(); }
    QString forUpdate() const { return m_kind == Kind::Postgres ? QStringLiteral(" FOR UPDATE") : QString(); }
    // Within a write that changes the schema: waits until no other process is changing it
    // (PostgreSQL; SQLite's write transaction excludes every other writer already).
    bool holdSchemaLock();

    // Runs one statement with bound values. Every row is read before returning, so no
    // statement is left open holding a read snapshot. False on an SQL error (lastError()).
    // With RETURNING, count the rows: the affected count is only kept for statements
    // that return none.
    bool run(const QString &sql, const QVariantList &binds = {}, QList<Row> *rows = nullptr,
             qint64 *rowsAffected = nullptr);
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);

    // Runs body as one write transaction: a savepoint inside the open group or inside an
    // outer transaction, else a transaction of its own. body returns true to keep what it
    // wrote and false to undo it; a statement that failed in it makes the outcome Failed.
    // When a lock held by another process stopped it (see above), body is run again, so it
    // must not act outside the database before it returns.
    Written write(const std::function<bool()> &body);

    // Runs body straight in the open group, without a savepoint of its own, for a write
    // whose statements cannot fail in normal operation: every rule it keeps is in their
    // WHERE clauses, and a refusal (body returns false) has written nothing. A statement that
    // fails all the same spoils the whole group: it is rolled back, and everything waiting
    // for it hears that it failed. Outside a group, or inside a write, it is write(body).
    Written writeInGroup(const std::function<bool()> &body);

    bool begin();    // a write transaction, or a savepoint inside one
    bool commit();
    void rollback();

    void setGroupCommit(bool on);
    // A number that moves whenever what this connection reads may have changed: at every
    // write of its own, and when another connection has committed. With group commit on,
    // other connections' commits are looked for once per pass of the event loop (what
    // arrived in one pass is answered from one look), otherwise at every call.
    quint64 generation();
    // Calls fn(true) once everything written so far is committed to disk: at once when
    // nothing is waiting, else after the group's commit; fn(false) when that commit
    // failed and those writes are gone.
    void whenDurable(std::function<void(bool)> fn);
    // Commits the open group now (it is also posted to the event loop when it opens).
    bool commitGroup();

    // Every write made while it lives carries its deadline (the earliest, when they nest).
    class Deadline
    {
    public:
        Deadline(Store &store, qint64 atMs);
        ~Deadline();
        Deadline(const Deadline &) = delete;
        Deadline &operator=(const Deadline &) = delete;
    private:
        Store &m_store;
        qint64 m_previous;
    };
    // The clock deadlines are read on, in ms; the system's monotonic clock unless set.
    void setClock(std::function<qint64()> nowMs);
    // PostgreSQL: the server ends any statement of this connection that runs longer (0: no
    // limit), on this connection and on every one opened again after a loss.
    bool setStatementTimeout(int ms);

    QString lastError() const { return m_lastError; }
    // The database's path or URL, as it was opened.
    QString path() const { return m_path; }

private:
    static constexpr int kBusyTimeoutMs = 10000;
    // PostgreSQL: how long a write that holds no other lock waits for one, and how many times
    // a write stopped by another process's lock is run again.
    static constexpr int kPatientLockMs = 5000;
    static constexpr int kGroupLockMs = 50;
    static constexpr int kConflictRetries = 3;
    // A PostgreSQL transaction keeps up to 64 savepoints that wrote in the shared memory every
    // other session reads; past that, every session's visibility checks get slower. A group
    // is committed before it reaches that many.
    static constexpr int kPostgresGroupWrites = 48;

    struct Statement
    {
        std::unique_ptr<QSqlQuery> query;
        bool writes = false;
        bool prepared = true;
        int columns = -1; // known after the first run
    };
    bool openConnection(const QString &location, QString *error);
    bool setUpSqlite(QString *error);
    bool setUpPostgres(QString *error);
    bool checkSchema(QString *error);
    bool reconnect();
    void dropConnection();
    void connectionLost();
    void noteFailure(const QSqlError &e, const QString &sql);
    bool openGroup();
    bool runUtility(const QString &sql);
    bool setLockPatience(bool patient, bool local);
    bool applyStatementTimeout();
    // A write statement is about to run: false when its deadline has passed already.
    bool inTime(const QString &sql);
    // Whether a deadline kept so far has passed; says so in lastError().
    bool pastDeadline(qint64 deadline, const char *what);

    Kind m_kind = Kind::Sqlite;
    QSqlDatabase m_db;
    std::map<QString, Statement> m_statements;
    QString m_name;
    QString m_path;
    QString m_lastError;
    QString m_lastState;       // the last failure's SQLSTATE (PostgreSQL) or SQLite code
    bool m_lastBusy = false;   // the last failure was another connection's lock (SQLite)
    bool m_conflict = false;   // a statement inside a write was stopped by another process's lock
    bool m_failedInWrite = false;
    bool m_unguarded = false;  // in writeInGroup(): its failures are noted as a write's
    int m_depth = 0;           // write transactions open (savepoints inside the first)

    bool m_group = false;        // group commit on
    bool m_groupOpen = false;    // the outer transaction of the group is open
    bool m_groupDirty = false;   // and holds writes
    bool m_groupFailed = false;  // a statement in it failed: it will be rolled back whole
    int m_groupWrites = 0;
    bool m_commitPosted = false;
    std::vector<std::function<void(bool)>> m_waiting;
    quint64 m_generation = 0;
    QVariant m_dataVersion;      // SQLite's data_version, PostgreSQL's snapshot, at the last look
    bool m_lookedThisPass = false;

    qint64 m_writeDeadline = 0;  // of the writes made now (0: none)
    qint64 m_txDeadline = 0;     // the earliest of the outermost write transaction's statements
    qint64 m_groupDeadline = 0;  // the earliest of the writes kept in the open group
    std::function<qint64()> m_clock;
    int m_statementTimeoutMs = 0;

    bool m_lost = false;         // PostgreSQL: the connection has gone
    QDeadlineTimer m_nextReconnect;
    std::unique_ptr<QObject> m_context;
};

// Rolls back on scope exit unless commit() succeeded. Prefer Store::write(), which also
// runs a write again when another process's lock stopped it.
class WriteTransaction
{
public:
    explicit WriteTransaction(Store &s) : m_store(s), m_ok(s.begin()) {}
    ~WriteTransaction() { if (m_ok && !m_done) m_store.rollback(); }
    bool ok() const { return m_ok; }
    bool commit() { m_done = m_store.commit(); return m_done; }
private:
    Store &m_store;
    bool m_ok;
    bool m_done = false;
};
