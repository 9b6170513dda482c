#include "LoginGuard.h"

#include <algorithm>

bool LoginGuard::addressBlocked(const QString &address, qint64 nowSec) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.cend() && it->failures >= kAddressFailures && nowSec < it->start + kAddressWindowSeconds;
}

bool LoginGuard::nameLocked(const QString &name, const QString &address, qint64 nowSec) const
{
    const auto it = m_names.constFind(NameKey(address, name));
    return it != m_names.cend() && it->lockedUntil > nowSec;
}

void LoginGuard::addressFailed(const QString &address, qint64 nowSec)
{
    Window &w = m_addresses[address];
    if (nowSec >= w.start + kAddressWindowSeconds)
        w = Window{nowSec, 0};
    ++w.failures;
    prune(nowSec);
}

void LoginGuard::nameFailed(const QString &name, const QString &address, qint64 nowSec)
{
    Strikes &s = m_names[NameKey(address, name)];
    if (nowSec - s.last > kLockSeconds)
        s.failures = 0; // an old failure no longer counts toward the row
    s.last = nowSec;
    if (++s.failures >= kNameFailures) {
        s.failures = 0;
        s.lockedUntil = nowSec + kLockSeconds;
    }
    prune(nowSec);
}

void LoginGuard::nameSucceeded(const QString &name, const QString &address)
{
    m_names.remove(NameKey(address, name));
}

void LoginGuard::prune(qint64 nowSec)
{
    // What has run out is forgotten once the tables grow, so floods of new addresses and
    // names cost memory only while their windows and locks last.
    if (m_addresses.size() + m_names.size() < m_pruneAt)
        return;
    m_addresses.removeIf([nowSec](const auto &it) { return nowSec >= it.value().start + kAddressWindowSeconds; });
    m_names.removeIf([nowSec](const auto &it) {
        return it.value().lockedUntil <= nowSec && it.value().last + kLockSeconds <= nowSec;
    });
    m_pruneAt = std::max<qsizetype>(10000, 2 * (m_addresses.size() + m_names.size()));
}
