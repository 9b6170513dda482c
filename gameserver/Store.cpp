#include "Store.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {
QAtomicInt g_counter;

// SQLITE_BUSY and SQLITE_LOCKED, with their extended codes: another connection holds the lock.
bool isBusy(const QSqlError &e)
{
    const int code = e.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6;
}

const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS agents ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL UNIQUE,"
    " salt BLOB NOT NULL,"
    " hash BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " opening_balance INTEGER NOT NULL,"
    " balance INTEGER NOT NULL,"
    " barred INTEGER NOT NULL DEFAULT 0,"
    " device TEXT,"
    " sw_12card INTEGER NOT NULL DEFAULT 0,"
    " sw_16card INTEGER NOT NULL DEFAULT 0,"
    " sw_number_game INTEGER NOT NULL DEFAULT 0,"
    " commission_bp INTEGER NOT NULL DEFAULT 1000,"
    " failed_logins INTEGER NOT NULL DEFAULT 0,"
    " locked_until INTEGER NOT NULL DEFAULT 0)",
    // Every balance change of an agent, signed. Opening balance + sum = balance.
    "CREATE TABLE IF NOT EXISTS ledger ("
    " id INTEGER PRIMARY KEY,"
    " agent_id INTEGER NOT NULL REFERENCES agents(id),"
    " amount INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " ticket_id INTEGER,"
    " created_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS ledger_agent ON ledger(agent_id)",
    "CREATE INDEX IF NOT EXISTS ledger_ticket ON ledger(ticket_id, kind)",
    // One row per draw that has tickets or has been decided; result NULL until decided.
    "CREATE TABLE IF NOT EXISTS draws ("
    " game TEXT NOT NULL,"
    " gid INTEGER NOT NULL,"
    " result INTEGER,"
    " ratio INTEGER,"
    " payout INTEGER,"
    " decided_at INTEGER,"
    " PRIMARY KEY (game, gid))",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " agent_id INTEGER NOT NULL REFERENCES agents(id),"
    " game TEXT NOT NULL,"
    " gid INTEGER NOT NULL,"
    " stakes TEXT NOT NULL,"
    " total INTEGER NOT NULL,"
    " win INTEGER NOT NULL DEFAULT 0,"
    " cancelled INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tickets_draw ON tickets(game, gid)",
    "CREATE INDEX IF NOT EXISTS tickets_agent ON tickets(agent_id, game, id)",
    "CREATE INDEX IF NOT EXISTS tickets_agent_time ON tickets(agent_id, game, created_at)",
};
} // namespace

Store::Store()
    : m_name(QStringLiteral("gameserver-%1").arg(g_counter.fetchAndAddRelaxed(1))), m_context(std::make_unique<QObject>())
{
}

Store::~Store() { close(); }

void Store::close()
{
    commitGroup();
    m_statements.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool Store::open(const QString &path, QString *error)
{
    m_path = path;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    // The busy timeout covers waiting for another process's write transaction.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!m_db.open()) {
        *error = QStringLiteral("cannot open database %1: %2").arg(path, m_db.lastError().text());
        return false;
    }
    // Switching a new database to WAL takes its lock without waiting for the busy
    // timeout: when several processes open a new file at once, the others are told
    // "database is locked" at once. They wait here as long as the busy timeout instead.
    QDeadlineTimer patience(kBusyTimeoutMs);
    for (;;) {
        QList<Row> rows;
        if (run(QStringLiteral("PRAGMA journal_mode=WAL"), {}, &rows) && !rows.isEmpty()
            && rows.first().value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            break;
        if (!m_lastBusy || patience.hasExpired()) {
            *error = QStringLiteral("cannot switch %1 to WAL: %2").arg(path, m_lastError);
            return false;
        }
        QThread::msleep(5);
    }
    // A page cache of 32 MB keeps the indexes purchases touch in memory as the tables grow.
    if (!run(QStringLiteral("PRAGMA synchronous=FULL")) || !run(QStringLiteral("PRAGMA foreign_keys=ON"))
        || !run(QStringLiteral("PRAGMA cache_size=-32768"))) {
        *error = m_lastError;
        return false;
    }
    if (!createSchema()) {
        *error = QStringLiteral("cannot create the schema in %1: %2").arg(path, m_lastError);
        return false;
    }
    return true;
}

bool Store::createSchema()
{
    WriteTransaction tx(*this);
    if (!tx.ok())
        return false;
    for (const char *sql : kSchema)
        if (!run(QString::fromLatin1(sql)))
            return false;
    // Columns added since the first schema, for databases made before them.
    QList<Row> columns;
    if (!run(QStringLiteral("PRAGMA table_info(agents)"), {}, &columns))
        return false;
    const bool hasLoginAddress = std::any_of(columns.cbegin(), columns.cend(), [](const Row &r) {
        return r.value(1).toString() == QLatin1String("login_address");
    });
    if (!hasLoginAddress && !run(QStringLiteral("ALTER TABLE agents ADD COLUMN login_address TEXT")))
        return false;
    // Ticket ids start at seven digits so they read well on a printed ticket.
    if (!run(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) SELECT 'tickets', 1000000 "
                            "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'tickets')")))
        return false;
    return tx.commit();
}

bool Store::run(const QString &sql, const QVariantList &binds, QList<Row> *rows, qint64 *rowsAffected,
                qint64 *insertId)
{
    // Statements are prepared once per connection and reused: preparing costs more than
    // running most of them.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        Statement st;
        st.query = std::make_unique<QSqlQuery>(m_db);
        st.query->setForwardOnly(true);
        if (!st.query->prepare(sql)) {
            m_lastError = st.query->lastError().text() + QStringLiteral(" in: ") + sql;
            m_lastBusy = isBusy(st.query->lastError());
            return false;
        }
        static const QStringList writing = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                            QStringLiteral("REPLACE"), QStringLiteral("CREATE"), QStringLiteral("ALTER"),
                                            QStringLiteral("DROP")};
        const QString first = sql.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
        st.writes = writing.contains(first);
        it = m_statements.emplace(sql, std::move(st)).first;
    }
    // A write outside any transaction joins the group too.
    if (it->second.writes && m_group && !m_groupOpen && !openGroup())
        return false;
    QSqlQuery &q = *it->second.query;
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        m_lastError = e.text() + QStringLiteral(" in: ") + sql;
        m_lastBusy = isBusy(e);
        q.finish();
        if (m_groupOpen)
            m_groupFailed = true;
        return false;
    }
    if (it->second.writes) {
        ++m_generation;
        if (m_groupOpen)
            m_groupDirty = true;
    }
    if (rows) {
        rows->clear();
        if (it->second.columns < 0)
            it->second.columns = q.record().count();
        const int columns = it->second.columns;
        while (q.next()) {
            Row r;
            r.reserve(columns);
            for (int i = 0; i < columns; ++i)
                r.append(q.value(i));
            rows->append(r);
        }
    }
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    if (insertId)
        *insertId = q.lastInsertId().toLongLong();
    q.finish();
    return true;
}

QVariant Store::value(const QString &sql, const QVariantList &binds, bool *ok)
{
    QList<Row> rows;
    const bool done = run(sql, binds, &rows);
    if (ok)
        *ok = done;
    if (!done || rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

bool Store::openGroup()
{
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    m_groupOpen = true;
    if (!m_commitPosted) {
        m_commitPosted = true;
        // Posted: it runs once the requests read in this pass of the event loop are done.
        QMetaObject::invokeMethod(m_context.get(), [this] { commitGroup(); }, Qt::QueuedConnection);
    }
    return true;
}

bool Store::begin()
{
    if (m_group && !m_groupOpen && !openGroup())
        return false;
    if (m_groupFailed) {
        m_lastError = QStringLiteral("an earlier statement of this commit failed");
        return false;
    }
    if (!run(m_groupOpen || m_depth > 0 ? QStringLiteral("SAVEPOINT w") : QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    ++m_depth;
    return true;
}

bool Store::commit()
{
    if (m_groupOpen || m_depth > 1) {
        if (m_groupFailed || !run(QStringLiteral("RELEASE w")))
            return false;
        if (m_groupOpen)
            m_groupDirty = true;
    } else if (!run(QStringLiteral("COMMIT"))) {
        return false;
    }
    --m_depth;
    return true;
}

void Store::rollback()
{
    if (m_groupOpen || m_depth > 1) {
        run(QStringLiteral("ROLLBACK TO w"));
        run(QStringLiteral("RELEASE w"));
    } else {
        run(QStringLiteral("ROLLBACK"));
    }
    --m_depth;
}

void Store::setGroupCommit(bool on)
{
    if (!on)
        commitGroup();
    m_group = on;
}

quint64 Store::generation()
{
    if (m_group && m_lookedThisPass)
        return m_generation;
    if (m_group) {
        m_lookedThisPass = true;
        QMetaObject::invokeMethod(m_context.get(), [this] { m_lookedThisPass = false; }, Qt::QueuedConnection);
    }
    // Changes whenever another connection has committed to the file since the last look.
    bool ok = false;
    const qint64 version = value(QStringLiteral("PRAGMA data_version"), {}, &ok).toLongLong();
    if (!ok || version != m_dataVersion) {
        m_dataVersion = ok ? version : -1;
        ++m_generation;
    }
    return m_generation;
}

void Store::whenDurable(std::function<void(bool)> fn)
{
    if (m_groupOpen && (m_groupDirty || m_groupFailed))
        m_waiting.push_back(std::move(fn));
    else
        fn(true);
}

bool Store::commitGroup()
{
    m_commitPosted = false;
    if (!m_groupOpen)
        return true;
    if (m_depth > 0) {
        // Not between two transactions (cannot happen from the event loop): try again later.
        m_commitPosted = true;
        QMetaObject::invokeMethod(m_context.get(), [this] { commitGroup(); }, Qt::QueuedConnection);
        return false;
    }
    bool ok = !m_groupFailed && run(QStringLiteral("COMMIT"));
    if (!ok)
        run(QStringLiteral("ROLLBACK"));
    m_groupOpen = m_groupDirty = m_groupFailed = false;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(m_waiting);
    for (const auto &fn : waiting)
        fn(ok);
    return ok;
}
