#include "ConnectFlood.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

ConnectFlood::ConnectFlood(const Options &options) : m_options(options)
{
    m_thread = std::thread([this] { run(); });
}

ConnectFlood::~ConnectFlood()
{
    stop();
}

void ConnectFlood::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : m_held)
        ::close(fd);
    m_held.clear();
}

void ConnectFlood::run()
{
    using Clock = std::chrono::steady_clock;
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, Clock::time_point> pending;
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_options.port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int sources = m_options.sources > 0 ? m_options.sources : 1;
    auto finished = [&](int fd, bool ok) {
        if (ok)
            ++m_setUp;
        if (ok && m_options.hold)
            m_held.push_back(fd);
        else
            ::close(fd);
    };
    const auto start = Clock::now();
    while (!m_stop) {
        const auto now = Clock::now();
        const long due = long(std::chrono::duration<double>(now - start).count() * m_options.perSecond);
        for (long n = m_begun; n < due; n = ++m_begun) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof(on));
            sockaddr_in from = {};
            from.sin_family = AF_INET;
            const unsigned k = unsigned(n % sources);
            from.sin_addr.s_addr = htonl((127u << 24) | ((m_options.network & 0xffu) << 16) | ((k / 250) << 8) | (1 + k % 250));
            ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof(server)) == 0) {
                finished(fd, true);
            } else if (errno == EINPROGRESS) {
                epoll_event ev = {};
                ev.events = EPOLLOUT;
                ev.data.fd = fd;
                epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
                pending.emplace(fd, now);
            } else {
                ::close(fd);
            }
        }
        epoll_event events[256];
        const int ready = epoll_wait(ep, events, 256, 1);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            int error = 0;
            socklen_t length = sizeof(error);
            const bool ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            pending.erase(fd);
            finished(fd, ok);
        }
        for (auto it = pending.begin(); it != pending.end();) {
            if (now - it->second > std::chrono::seconds(1)) {
                ::close(it->first);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &p : pending)
        ::close(p.first);
    ::close(ep);
}
