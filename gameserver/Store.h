#pragma once
// The SQLite database behind the server and the admin commands: WAL journal with
// synchronous=FULL so every committed balance change survives a crash or power loss,
// a busy timeout so the admin command and several servers can share one file, and
// write transactions that take the write lock up front (BEGIN IMMEDIATE).
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <memory>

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

    bool begin();    // BEGIN IMMEDIATE
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    QString lastError() const { return m_lastError; }
    QString path() const { return m_path; }

private:
    static constexpr int kBusyTimeoutMs = 10000;
    bool createSchema();
    QSqlDatabase m_db;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    QString m_name;
    QString m_path;
    QString m_lastError;
    bool m_lastBusy = false; // the last failure was another connection's lock
    bool m_inTransaction = false;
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
