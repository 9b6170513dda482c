#include "SocketPoll.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPoll, "gameserver.front")

namespace {
constexpr int kBatch = 256; // events taken per wake-up; the rest on the next
}

SocketPoll::SocketPoll(QObject *parent)
    : QObject(parent), m_ep(::epoll_create1(EPOLL_CLOEXEC)), m_notifier(QSocketNotifier::Read)
{
    if (m_ep < 0) {
        qCWarning(lcPoll) << "epoll_create1 failed:" << strerror(errno);
        return;
    }
    m_notifier.setSocket(m_ep);
    connect(&m_notifier, &QSocketNotifier::activated, this, &SocketPoll::dispatch);
    m_notifier.setEnabled(true);
}

SocketPoll::~SocketPoll()
{
    m_notifier.setEnabled(false);
    if (m_ep >= 0)
        ::close(m_ep);
}

void SocketPoll::watch(int fd, Client *client, bool read, bool write)
{
    if (fd < 0 || m_ep < 0)
        return;
    if (size_t(fd) >= m_entries.size()) {
        if (!read && !write)
            return;
        m_entries.resize(std::max(size_t(fd) + 1, m_entries.size() * 2));
    }
    Entry &e = m_entries[size_t(fd)];
    const std::uint32_t events = (read ? std::uint32_t(EPOLLIN) : 0u) | (write ? std::uint32_t(EPOLLOUT) : 0u);
    if (e.events == events && (events == 0 || e.client == client))
        return;
    epoll_event ev = {};
    ev.events = events;
    ev.data.fd = fd;
    int r = 0;
    if (events == 0) {
        // Out of the set altogether: epoll reports an error or hang-up even to a socket that
        // asked for nothing, and a level-triggered report that nobody takes would come back
        // at every wake-up.
        r = ::epoll_ctl(m_ep, EPOLL_CTL_DEL, fd, nullptr);
        e = Entry();
        if (m_dispatching)
            m_gone.push_back(client);
    } else {
        r = ::epoll_ctl(m_ep, e.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
        if (r == 0) {
            e.client = client;
            e.events = events;
        }
    }
    if (r != 0 && errno != ENOENT)
        qCWarning(lcPoll) << "epoll_ctl failed:" << strerror(errno);
}

void SocketPoll::dispatch()
{
    epoll_event events[kBatch];
    const int n = ::epoll_wait(m_ep, events, kBatch, 0);
    if (n <= 0)
        return;
    m_dispatching = true;
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (size_t(fd) >= m_entries.size())
            continue;
        const Entry e = m_entries[size_t(fd)];
        // A socket forgotten (or closed and its number taken again) since the batch was
        // taken: what was reported is no longer its owner's.
        if (!e.client || std::find(m_gone.begin(), m_gone.end(), e.client) != m_gone.end())
            continue;
        const std::uint32_t got = events[i].events;
        const bool broken = got & (EPOLLERR | EPOLLHUP);
        const bool readable = (e.events & EPOLLIN) && ((got & EPOLLIN) || broken);
        const bool writable = (e.events & EPOLLOUT) && ((got & EPOLLOUT) || broken);
        if (readable || writable)
            e.client->socketReady(readable, writable);
    }
    m_dispatching = false;
    m_gone.clear();
}
