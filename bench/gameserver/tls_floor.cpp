// The floor for the gameserver's handshakes: the least a TLS server can do per connection
// with the same key, groups and protocol work (TLS 1.2 or later, X25519 then P-256, one
// session ticket), and a fixed answer to whatever request comes. THREADS threads take
// connections from one listening socket, each one at a time, blocking.
// usage: bench_tls_floor CERT KEY [THREADS]; prints "listening on PORT"
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s CERT KEY [THREADS]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_num_tickets(ctx, 1);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_use_certificate_chain_file(ctx, argv[1]) != 1 || SSL_CTX_use_PrivateKey_file(ctx, argv[2], SSL_FILETYPE_PEM) != 1
        || SSL_CTX_set1_groups_list(ctx, "X25519:P-256") != 1) {
        fprintf(stderr, "cannot load %s and %s\n", argv[1], argv[2]);
        return 1;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0 || ::listen(listener, 1024) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length) != 0)
        return 1;
    printf("listening on %u\n", unsigned(ntohs(at.sin_port)));
    fflush(stdout);
    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 21\r\n"
                                 "Connection: close\r\n\r\n{\"message\":\"success\"}";
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            char buffer[16384];
            for (;;) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                SSL *ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) == 1) {
                    int got = 0;
                    for (;;) {
                        const int n = SSL_read(ssl, buffer + got, int(sizeof(buffer)) - got - 1);
                        if (n <= 0)
                            break;
                        got += n;
                        buffer[got] = 0;
                        if (std::strstr(buffer, "\r\n\r\n") || got >= int(sizeof(buffer)) - 1)
                            break;
                    }
                    SSL_write(ssl, answer, int(sizeof(answer) - 1));
                    SSL_shutdown(ssl);
                }
                SSL_free(ssl);
                ::close(fd);
                ERR_clear_error();
            }
        });
    }
    for (auto &w : workers)
        w.join();
    return 0;
}
