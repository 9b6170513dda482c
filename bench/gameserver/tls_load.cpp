// A load of terminals as they call: every request on a fresh TCP and TLS connection,
// verified against the CA, one request and its whole answer, then closed. THREADS clients
// each call again as soon as they have their answer, for SECONDS. With --resume each
// client offers the session of its previous connection, as a terminal that keeps its
// ticket does.
// With --requests N each client stops after N calls (for counting instructions per call).
// usage: bench_tls_load PORT CA_FILE PATH_AND_QUERY SECONDS THREADS [--resume] [--groups LIST] [--requests N]
// prints: result REQUESTS ERRORS RESUMED P50_MS P99_MS SECONDS
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Tally
{
    long requests = 0;
    long errors = 0;
    long resumed = 0;
    std::vector<double> ms;
};

// One call; true with a whole 200 answer.
bool call(SSL_CTX *ctx, int port, const std::string &request, SSL_SESSION **session, bool resume, bool *reused)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return false;
    }
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    if (resume && *session)
        SSL_set_session(ssl, *session);
    bool ok = SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), int(request.size())) == int(request.size());
    std::string in;
    char buffer[16384];
    while (ok) {
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        in.append(buffer, size_t(n));
        const size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        const size_t at = in.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : size_t(std::atol(in.c_str() + at + 16));
        if (in.size() >= end + 4 + length)
            break;
    }
    ok = ok && in.compare(0, 12, "HTTP/1.1 200") == 0;
    *reused = SSL_session_reused(ssl) == 1;
    if (ok && resume) {
        // The ticket comes after the handshake; the last one seen is kept for the next call.
        if (SSL_SESSION *s = SSL_get1_session(ssl)) {
            if (*session)
                SSL_SESSION_free(*session);
            *session = s;
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
    return ok;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s PORT CA_FILE PATH_AND_QUERY SECONDS THREADS [--resume] [--groups LIST] [--requests N]\n",
                argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char *ca = argv[2];
    const std::string request = std::string("GET ") + argv[3] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const double seconds = std::atof(argv[4]);
    const int threads = std::max(1, std::atoi(argv[5]));
    bool resume = false;
    const char *groups = nullptr;
    long perClient = -1;
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--resume") == 0)
            resume = true;
        else if (std::strcmp(argv[i], "--requests") == 0 && i + 1 < argc)
            perClient = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--groups") == 0 && i + 1 < argc)
            groups = argv[++i];
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx, ca, nullptr) != 1 || (groups && SSL_CTX_set1_groups_list(ctx, groups) != 1)) {
        fprintf(stderr, "cannot set up TLS\n");
        return 1;
    }
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<Tally> tallies(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    const auto started = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Tally &tally = tallies[size_t(t)];
            SSL_SESSION *session = nullptr;
            while (Clock::now() < deadline && (perClient < 0 || tally.requests + tally.errors < perClient)) {
                const auto begun = Clock::now();
                bool reused = false;
                if (call(ctx, port, request, &session, resume, &reused)) {
                    ++tally.requests;
                    tally.resumed += reused;
                    tally.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
                } else {
                    ++tally.errors;
                }
            }
            if (session)
                SSL_SESSION_free(session);
        });
    }
    for (auto &w : workers)
        w.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    Tally all;
    for (const Tally &t : tallies) {
        all.requests += t.requests;
        all.errors += t.errors;
        all.resumed += t.resumed;
        all.ms.insert(all.ms.end(), t.ms.begin(), t.ms.end());
    }
    std::sort(all.ms.begin(), all.ms.end());
    auto at = [&](double q) { return all.ms.empty() ? 0.0 : all.ms[std::min(all.ms.size() - 1, size_t(q * double(all.ms.size())))]; };
    printf("result %ld %ld %ld %.2f %.2f %.2f\n", all.requests, all.errors, all.resumed, at(0.5), at(0.99), elapsed);
    SSL_CTX_free(ctx);
    return 0;
}
