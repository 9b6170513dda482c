/*
 * Reads agents from the database and makes the changes to them, keeping each balance equal to the
 * opening balance plus the agent's ledger entries. Reads go through one column list and fromRow(),
 * which must agree on positions. Changes run inside Store::write(), whose callback returns false
 * to have nothing kept; the outcome is then turned into either the database's error or a refusal
 * in words. post(), debit() and record() open no write of their own and must be called within one.
 * check() tests the ledger rule over the whole database, and Backup.cpp runs it on a fresh copy.
 */
#include "Accounts.h"

#include "games/GameRules.h"

#include <QJsonArray>

namespace {
// The fixed columns, then one switch column per game that has one, in the games' order.
const QString &columns()
{
    // Built once, on first use. fromRow() reads by position, so a column added, removed or moved
    // here must be matched there.
    static const QString list = [] {
        QString out = QStringLiteral("id, name, opening_balance, balance, barred, device, commission_bp, failed_logins,"
                                     " locked_until, salt, hash, iterations, login_address, login_at");
        for (const GameRules &g : GameRules::all())
            if (!g.switchKey.isEmpty())
                out += QStringLiteral(", ") + g.switchColumn();
        return out;
    }();
    return list;
}
// The fixed columns take positions 0 (id) to 13 (login_at), so the first switch is at 14. A new
// fixed column moves this number.
constexpr int kFirstSwitch = 14;

// Expects a row selected with columns(). The switches are read in the order of
// GameRules::switchKeys(), which has to be the order in which columns() appends them.
Agent fromRow(const Row &r)
{
    Agent a;
    a.id = r[0].toLongLong();
    a.name = r[1].toString();
    a.openingBalance = r[2].toLongLong();
    a.balance = r[3].toLongLong();
    a.barred = r[4].toInt() != 0;
    a.device = r[5].toString();
    a.commissionBp = r[6].toInt();
    a.failedLogins = r[7].toInt();
    a.lockedUntil = r[8].toLongLong();
    a.password.salt = r[9].toByteArray();
    a.password.hash = r[10].toByteArray();
    a.password.iterations = r[11].toInt();
    // A NULL column leaves the string null, which Api::atLoginAddress tests to tell that there has
    // been no login yet.
    if (!r[12].isNull())
        a.loginAddress = r[12].toString();
    a.loginAt = r[13].toLongLong();
    const QStringList &keys = GameRules::switchKeys();
    for (int i = 0; i < keys.size(); ++i)
        a.switches.insert(keys[i], r[kFirstSwitch + i].toInt());
    return a;
}
} // namespace

std::optional<Agent> Accounts::find(const QString &name, bool *ok, bool forUpdate)
{
    // No name holds a NUL, and PostgreSQL's client library would end the text there.
    if (name.contains(QChar(0))) {
        *ok = true;
        return std::nullopt;
    }
    QList<Row> rows;
    *ok = m_store.run(QStringLiteral("SELECT ") + columns() + QStringLiteral(" FROM agents WHERE name = ?")
                          + (forUpdate ? m_store.forUpdate() : QString()),
                      {name}, &rows);
    if (!*ok || rows.isEmpty())
        return std::nullopt;
    // There is at most one row: the ON CONFLICT (name) in add() requires a unique index on the
    // name.
    return fromRow(rows.first());
}

bool Accounts::list(QList<Agent> *out, QString *error)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT ") + columns() + QStringLiteral(" FROM agents ORDER BY name"), {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    // Cleared only after the query succeeded, so a failure leaves the caller's list as it was.
    out->clear();
    for (const Row &r : rows)
        out->append(fromRow(r));
    return true;
}

std::optional<Agent> Accounts::findKnown(const QString &name, bool *ok)
{
    // Taken before the query below. If the database changes in between, the entry is filed under
    // the older generation and dropped by the next call, not served as current.
    const quint64 generation = m_store.generation();
    if (generation != m_knownGeneration) {
        // The generation does not say which agent changed, so all entries go.
        m_known.clear();
        m_knownGeneration = generation;
    }
    const auto it = m_known.constFind(name);
    if (it != m_known.cend()) {
        *ok = true;
        return *it;
    }
    std::optional<Agent> a = find(name, ok);
    // Only agents that were found are kept. An unknown name or a failed query goes to the database
    // again next time.
    if (a) {
        // With 4096 entries held, the next new agent empties the table and is then its only entry.
        // Agents dropped this way are simply read again.
        if (m_known.size() >= 4096) // names guessed at random do not make it grow for ever
            m_known.clear();
        m_known.insert(name, *a);
    }
    return a;
}

bool Accounts::add(const QString &name, const QString &password, qint64 balance, QString *error)
{
    if (password.isEmpty()) {
        *error = QStringLiteral("the password must not be empty");
        return false;
    }
    // The other overload tests this as well, but here the test comes before the slow hash is made.
    if (balance < 0) {
        *error = QStringLiteral("the opening balance must not be negative");
        return false;
    }
    return add(name, Passwords::make(password), balance, error);
}

bool Accounts::add(const QString &name, const Passwords::Hash &h, qint64 balance, QString *error)
{
    // The name is refused, not trimmed, so what is stored is exactly what was typed. A NUL is
    // refused too, because find() reports such a name as absent without asking the database.
    if (name.trimmed().isEmpty() || name != name.trimmed() || name.contains(QChar(0))) {
        *error = QStringLiteral("an agent name must not be empty or start or end with a space");
        return false;
    }
    if (balance < 0) {
        *error = QStringLiteral("the opening balance must not be negative");
        return false;
    }
    // Set inside the write and read after it: it tells a name already taken from a database error.
    bool exists = false;
    const Store::Written w = m_store.write([&] {
        // ON CONFLICT: another admin adding the same name at the same moment finds it there.
        QList<Row> added;
        // The same amount goes into opening_balance and balance, so check() holds from the start
        // without a ledger entry: 500 = 500 + 0.
        if (!m_store.run(QStringLiteral("INSERT INTO agents (name, salt, hash, iterations, opening_balance, balance)"
                                        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (name) DO NOTHING RETURNING id"),
                         {name, h.salt, h.hash, h.iterations, balance, balance}, &added))
            return false;
        exists = added.isEmpty();
        return !exists;
    });
    if (w == Store::Written::Kept)
        return true;
    *error = exists ? QStringLiteral("agent %1 exists already").arg(name) : m_store.lastError();
    return false;
}

// Runs one UPDATE that must hit exactly one agent. name serves only the message, so the value for
// the WHERE clause has to be in binds as well, in the order of the question marks.
bool Accounts::updateOne(const QString &name, const QString &sql, const QVariantList &binds, QString *error)
{
    qint64 affected = 0;
    // Matched rows are counted even when the value stays the same, so barring a barred agent
    // succeeds. A count of 0 means that no agent has this name, and the write is not kept.
    const Store::Written w = m_store.write([&] { return m_store.run(sql, binds, nullptr, &affected) && affected == 1; });
    if (w == Store::Written::Kept)
        return true;
    *error = w == Store::Written::Failed ? m_store.lastError() : QStringLiteral("no agent named %1").arg(name);
    return false;
}

// Only an empty password is refused here; the minimum length is applied by Api::finishChange for
// changes made by the agent.
bool Accounts::setPassword(const QString &name, const QString &password, QString *error)
{
    if (password.isEmpty()) {
        *error = QStringLiteral("the password must not be empty");
        return false;
    }
    return setPasswordHash(name, Passwords::make(password), error);
}

// Salt, hash and iterations change in one statement, since a hash can be verified only with the
// salt and count it was made with. The failure count and any lock are cleared along with them.
bool Accounts::setPasswordHash(const QString &name, const Passwords::Hash &h, QString *error)
{
    return updateOne(name,
                     QStringLiteral("UPDATE agents SET salt = ?, hash = ?, iterations = ?, failed_logins = 0,"
                                    " locked_until = 0 WHERE name = ?"),
                     {h.salt, h.hash, h.iterations, name}, error);
}

// amount is signed: a refund of 50 passes 50, and lowering a balance from 80 to 30 passes -50. No
// limit is tested here, so the caller must know that the result is in range. On false the caller
// has to return false from its write too, or the balance could change without its entry.
bool Accounts::post(qint64 agentId, qint64 amount, const QString &kind, const QVariant &ticketId, qint64 nowSec,
                    qint64 *balanceAfter)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("UPDATE agents SET balance = balance + ? WHERE id = ? RETURNING balance"),
                     {amount, agentId}, &rows)
        || rows.size() != 1)
        return false;
    if (balanceAfter)
        *balanceAfter = rows.first().value(0).toLongLong();
    return record(agentId, amount, kind, ticketId, nowSec);
}

// amount is given as a positive number. The WHERE clause does the test: with a balance of 100, a
// debit of 100 leaves 0, while 101 matches no row. True therefore means only that the statement
// ran; *covered has to be read as well, and *balanceAfter is set only when it is true. An unknown
// id also gives *covered false.
bool Accounts::debit(qint64 agentId, qint64 amount, bool *covered, qint64 *balanceAfter)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("UPDATE agents SET balance = balance - ? WHERE id = ? AND balance >= ? RETURNING balance"),
                     {amount, agentId, amount}, &rows))
        return false;
    *covered = rows.size() == 1;
    if (*covered)
        *balanceAfter = rows.first().value(0).toLongLong();
    return true;
}

// Writes the entry alone, so the balance must be changed by the same signed amount in the same
// write: debit() of 50 goes with an entry of -50. On PostgreSQL, Api::buyTicket writes this pair
// in SQL of its own, so a change to what an entry holds has to be made there too.
bool Accounts::record(qint64 agentId, qint64 amount, const QString &kind, const QVariant &ticketId, qint64 nowSec,
                      const QVariant &reason)
{
    return m_store.run(QStringLiteral("INSERT INTO ledger (agent_id, amount, kind, ticket_id, created_at, reason)"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {agentId, amount, kind, ticketId, nowSec, reason});
}

bool Accounts::adjust(const QString &name, qint64 delta, const QString &kind, const QString &reason, qint64 nowSec,
                      qint64 *before, qint64 *after, QString *error)
{
    // Filled when a rule, not the database, stops the write; it becomes the error text below.
    QString refusal;
    const Store::Written w = m_store.write([&] {
        // Locked until the write ends, so the balance checked is the balance changed.
        bool ok = false;
        const std::optional<Agent> a = find(name, &ok, true);
        if (!a) {
            if (ok)
                refusal = QStringLiteral("no agent named %1").arg(name);
            return false;
        }
        *before = a->balance;
        if (delta < 0) {
            bool covered = false;
            // debit() takes the amount without its sign, while the entry further down keeps the
            // negative delta.
            if (!debit(a->id, -delta, &covered, after))
                return false;
            if (!covered) {
                refusal = QStringLiteral("agent %1 has %2 points, fewer than the debit of %3")
                              .arg(name).arg(a->balance).arg(-delta);
                return false;
            }
            return record(a->id, delta, kind, QVariant(), nowSec, reason);
        }
        // Compared by subtraction, because balance + delta could overflow for a very large delta.
        // With a balance of 999999999999990 there is room for 9: a credit of 9 passes and 10 is
        // refused. A delta of 0 comes this way too and leaves an entry of 0.
        if (delta > kMaxBalance - a->balance) {
            refusal = QStringLiteral("agent %1 has %2 points: a credit of %3 would take the balance past %4")
                          .arg(name).arg(a->balance).arg(delta).arg(kMaxBalance);
            return false;
        }
        // post() takes no reason, so the balance update and the entry are written out here.
        QList<Row> rows;
        if (!m_store.run(QStringLiteral("UPDATE agents SET balance = balance + ? WHERE id = ? RETURNING balance"),
                         {delta, a->id}, &rows)
            || rows.size() != 1)
            return false;
        *after = rows.first().value(0).toLongLong();
        return record(a->id, delta, kind, QVariant(), nowSec, reason);
    });
    // *before and *after count only on this path; a write that was not kept may have set them
    // already.
    if (w == Store::Written::Kept)
        return true;
    *error = w == Store::Written::Failed || refusal.isEmpty() ? m_store.lastError() : refusal;
    return false;
}

// Reaches the wanted balance by posting the difference, so that the ledger still adds up. Setting
// 50 on a balance of 80 writes an "adjust" entry of -30.
bool Accounts::setBalance(const QString &name, qint64 amount, qint64 nowSec, QString *error)
{
    if (amount < 0) {
        *error = QStringLiteral("a balance must not be negative");
        return false;
    }
    bool found = false;
    const Store::Written w = m_store.write([&] {
        // Locked while the difference is worked out: a purchase meanwhile would be undone.
        bool ok = false;
        const std::optional<Agent> a = find(name, &ok, true);
        // Tells the two reasons for an unkept write apart: with the agent found, a statement must
        // have failed, and the database's error is reported.
        found = a.has_value();
        if (!a)
            return false;
        const qint64 delta = amount - a->balance;
        // With no difference the write succeeds and leaves no entry.
        return delta == 0 || post(a->id, delta, QStringLiteral("adjust"), QVariant(), nowSec);
    });
    if (w == Store::Written::Kept)
        return true;
    *error = w == Store::Written::Failed || found ? m_store.lastError() : QStringLiteral("no agent named %1").arg(name);
    return false;
}

// fromRow() reads any value but 0 as barred. Api::finishLogin and Api::buyTicket both refuse a
// barred agent.
bool Accounts::setBarred(const QString &name, bool barred, QString *error)
{
    return updateOne(name, QStringLiteral("UPDATE agents SET barred = ? WHERE name = ?"), {barred ? 1 : 0, name}, error);
}

// Has to be NULL, not an empty string: Api::finishLogin binds a new device only where the column
// IS NULL.
bool Accounts::unbind(const QString &name, QString *error)
{
    return updateOne(name, QStringLiteral("UPDATE agents SET device = NULL WHERE name = ?"), {name}, error);
}

bool Accounts::setGames(const QString &name, const QHash<QString, int> &switches, QString *error)
{
    // All keys are tested before the write starts, so one unknown key leaves every switch as it
    // was.
    for (auto it = switches.cbegin(); it != switches.cend(); ++it) {
        if (!GameRules::switchKeys().contains(it.key())) {
            *error = QStringLiteral("unknown game switch %1").arg(it.key());
            return false;
        }
    }
    bool found = false;
    const Store::Written w = m_store.write([&] {
        bool ok = false;
        // The updates below do not count their rows, so an unknown name would otherwise pass as
        // success.
        found = find(name, &ok).has_value();
        if (!found)
            return false;
        // Games whose switch is not in the given set keep their value. All updates share one
        // write, so a failure partway undoes the earlier ones.
        for (const GameRules &g : GameRules::all()) {
            const auto it = switches.constFind(g.switchKey);
            if (g.switchKey.isEmpty() || it == switches.cend())
                continue;
            // The column name comes from the games' table, never from the input.
            if (!m_store.run(QStringLiteral("UPDATE agents SET %1 = ? WHERE name = ?").arg(g.switchColumn()), {it.value(), name}))
                return false;
        }
        return true;
    });
    if (w == Store::Written::Kept)
        return true;
    *error = w == Store::Written::Failed ? m_store.lastError() : QStringLiteral("no agent named %1").arg(name);
    return false;
}

// Hundredths of a percent: 250 is 2.5 %, and 10000 is the whole. Api::report divides by 10000, so
// sales of 1000 at 250 give a commission of 25.
bool Accounts::setCommission(const QString &name, int basisPoints, QString *error)
{
    if (basisPoints < 0 || basisPoints > 10000) {
        *error = QStringLiteral("the commission must be between 0 and 100 percent");
        return false;
    }
    return updateOne(name, QStringLiteral("UPDATE agents SET commission_bp = ? WHERE name = ?"), {basisPoints, name},
                     error);
}

bool Accounts::show(const QString &name, QJsonObject *out, QString *error)
{
    bool ok = false;
    const std::optional<Agent> a = find(name, &ok);
    if (!a) {
        *error = ok ? QStringLiteral("no agent named %1").arg(name) : m_store.lastError();
        return false;
    }
    // COALESCE turns the missing sum of an agent without entries into 0.
    const QVariant sum = m_store.value(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE agent_id = ?"),
                                       {a->id}, &ok);
    if (!ok) {
        *error = m_store.lastError();
        return false;
    }
    QJsonObject games;
    // Every known switch is listed; value() gives 0, which is allowed, for a key that the agent's
    // table lacks.
    for (const QString &k : GameRules::switchKeys())
        games.insert(k, a->switches.value(k));
    QJsonObject o;
    o.insert(QStringLiteral("name"), a->name);
    o.insert(QStringLiteral("balance"), a->balance);
    o.insert(QStringLiteral("opening_balance"), a->openingBalance);
    o.insert(QStringLiteral("ledger_sum"), sum.toLongLong());
    o.insert(QStringLiteral("barred"), a->barred);
    // A device not bound yet, like a login address not set yet, is shown as JSON null and not as
    // an empty string.
    o.insert(QStringLiteral("device"), a->device.isEmpty() ? QJsonValue() : QJsonValue(a->device));
    o.insert(QStringLiteral("login_address"), a->loginAddress.isNull() ? QJsonValue() : QJsonValue(a->loginAddress));
    o.insert(QStringLiteral("games"), games);
    // Dividing by 100.0 keeps the fraction: 250 gives 2.5, where whole-number division would give
    // 2.
    o.insert(QStringLiteral("commission_percent"), a->commissionBp / 100.0);
    o.insert(QStringLiteral("locked_until"), a->lockedUntil);
    *out = o;
    return true;
}

// Runs three queries and collects the faults of all of them before answering. faults must come in
// empty, since the result is whether it is empty at the end. Faults leave *error alone; only a
// failed query sets it, and it stops the check there.
bool Accounts::check(QStringList *faults, QString *error)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT a.name, a.balance, a.opening_balance + COALESCE(SUM(l.amount), 0)"
                                    " FROM agents a LEFT JOIN ledger l ON l.agent_id = a.id GROUP BY a.id"),
                     {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    // The LEFT JOIN keeps agents without entries, whose balance must then equal the opening
    // balance. An opening balance of 500 with entries of -50 and 20 must give 470.
    for (const Row &r : rows)
        if (r[1].toLongLong() != r[2].toLongLong())
            faults->append(QStringLiteral("agent %1: balance %2 but opening balance plus ledger %3")
                               .arg(r[0].toString()).arg(r[1].toLongLong()).arg(r[2].toLongLong()));
    // A ticket without its purchase entry (or with more than one) was half stored.
    if (!m_store.run(QStringLiteral("SELECT t.id, COUNT(l.id), COALESCE(SUM(l.amount), 0), t.total FROM tickets t"
                                    " LEFT JOIN ledger l ON l.ticket_id = t.id AND l.kind = 'purchase'"
                                    " GROUP BY t.id HAVING COUNT(l.id) <> 1 OR COALESCE(SUM(l.amount), 0) <> -t.total"),
                     {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    // A ticket of 50 needs exactly one purchase entry, of -50. The kind is tested in the join, so
    // refunds are not counted and a ticket without any purchase entry still shows up, with a count
    // of 0. A single entry of the wrong amount is listed too, with a count of 1.
    for (const Row &r : rows)
        faults->append(QStringLiteral("ticket %1: %2 purchase entries for a total of %3")
                           .arg(r[0].toLongLong()).arg(r[1].toLongLong()).arg(r[3].toLongLong()));
    if (!m_store.run(QStringLiteral("SELECT l.id FROM ledger l LEFT JOIN tickets t ON t.id = l.ticket_id"
                                    " WHERE l.ticket_id IS NOT NULL AND t.id IS NULL"),
                     {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    // Entries without a ticket, such as the operator's adjustments, are left out by the IS NOT
    // NULL test.
    for (const Row &r : rows)
        faults->append(QStringLiteral("ledger entry %1 names a ticket that does not exist").arg(r[0].toLongLong()));
    return faults->isEmpty();
}
