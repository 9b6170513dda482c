#pragma once
// Agents and their ledger: reading an agent, and the operator's changes (create, new
// password, balance adjustment, barring, device unbinding, game switches, commission).
// Every balance change is a ledger row written in the same transaction.
#include "Passwords.h"
#include "store/Store.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <optional>

struct Agent
{
    qint64 id = 0;
    QString name;
    qint64 openingBalance = 0;
    qint64 balance = 0;
    bool barred = false;
    QString device;                 // empty: not bound yet
    QString loginAddress;           // of the last successful login; null: none yet
    qint64 loginAt = 0;             // its time, Unix seconds; 0: none yet (or before it was kept)
    QHash<QString, int> switches;   // by GameRules::switchKey: 0 = allowed
    int commissionBp = 1000;        // commission in hundredths of a percent
    int failedLogins = 0;
    qint64 lockedUntil = 0;         // Unix seconds
    Passwords::Hash password;
};

class Accounts
{
public:
    explicit Accounts(Store &store) : m_store(store) {}

    static int minimumPasswordLength() { return 6; }

    // nullopt with *ok false on a database error, with *ok true when there is no such agent.
    // forUpdate (inside a write): the agent's row stays locked until the write ends.
    std::optional<Agent> find(const QString &name, bool *ok, bool forUpdate = false);
    // The same, kept between calls while the database has not changed (Store::generation):
    // the agent named by every call after login, read once per pass instead of per call.
    std::optional<Agent> findKnown(const QString &name, bool *ok);

    bool add(const QString &name, const QString &password, qint64 balance, QString *error);
    // The same with the hash already made.
    bool add(const QString &name, const Passwords::Hash &hash, qint64 balance, QString *error);
    bool setPassword(const QString &name, const QString &password, QString *error);
    // The same with the hash already made (it is slow: the server makes it off its request thread).
    bool setPasswordHash(const QString &name, const Passwords::Hash &hash, QString *error);
    bool setBalance(const QString &name, qint64 amount, qint64 nowSec, QString *error);
    bool setBarred(const QString &name, bool barred, QString *error);
    bool unbind(const QString &name, QString *error);
    bool setGames(const QString &name, const QHash<QString, int> &switches, QString *error);
    bool setCommission(const QString &name, int basisPoints, QString *error);
    bool show(const QString &name, QJsonObject *out, QString *error);
    // Every agent, by name.
    bool list(QList<Agent> *out, QString *error);
    // Moves the balance by delta through the ledger, an entry of kind with the operator's
    // reason: a credit (delta > 0) never past kMaxBalance, a debit (delta < 0) never below 0.
    // *before and *after: the balance around it.
    bool adjust(const QString &name, qint64 delta, const QString &kind, const QString &reason, qint64 nowSec,
                qint64 *before, qint64 *after, QString *error);
    static constexpr qint64 kMaxBalance = 999999999999999; // the 15 digits every amount is read with
    // Checks balance = opening balance + ledger for every agent, and that every ticket
    // has exactly its purchase entry. Lines describe each fault; true when there is none.
    bool check(QStringList *faults, QString *error);

    // Within a write: adds amount to the balance and writes the ledger row; *balanceAfter,
    // when given, is the balance it leaves.
    bool post(qint64 agentId, qint64 amount, const QString &kind, const QVariant &ticketId, qint64 nowSec,
              qint64 *balanceAfter = nullptr);
    // Within a write: takes amount off the balance only if the balance covers it, in one
    // statement, so two processes can never both spend the same points. *covered says
    // whether it did; the ledger row is the caller's (record()).
    bool debit(qint64 agentId, qint64 amount, bool *covered, qint64 *balanceAfter);
    bool record(qint64 agentId, qint64 amount, const QString &kind, const QVariant &ticketId, qint64 nowSec,
                const QVariant &reason = QVariant());

private:
    bool updateOne(const QString &name, const QString &sql, const QVariantList &binds, QString *error);
    Store &m_store;
    QHash<QString, Agent> m_known;
    quint64 m_knownGeneration = 0;
};
