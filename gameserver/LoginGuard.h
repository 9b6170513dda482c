#pragma once
// Failed logins remembered in memory, by where they come from. An address that fails too
// often in a while is refused every login for the rest of it, whatever the name; and five
// failures in a row (each within five minutes of the one before) for one name from one
// address lock that name for that address only (the agent's own address has its lock in
// the database). So no source can lock agents
// out for others, and a name that does not exist locks just as one that does.
#include <QHash>
#include <QPair>
#include <QString>

class LoginGuard
{
public:
    static constexpr int kAddressFailures = 20; // per address in one window
    static constexpr qint64 kAddressWindowSeconds = 300;
    static constexpr int kNameFailures = 5;     // in a row, per name and address
    static constexpr qint64 kLockSeconds = 300;

    bool addressBlocked(const QString &address, qint64 nowSec) const;
    bool nameLocked(const QString &name, const QString &address, qint64 nowSec) const;

    void addressFailed(const QString &address, qint64 nowSec);
    void nameFailed(const QString &name, const QString &address, qint64 nowSec);
    void nameSucceeded(const QString &name, const QString &address);

private:
    struct Window
    {
        qint64 start = 0;
        int failures = 0;
    };
    struct Strikes
    {
        int failures = 0;
        qint64 lockedUntil = 0;
        qint64 last = 0;
    };
    using NameKey = QPair<QString, QString>; // address, name
    void prune(qint64 nowSec);

    QHash<QString, Window> m_addresses;
    QHash<NameKey, Strikes> m_names;
    qsizetype m_pruneAt = 10000;
};
