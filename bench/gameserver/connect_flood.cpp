// Plain TCP connects at a steady rate from many loopback source addresses (127.2.x.y), each
// closed as soon as it is set up (or given up a second after it was begun): the flood of a
// client that never starts TLS. With --hold the connections stay open until the end.
// usage: bench_connect_flood PORT PER_SECOND SOURCES SECONDS [--hold]
// prints: flood BEGUN SET_UP
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s PORT PER_SECOND SOURCES SECONDS [--hold]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double rate = std::atof(argv[2]);
    const int sources = std::max(1, std::atoi(argv[3]));
    const double seconds = std::atof(argv[4]);
    const bool hold = argc > 5 && std::strcmp(argv[5], "--hold") == 0;
    using Clock = std::chrono::steady_clock;
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, Clock::time_point> pending;
    std::vector<int> held;
    long begun = 0, setUp = 0;
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto done = [&](int fd, bool ok) {
        setUp += ok;
        if (hold && ok)
            held.push_back(fd);
        else
            ::close(fd);
    };
    const auto start = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (elapsed >= seconds)
            break;
        for (const long due = long(elapsed * rate); begun < due; ++begun) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof(on));
            sockaddr_in from = {};
            from.sin_family = AF_INET;
            const int n = int(begun % sources);
            from.sin_addr.s_addr = htonl((127u << 24) | (2u << 16) | (unsigned(n / 250) << 8) | unsigned(1 + n % 250));
            ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof(server)) == 0) {
                done(fd, true);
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
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            pending.erase(fd);
            done(fd, error == 0);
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
    printf("flood %ld %ld\n", begun, setUp);
    for (const auto &p : pending)
        ::close(p.first);
    for (const int fd : held)
        ::close(fd);
    return 0;
}
