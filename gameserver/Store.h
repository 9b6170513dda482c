#pragma once
// The SQLite database behind the server and the admin commands: WAL journal with
// synchronous=FULL so every committed balance change survives a crash or power loss,
// a busy timeout so the admin command and several servers can share one file, and
// write transactions that take the write lock up front (BEGIN IMMEDIATE).
//
// Group commit (the server turns it on): every write of one pass of the event loop goes
// into one outer transaction, each write transaction a savepoint inside it, and the outer
// one is committed as soon as that pass is over, so one sync to disk covers them all.
// Whatever was answered from those writes waits for that commit: whenDurable().
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;
class QSqlQuery;

using Row = QVariantList;

class Store
{
public:
    Store();
    ~Store(); // out of line: QSqlQuery is incomplete here
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens (creating when missing) the database and brings its schema up to date.
    bool open(const QString &path, QString *error);
    void close();

    // Runs one statement with bound values. Every row is read before returning, so no
    // statement is left open holding a read snapshot. False on an SQL error (lastError()).
    bool run(const QString &sql, const QVariantList &binds = {}, QList<Row> *rows = nullptr,
             qint64 *rowsAffected = nullptr, qint64 *insertId = nullptr);
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);

    bool begin();    // BEGIN IMMEDIATE, or a savepoint inside a transaction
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

    QString lastError() const { return m_lastError; }
    QString path() const { return m_path; }

private:
    static constexpr int kBusyTimeoutMs = 10000;
    struct Statement
    {
        std::unique_ptr<QSqlQuery> query;
        bool writes = false;
        int columns = -1; // known after the first run
    };
    bool createSchema();
    bool openGroup();
    QSqlDatabase m_db;
    std::map<QString, Statement> m_statements;
    QString m_name;
    QString m_path;
    QString m_lastError;
    bool m_lastBusy = false; // the last failure was another connection's lock
    int m_depth = 0;         // write transactions open (savepoints inside the first)

    bool m_group = false;        // group commit on
    bool m_groupOpen = false;    // the outer transaction of the group is open
    bool m_groupDirty = false;   // and holds writes
    bool m_groupFailed = false;  // a statement in it failed: it will be rolled back whole
    bool m_commitPosted = false;
    std::vector<std::function<void(bool)>> m_waiting;
    quint64 m_generation = 0;
    qint64 m_dataVersion = -1;
    bool m_lookedThisPass = false;
    std::unique_ptr<QObject> m_context;
};

// Rolls back on scope exit unless commit() succeeded.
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
