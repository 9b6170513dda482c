#pragma once
// Failed logins remembered in memory, by where they come from, and the password checks
// still waiting. An address that fails too often in a while is refused every login for the
// rest of it, whatever the name; and five failures in a row (each within five minutes of
// the one before) for one name from one address lock that name for that address only (the
// agent's own address has its count and lock in the database, and the caller passes them).
// So no source can lock agents out for others, and a name that does not exist locks just
// as one that does.
//
// An attempt counts when it arrives: it is taken for a check only while the failures
// counted so far and the checks still waiting cannot reach a limit, as if every waiting
// check failed. However many guesses arrive at once, no more are checked than the limits
// allow, and every other one is refused alike, whatever its password. A refused attempt
// counts as a failure of its address.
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

    // At the agent's own address: its lock, as the database holds it (its count is there too,
    // and each attempt is counted there as it arrives).
    struct Own
    {
        qint64 lockedUntil = 0;
    };

    // An attempt arrives: true when it is taken (checked() or dropped() follows), false when
    // it is refused.
    bool admit(const QString &name, const QString &address, qint64 nowSec, const Own *own = nullptr);
    // A taken attempt's check ended. A wrong password counts for the address, and for the
    // name there unless it was the agent's own address (whose count is the database's).
    void checked(const QString &name, const QString &address, qint64 nowSec, bool right, bool ownAddress);
    // A taken attempt that will not be checked after all (no room for it): it counts as a
    // failure of its address.
    void dropped(const QString &name, const QString &address, qint64 nowSec);
    // The attempts of an address that count now: failures and refusals in its window, and
    // the checks it has waiting.
    int attempts(const QString &address, qint64 nowSec) const;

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
        int waiting = 0;
    };
    struct Strikes
    {
        int failures = 0;
        qint64 lockedUntil = 0;
        qint64 last = 0;
        int waiting = 0;
    };
    using NameKey = QPair<QString, QString>; // address, name
    static int failuresNow(const Window &w, qint64 nowSec);
    static int failuresNow(const Strikes &s, qint64 nowSec);
    void settle(const NameKey &key, const QString &address);
    void prune(qint64 nowSec);

    QHash<QString, Window> m_addresses;
    QHash<NameKey, Strikes> m_names;
    qsizetype m_pruneAt = 10000;
};
