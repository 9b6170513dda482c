/*
 * Keeps failed password attempts in memory, per address and per pair of address and name, and
 * decides whether another check may start. admit reserves a waiting place in both tables, and an
 * admitted attempt must come back once through checked or dropped, which release it. Waiting
 * checks count toward the limits, so many sent at once cannot all get in before the first has
 * failed. Refused and dropped attempts count against the address too.
 */
#include "LoginGuard.h"

#include <algorithm>

// The window is fixed from its start; later failures do not extend it.
int LoginGuard::failuresNow(const Window &w, qint64 nowSec)
{
    return nowSec < w.start + kAddressWindowSeconds ? w.failures : 0;
}

int LoginGuard::failuresNow(const Strikes &s, qint64 nowSec)
{
    return nowSec - s.last > kLockSeconds ? 0 : s.failures; // an old failure no longer counts toward the row
}

// Checks still waiting are left out here, unlike in admit.
bool LoginGuard::addressBlocked(const QString &address, qint64 nowSec) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.cend() && failuresNow(*it, nowSec) >= kAddressFailures;
}

bool LoginGuard::nameLocked(const QString &name, const QString &address, qint64 nowSec) const
{
    const auto it = m_names.constFind(NameKey(address, name));
    return it != m_names.cend() && it->lockedUntil > nowSec;
}

int LoginGuard::attempts(const QString &address, qint64 nowSec) const
{
    const auto it = m_addresses.constFind(address);
    return it == m_addresses.cend() ? 0 : failuresNow(*it, nowSec) + it->waiting;
}

bool LoginGuard::admit(const QString &name, const QString &address, qint64 nowSec, const Own *own)
{
    const NameKey key(address, name);
    const auto s = m_names.constFind(key);
    const bool known = s != m_names.cend();
    const int waiting = known ? s->waiting : 0;
    bool refused = attempts(address, nowSec) >= kAddressFailures;
    // When own is given, its lock decides in place of the strikes kept here; the address limit
    // holds either way.
    if (own)
        refused = refused || own->lockedUntil > nowSec;
    else if (known)
        refused = refused || s->lockedUntil > nowSec || failuresNow(*s, nowSec) + waiting >= kNameFailures;
    if (refused) {
        // No place was reserved, so neither checked nor dropped may follow a refusal: they would
        // release another attempt's place.
        addressFailed(address, nowSec);
        return false;
    }
    ++m_addresses[address].waiting;
    ++m_names[key].waiting;
    return true;
}

void LoginGuard::checked(const QString &name, const QString &address, qint64 nowSec, bool right, bool ownAddress)
{
    const NameKey key(address, name);
    // The place is released as the failure is added, so an attempt counts once: 3 failures and 1
    // waiting become 4 and 0.
    if (const auto w = m_addresses.find(address); w != m_addresses.end() && w->waiting > 0)
        --w->waiting;
    if (const auto s = m_names.find(key); s != m_names.end() && s->waiting > 0)
        --s->waiting;
    if (right) {
        // Only the strikes of this pair are cleared; the address keeps its failures.
        nameSucceeded(name, address);
        return;
    }
    addressFailed(address, nowSec);
    if (!ownAddress)
        nameFailed(name, address, nowSec);
}

void LoginGuard::dropped(const QString &name, const QString &address, qint64 nowSec)
{
    if (const auto w = m_addresses.find(address); w != m_addresses.end() && w->waiting > 0)
        --w->waiting;
    if (const auto s = m_names.find(NameKey(address, name)); s != m_names.end() && s->waiting > 0)
        --s->waiting;
    addressFailed(address, nowSec);
}

void LoginGuard::addressFailed(const QString &address, qint64 nowSec)
{
    Window &w = m_addresses[address];
    // The waiting count crosses into the new window, as those checks have yet to return.
    if (nowSec >= w.start + kAddressWindowSeconds)
        w = Window{nowSec, 0, w.waiting};
    ++w.failures;
    prune(nowSec);
}

void LoginGuard::nameFailed(const QString &name, const QString &address, qint64 nowSec)
{
    Strikes &s = m_names[NameKey(address, name)];
    s.failures = failuresNow(s, nowSec);
    s.last = nowSec;
    if (++s.failures >= kNameFailures) {
        // The row starts again at zero, so after the lock ends it takes another kNameFailures to
        // lock anew.
        s.failures = 0;
        s.lockedUntil = nowSec + kLockSeconds;
    }
    prune(nowSec);
}

void LoginGuard::nameSucceeded(const QString &name, const QString &address)
{
    const auto it = m_names.find(NameKey(address, name));
    if (it == m_names.end())
        return;
    if (it->waiting > 0)
        *it = Strikes{0, 0, 0, it->waiting}; // the checks still waiting keep their count
    else
        m_names.erase(it);
}

void LoginGuard::prune(qint64 nowSec)
{
    // What has run out is forgotten once the tables grow, so floods of new addresses and
    // names cost memory only while their windows and locks last and their checks wait.
    if (m_addresses.size() + m_names.size() < m_pruneAt)
        return;
    m_addresses.removeIf([nowSec](const auto &it) {
        return it.value().waiting == 0 && nowSec >= it.value().start + kAddressWindowSeconds;
    });
    m_names.removeIf([nowSec](const auto &it) {
        return it.value().waiting == 0 && it.value().lockedUntil <= nowSec && it.value().last + kLockSeconds <= nowSec;
    });
    // The next sweep waits until the tables have doubled: 8000 entries left give 16000, while 3000
    // give the floor of 10000.
    m_pruneAt = std::max<qsizetype>(10000, 2 * (m_addresses.size() + m_names.size()));
}
