// Simulated terminals for the fleet benchmark, and the minimal TLS server that is its floor.
//
//   fleet_load terminals --port P --ca CA --trace FILE --steps "N1 N2 ..." [options]
//     Every simulated terminal replays one screen's recorded requests (bench_requests trace)
//     on the server's draw schedule, as the terminal does: each request on a fresh TLS
//     connection with the terminal's groups and suites, resuming the last session its server
//     gave it, "Connection: close", the whole answer read. Screens are shared out in turn; each
//     terminal also sells a ticket every --sale-every seconds and opens its history every
//     --history-every seconds. The steps run one draw interval each, from a draw moment; the
//     terminals a step adds first make one request of their own in the quiet part of the step
//     before, so each step measures terminals that have been running. The run stops after the
//     first step with p99 over --p99-ms or any error. One line per step.
//     Options: --host (127.0.0.1) --threads (4) --interval (120) --agents (1000)
//     --agent-prefix (agent) --sale-every (120) --history-every (600) --resume on|off (on)
//     --server-pids "PID ..." (for the server's CPU per request) --p99-ms (100)
//     --password P: first logs every agent in, each from an address of its own on
//     127.0.0.0/8 (127.1.x.y), which its terminals then call from, as terminals at different
//     counters do (the server binds an agent to its login's address)
//   fleet_load flood --port P --ca CA [--connections C] [--seconds S] [--threads T] [--resume on|off]
//     As many fresh connections, one request each, as C slots in a loop can make: the rate a
//     server takes handshakes at, with its CPU per request (--server-pids).
//   fleet_load buy --port P --ca CA --password P [--agents N] [--connections C] [--seconds S]
//     Durable purchases as fast as the server takes them, each agent from its own address
//     (logged in from it first), over kept-alive connections: one "result" line.
//   fleet_load serve --cert PEM --key PEM [--threads T]
//     A minimal TLS server: OpenSSL straight, one event loop per thread, the gameserver's
//     TLS choices (X25519 then P-256, TLS 1.2 ECDHE with AEAD, session tickets), answers every
//     request with one small JSON body and closes. Prints "listening PORT".
//
// Latency is from the moment a request was due to its last byte: a generator that falls
// behind shows as latency, never as a lighter load. Its own lag and CPU are printed beside.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <queue>
#include <random>
#include <set>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double nowSec()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double cpuSecondsSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of a process, in seconds.
double cpuSecondsOf(const std::string &pid)
{
    std::ifstream f("/proc/" + pid + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The whole host's CPU, sampled every tenth of a second while a run lasts: whether its
// cores were all busy at a step's draw moment, the generator's and the servers' together.
class HostCpu
{
public:
    HostCpu()
        : m_thread([this] {
              double lastBusy = 0, lastAll = 0;
              read(&lastBusy, &lastAll);
              while (!m_stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  double busy = 0, all = 0;
                  read(&busy, &all);
                  std::lock_guard<std::mutex> lock(m_mutex);
                  m_samples.push_back({nowSec(), all > lastAll ? (busy - lastBusy) / (all - lastAll) : 0});
                  lastBusy = busy;
                  lastAll = all;
              }
          })
    {
    }
    ~HostCpu()
    {
        m_stop = true;
        m_thread.join();
    }
    // From start to end: the busiest second's share of all cores, and how many tenths of a
    // second had them 95 % busy or more.
    std::string between(double start, double end)
    {
        std::vector<double> v;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto &[at, share] : m_samples) {
                if (at >= start && at <= end)
                    v.push_back(share);
            }
        }
        double busiest = 0;
        int full = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            full += v[i] >= 0.95;
            if (i + 10 <= v.size()) {
                double sum = 0;
                for (size_t j = i; j < i + 10; ++j)
                    sum += v[j];
                busiest = std::max(busiest, sum / 10);
            }
        }
        char buf[120];
        snprintf(buf, sizeof buf, "host CPU: busiest second %.0f %%, %d tenths of a second at 95 %% or more", busiest * 100, full);
        return buf;
    }

private:
    static void read(double *busy, double *all)
    {
        std::ifstream f("/proc/stat");
        std::string cpu;
        f >> cpu;
        double v[8] = {};
        for (double &x : v)
            f >> x;
        *all = 0;
        for (double x : v)
            *all += x;
        *busy = *all - v[3] - v[4]; // less idle and waiting for I/O
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::pair<double, double>> m_samples;
    std::thread m_thread;
};

double cpuSecondsOf(const std::vector<std::string> &pids)
{
    double s = 0;
    for (const std::string &p : pids)
        s += cpuSecondsOf(p);
    return s;
}

struct Args
{
    std::map<std::string, std::string> v;
    std::string get(const std::string &k, const std::string &d = "") const
    {
        auto it = v.find(k);
        return it == v.end() ? d : it->second;
    }
    double num(const std::string &k, double d) const
    {
        auto it = v.find(k);
        return it == v.end() ? d : std::atof(it->second.c_str());
    }
};

std::vector<std::string> words(const std::string &s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// The terminal's TLS choices: TLS 1.2 or later, X25519 then P-256, on TLS 1.2 ECDHE with
// AES-GCM or ChaCha20-Poly1305 only, the peer verified against the CA file.
SSL_CTX *clientContext(const std::string &caFile, bool resume)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256");
    SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20");
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        fprintf(stderr, "cannot read the CA file %s\n", caFile.c_str());
        exit(1);
    }
    // Sessions are kept by the terminal itself (one per terminal), not in a shared cache.
    SSL_CTX_set_session_cache_mode(ctx, resume ? SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE : SSL_SESS_CACHE_OFF);
    return ctx;
}

// --- The trace -------------------------------------------------------------------------

struct TraceLine
{
    int cycle = 0;
    double offset = 0;
    std::string target;
};

struct ScreenTrace
{
    std::string name;
    int draws = 1;
    std::vector<std::vector<TraceLine>> idle; // per cycle, by offset
    std::vector<TraceLine> sale, history;
};

std::vector<ScreenTrace> readTrace(const std::string &file)
{
    std::ifstream in(file);
    if (!in) {
        fprintf(stderr, "cannot read the trace %s\n", file.c_str());
        exit(1);
    }
    std::map<std::string, ScreenTrace> screens;
    std::vector<std::string> order;
    std::string line;
    std::vector<std::pair<std::string, TraceLine>> idle;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind, screen;
        ls >> kind >> screen;
        if (kind.empty())
            continue;
        if (!screens.count(screen)) {
            screens[screen].name = screen;
            order.push_back(screen);
        }
        ScreenTrace &s = screens[screen];
        if (kind == "draws") {
            ls >> s.draws;
            continue;
        }
        TraceLine t;
        ls >> t.cycle >> t.offset >> t.target;
        if (kind == "idle")
            idle.push_back({screen, t});
        else if (kind == "sale")
            s.sale.push_back(t);
        else if (kind == "history")
            s.history.push_back(t);
    }
    std::vector<ScreenTrace> out;
    for (const std::string &name : order) {
        ScreenTrace s = screens[name];
        s.idle.assign(std::max(1, s.draws), {});
        for (const auto &[screen, t] : idle) {
            if (screen == name)
                s.idle[t.cycle % s.idle.size()].push_back(t);
        }
        for (auto &c : s.idle)
            std::sort(c.begin(), c.end(), [](const TraceLine &a, const TraceLine &b) { return a.offset < b.offset; });
        out.push_back(s);
    }
    return out;
}

std::string fillTarget(const std::string &tmpl, const std::string &agent, long long lastDraw, int interval)
{
    std::string out;
    out.reserve(tmpl.size() + 16);
    for (size_t i = 0; i < tmpl.size();) {
        if (tmpl.compare(i, 7, "{agent}") == 0) {
            out += agent;
            i += 7;
        } else if (tmpl.compare(i, 6, "{draw+") == 0) {
            const size_t end = tmpl.find('}', i);
            const long long n = std::atoll(tmpl.substr(i + 6, end - i - 6).c_str());
            out += std::to_string(lastDraw + n * interval);
            i = end + 1;
        } else {
            out += tmpl[i++];
        }
    }
    return out;
}

// --- One request on a fresh connection ----------------------------------------------------

struct Outcome
{
    double due = 0;      // when the request was due
    double started = 0;  // when its connection was opened
    // Where its time went: the TCP connect done, the TLS handshake done (0 on a kept-alive
    // connection), the request written, the answer's first byte.
    double connected = 0, handshook = 0, sent = 0, firstByte = 0;
    double done = 0;
    bool ok = false;     // a whole answer with status 200
    bool success = false; // and "message":"success"
    bool resumed = false;
    bool kept = false;   // on a kept-alive connection: no handshake at all
    // A read that went on a fresh connection although its terminal had left one idle before:
    // how long ago the newest of those was left (seconds), else 0.
    double sinceParked = 0;
    bool counted = true; // false for the warm-up requests
    int step = 0;
    std::string method;  // the request's method, for the breakdown
    const char *failure = nullptr; // where a failed one failed
    int error = 0;                 // and the system's error there, if it gave one
};

enum class Phase { Connecting, Handshake, Writing, Reading, Idle };

struct Terminal;

struct Conn
{
    int fd = -1;
    SSL *ssl = nullptr;
    Phase phase = Phase::Connecting;
    std::string request;
    size_t written = 0;
    std::string answer;
    Outcome out;
    Terminal *terminal = nullptr;
    bool watched = false; // in the event loop's set
    bool read = false;    // a call that changes nothing: may use and leave a kept-alive connection
    bool reused = false;  // on a connection an earlier read left open
    bool timedOut = false;
    double idleSince = 0;
};

struct Terminal
{
    int index = 0;
    std::string agent;
    const ScreenTrace *screen = nullptr;
    double jitter = 0;   // its draw moment after the server's, 0 to 1 s
    SSL_SESSION *session = nullptr;
    int fromStep = 0;    // the first step it runs in
    sockaddr_in source{}; // its own address, when terminals have one each (sin_port 0)
    std::vector<Conn *> idle; // connections its reads left open, newest last
    double lastParked = 0;    // when a read last left a connection open
};

// The terminal's rule: these change nothing and may go over a kept-alive connection.
bool changesNothing(const std::string &method)
{
    static const std::set<std::string> reads = {"gameid", "getresult", "getallresult", "getbalance",
                                                "lastwon", "getusertickets", "getreport", "version"};
    return reads.count(method) > 0;
}

// A whole answer that leaves its connection open for the next: HTTP/1.1, no
// "Connection: close", nothing after the body.
bool keepsConnection(const std::string &a)
{
    if (a.compare(0, 8, "HTTP/1.1") != 0)
        return false;
    const size_t end = a.find("\r\n\r\n");
    for (size_t p = a.find("\r\n"); p < end; p = a.find("\r\n", p + 2)) {
        if (strncasecmp(a.c_str() + p + 2, "Connection:", 11) == 0 && a.find("close", p) < a.find("\r\n", p + 2))
            return false;
    }
    return true;
}

// True when the answer read so far is complete (headers and Content-Length body); *extra:
// bytes came after it.
bool answerComplete(const std::string &a, bool *extra = nullptr)
{
    const size_t end = a.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    size_t cl = std::string::npos;
    for (size_t p = a.find("\r\n"); p < end; p = a.find("\r\n", p + 2)) {
        if (strncasecmp(a.c_str() + p + 2, "Content-Length:", 15) == 0) {
            cl = std::strtoul(a.c_str() + p + 17, nullptr, 10);
            break;
        }
    }
    if (extra)
        *extra = cl != std::string::npos && a.size() > end + 4 + cl;
    return cl != std::string::npos && a.size() >= end + 4 + cl;
}

sockaddr_in address(const std::string &host, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    return sa;
}

int g_terminalIndex = -1; // SSL ex-data slot for the terminal of a connection

int keepSession(SSL *ssl, SSL_SESSION *session)
{
    auto *t = static_cast<Terminal *>(SSL_get_ex_data(ssl, g_terminalIndex));
    if (!t)
        return 0;
    if (t->session)
        SSL_SESSION_free(t->session);
    t->session = session; // the reference OpenSSL handed over
    return 1;
}

// One event loop of connections: start() opens a connection for a due request; run()
// drives every open one until it ends, and hands each outcome to the sink.
class Loop
{
public:
    Loop(SSL_CTX *ctx, const sockaddr_in &to, const std::string &host) : m_ctx(ctx), m_to(to), m_host(host)
    {
        m_ep = epoll_create1(0);
    }
    ~Loop() { close(m_ep); }

    static constexpr double kIdleSeconds = 20; // as the terminal keeps them
    static constexpr size_t kIdlePerTerminal = 4;

    // read: a call that changes nothing, which takes the terminal's newest kept-alive
    // connection when it has one, as the terminal does.
    void start(Terminal *t, const std::string &request, const Outcome &o, bool read = false)
    {
        const double now = nowSec();
        while (read && t && !t->idle.empty()) {
            Conn *c = t->idle.back();
            t->idle.pop_back();
            if (now - c->idleSince > kIdleSeconds) {
                finish(c, false, false);
                continue;
            }
            c->phase = Phase::Writing;
            c->request = request;
            c->written = 0;
            c->answer.clear();
            c->out = o;
            c->out.started = now;
            c->out.resumed = true; // no handshake at all
            c->out.kept = true;
            c->reused = true;
            m_active.insert(c);
            watch(c, EPOLLOUT | EPOLLIN);
            return;
        }
        Outcome fresh = o;
        if (read && t && t->lastParked > 0)
            fresh.sinceParked = now - t->lastParked;
        startFresh(t, request, fresh, read);
    }

    void startFresh(Terminal *t, const std::string &request, const Outcome &o, bool read = true)
    {
        auto *c = new Conn;
        c->terminal = t;
        c->request = request;
        c->read = read;
        c->out = o;
        c->out.started = nowSec();
        m_conns.insert(c);
        m_active.insert(c);
        c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c->fd < 0) {
            c->out.error = errno;
            c->out.failure = "socket";
            finish(c, false);
            return;
        }
        int one = 1;
        setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (t && t->source.sin_family == AF_INET
            && bind(c->fd, reinterpret_cast<const sockaddr *>(&t->source), sizeof t->source) != 0) {
            c->out.error = errno;
            c->out.failure = "bind";
            finish(c, false);
            return;
        }
        const int r = connect(c->fd, reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to);
        if (r != 0 && errno != EINPROGRESS) {
            c->out.error = errno;
            finish(c, false);
            return;
        }
        c->ssl = SSL_new(m_ctx);
        SSL_set_fd(c->ssl, c->fd);
        SSL_set_connect_state(c->ssl);
        X509_VERIFY_PARAM *param = SSL_get0_param(c->ssl);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, m_host.c_str()) != 1)
            SSL_set1_host(c->ssl, m_host.c_str());
        if (t) {
            SSL_set_ex_data(c->ssl, g_terminalIndex, t);
            if (t->session)
                SSL_set_session(c->ssl, t->session);
        }
        epoll_event ev{};
        ev.events = EPOLLOUT | EPOLLIN;
        ev.data.ptr = c;
        epoll_ctl(m_ep, EPOLL_CTL_ADD, c->fd, &ev);
        c->watched = true;
    }

    // Drives the open connections for up to timeoutMs.
    void poll(int timeoutMs)
    {
        epoll_event evs[256];
        const int n = epoll_wait(m_ep, evs, 256, timeoutMs);
        for (int i = 0; i < n; ++i)
            step(static_cast<Conn *>(evs[i].data.ptr), evs[i].events);
        // A request without its answer after 15 s has failed.
        const double now = nowSec();
        if (now - m_lastSweep > 1) {
            m_lastSweep = now;
            for (auto it = m_conns.begin(); it != m_conns.end();) {
                Conn *c = *it;
                ++it;
                if (c->phase == Phase::Idle ? now - c->idleSince > kIdleSeconds : now - c->out.started > 15) {
                    c->timedOut = true;
                    finish(c, false);
                }
            }
        }
    }

    int open() const { return int(m_active.size()); } // connections with a request on them
    std::vector<Outcome> outcomes;

private:
    void step(Conn *c, uint32_t events)
    {
        if (c->phase == Phase::Idle) {
            // The server closed it, or sent something unasked: it is no use any more.
            finish(c, false);
            return;
        }
        if (c->phase == Phase::Connecting) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0 || (events & (EPOLLERR | EPOLLHUP)) == (EPOLLERR | EPOLLHUP)) {
                c->out.error = err;
                finish(c, false);
                return;
            }
            c->phase = Phase::Handshake;
            c->out.connected = nowSec();
        }
        if (c->phase == Phase::Handshake) {
            const int r = SSL_connect(c->ssl);
            if (r != 1) {
                const int e = SSL_get_error(c->ssl, r);
                if (e == SSL_ERROR_WANT_READ) {
                    watch(c, EPOLLIN);
                    return;
                }
                if (e == SSL_ERROR_WANT_WRITE) {
                    watch(c, EPOLLOUT);
                    return;
                }
                finish(c, false);
                return;
            }
            c->out.resumed = SSL_session_reused(c->ssl);
            c->out.handshook = nowSec();
            c->phase = Phase::Writing;
        }
        if (c->phase == Phase::Writing) {
            const int r = SSL_write(c->ssl, c->request.data() + c->written, int(c->request.size() - c->written));
            if (r <= 0) {
                const int e = SSL_get_error(c->ssl, r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                    watch(c, e == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
                    return;
                }
                finish(c, false);
                return;
            }
            c->written += size_t(r);
            if (c->written < c->request.size()) {
                watch(c, EPOLLOUT);
                return;
            }
            c->phase = Phase::Reading;
            c->out.sent = nowSec();
            watch(c, EPOLLIN);
        }
        if (c->phase == Phase::Reading) {
            char buf[16384];
            for (;;) {
                const int r = SSL_read(c->ssl, buf, sizeof buf);
                if (r > 0) {
                    if (c->answer.empty())
                        c->out.firstByte = nowSec();
                    c->answer.append(buf, size_t(r));
                    bool extra = false;
                    if (answerComplete(c->answer, &extra)) {
                        const bool ok = c->answer.compare(0, 12, "HTTP/1.1 200") == 0;
                        c->out.success = ok && c->answer.find("\"message\":\"success\"") != std::string::npos;
                        if (c->read && !extra && keepsConnection(c->answer) && c->terminal
                            && c->terminal->idle.size() < kIdlePerTerminal) {
                            park(c, ok);
                            return;
                        }
                        finish(c, ok);
                        return;
                    }
                    continue;
                }
                const int e = SSL_get_error(c->ssl, r);
                if (e == SSL_ERROR_WANT_READ)
                    return;
                if (e == SSL_ERROR_WANT_WRITE) {
                    watch(c, EPOLLOUT);
                    return;
                }
                finish(c, false);
                return;
            }
        }
    }

    void watch(Conn *c, uint32_t what)
    {
        epoll_event ev{};
        ev.events = what;
        ev.data.ptr = c;
        epoll_ctl(m_ep, EPOLL_CTL_MOD, c->fd, &ev);
    }

    // The answer is in and the connection stays open for the terminal's next read.
    void park(Conn *c, bool ok)
    {
        c->out.done = nowSec();
        c->out.ok = ok;
        outcomes.push_back(c->out);
        m_active.erase(c);
        c->phase = Phase::Idle;
        c->idleSince = c->out.done;
        c->reused = false;
        c->terminal->idle.push_back(c);
        c->terminal->lastParked = c->idleSince;
        watch(c, EPOLLIN);
    }

    void finish(Conn *c, bool ok, bool record = true)
    {
        if (c->phase == Phase::Idle) {
            // Its outcome went out when it was parked; its session is sound.
            auto &idle = c->terminal->idle;
            idle.erase(std::remove(idle.begin(), idle.end(), c), idle.end());
            drop(c, true);
            return;
        } else if (!ok && c->reused && c->answer.empty()) {
            // The kept-alive connection closed before any byte of the answer: the read goes
            // once more on a fresh connection, as the terminal sends it.
            const Outcome o = c->out;
            const std::string request = c->request;
            Terminal *t = c->terminal;
            c->reused = false;
            drop(c);
            Outcome again = o;
            again.resumed = false;
            again.kept = false;
            startFresh(t, request, again, true);
            return;
        }
        c->out.done = nowSec();
        c->out.ok = ok;
        if (!ok) {
            static const char *const where[] = {"connect", "handshake", "write", "answer", "idle"};
            if (!c->out.failure)
                c->out.failure = c->timedOut ? "time-out" : answerComplete(c->answer) ? "status" : where[int(c->phase)];
        }
        if (record)
            outcomes.push_back(c->out);
        drop(c, ok);
    }

    void drop(Conn *c, bool ok = false)
    {
        if (c->watched)
            epoll_ctl(m_ep, EPOLL_CTL_DEL, c->fd, nullptr);
        m_conns.erase(c);
        m_active.erase(c);
        // As the terminal does: the answer is whole, the connection is dropped. Marked shut
        // down first (nothing is sent), or OpenSSL would count the session as broken and never
        // offer it again.
        if (c->ssl) {
            if (ok)
                SSL_set_shutdown(c->ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
            SSL_free(c->ssl);
        }
        if (c->fd >= 0)
            close(c->fd);
        delete c;
    }

    SSL_CTX *m_ctx;
    sockaddr_in m_to;
    std::string m_host;
    int m_ep;
    double m_lastSweep = 0;
    std::set<Conn *> m_conns;  // every connection, idle ones too
    std::set<Conn *> m_active; // those with a request on them
};

// As the terminal writes it: a read leaves the connection open, every other call closes it.
std::string requestFor(const std::string &target, const std::string &host, int port, bool keepAlive = false)
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port)
        + (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}


// Logs every terminal's agent in, from the terminal's own address; false (said on stderr)
// when any could not.
bool logIn(SSL_CTX *ctx, const sockaddr_in &to, const std::string &host, int port,
           const std::vector<std::unique_ptr<Terminal>> &terminals, const std::string &password)
{
    Loop loop(ctx, to, host);
    size_t next = 0;
    while (next < terminals.size() || loop.open() > 0) {
        while (next < terminals.size() && loop.open() < 64) {
            Terminal *t = terminals[next].get();
            loop.start(t, requestFor("/cp/api/login.php?method=login&uname=" + t->agent + "&pass=" + password
                                         + "&deviceid=fleet-" + std::to_string(t->index) + "&devicetype=Desktop",
                                     host, port),
                       Outcome());
            ++next;
        }
        loop.poll(20);
    }
    size_t good = 0;
    for (const Outcome &o : loop.outcomes)
        good += o.success;
    if (good != terminals.size()) {
        fprintf(stderr, "%zu of %zu agents could not log in\n", terminals.size() - good, terminals.size());
        return false;
    }
    return true;
}

// Each agent's own address on 127.0.0.0/8 (127.1.x.y), as terminals at different counters have.
sockaddr_in agentSource(int agent)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (uint32_t(agent / 250) << 8) | uint32_t(agent % 250 + 1));
    return sa;
}

// One terminal per agent, each at a counter of its own: the agent's own address.
std::vector<std::unique_ptr<Terminal>> countersOf(const std::string &prefix, int agents)
{
    std::vector<std::unique_ptr<Terminal>> out;
    for (int i = 0; i < agents; ++i) {
        auto t = std::make_unique<Terminal>();
        t->index = i;
        t->agent = prefix + std::to_string(i);
        t->source = agentSource(i);
        out.push_back(std::move(t));
    }
    return out;
}

// --- Figures -------------------------------------------------------------------------------

struct Figures
{
    size_t requests = 0, errors = 0, refused = 0, resumed = 0;
    size_t full = 0, resumedFresh = 0, kept = 0; // how each request's connection began
    size_t gapUnder20 = 0, gap20to30 = 0, gap30to40 = 0, gapLater = 0; // fresh reads, by sinceParked
    double p50 = 0, p99 = 0, max = 0, lagP99 = 0;
    std::string stages;  // p99 of each part of a request's time
    std::string slowest; // the methods with the highest p99
    std::string failures; // failed requests by where they failed
};

std::string methodOf(const std::string &target)
{
    const size_t m = target.find("method=");
    if (m == std::string::npos)
        return "?";
    return target.substr(m + 7, target.find('&', m) == std::string::npos ? std::string::npos : target.find('&', m) - m - 7);
}

Figures figuresOf(const std::vector<Outcome> &all, int step)
{
    Figures f;
    std::vector<double> lat, lag;
    for (const Outcome &o : all) {
        if (!o.counted || o.step != step)
            continue;
        ++f.requests;
        if (!o.ok)
            ++f.errors;
        else if (!o.success)
            ++f.refused;
        if (o.resumed)
            ++f.resumed;
        if (o.ok || o.handshook > 0 || o.kept)
            ++(o.kept ? f.kept : o.resumed ? f.resumedFresh : f.full);
        if (o.sinceParked > 0)
            ++(o.sinceParked < 20 ? f.gapUnder20 : o.sinceParked < 30 ? f.gap20to30 : o.sinceParked < 40 ? f.gap30to40 : f.gapLater);
        lat.push_back((o.done - o.due) * 1000);
        lag.push_back((o.started - o.due) * 1000);
    }
    auto pct = [](std::vector<double> &v, double p) {
        if (v.empty())
            return 0.0;
        const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0));
        std::nth_element(v.begin(), v.begin() + long(i), v.end());
        return v[i];
    };
    f.p50 = pct(lat, 0.5);
    f.p99 = pct(lat, 0.99);
    f.max = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
    f.lagP99 = pct(lag, 0.99);
    // Each part's own p99, over the requests that went through it: the wait to be opened
    // (the generator's lag), the TCP connect, the TLS handshake (the listen queue, the
    // accepting and the server's handshake threads), writing the request, the wait for the
    // answer's first byte (reading it, the answering thread, the store), the rest of it.
    {
        std::vector<double> connect, handshake, write, answer, rest;
        for (const Outcome &o : all) {
            if (!o.counted || o.step != step || !o.ok)
                continue;
            if (o.handshook > 0) {
                connect.push_back((o.connected - o.started) * 1000);
                handshake.push_back((o.handshook - o.connected) * 1000);
                write.push_back((o.sent - o.handshook) * 1000);
            }
            answer.push_back((o.firstByte - o.sent) * 1000);
            rest.push_back((o.done - o.firstByte) * 1000);
        }
        char buf[200];
        snprintf(buf, sizeof buf, "lag %.1f, connect %.1f, handshake %.1f, write %.1f, first byte %.1f, rest %.1f ms",
                 f.lagP99, pct(connect, 0.99), pct(handshake, 0.99), pct(write, 0.99), pct(answer, 0.99), pct(rest, 0.99));
        f.stages = buf;
    }
    std::map<std::string, int> failed;
    for (const Outcome &o : all) {
        if (o.counted && o.step == step && !o.ok)
            ++failed[std::string(o.failure ? o.failure : "?") + (o.error ? std::string(" (") + strerrorname_np(o.error) + ")" : "")];
    }
    for (const auto &[where, n] : failed)
        f.failures += (f.failures.empty() ? "" : ", ") + where + " " + std::to_string(n);
    std::map<std::string, std::vector<double>> byMethod;
    for (const Outcome &o : all) {
        if (o.counted && o.step == step)
            byMethod[o.method].push_back((o.done - o.due) * 1000);
    }
    std::vector<std::pair<double, std::string>> worst;
    for (auto &[m, v] : byMethod) {
        const size_t n = v.size();
        worst.push_back({pct(v, 0.99), m + " " + std::to_string(n)});
    }
    std::sort(worst.rbegin(), worst.rend());
    for (size_t i = 0; i < worst.size() && i < 3; ++i) {
        char buf[96];
        snprintf(buf, sizeof buf, "%s%s (%s) p99 %.0f ms", i ? ", " : "", worst[i].second.substr(0, worst[i].second.find(' ')).c_str(),
                 worst[i].second.substr(worst[i].second.find(' ') + 1).c_str(), worst[i].first);
        f.slowest += buf;
    }
    return f;
}

// --- terminals -----------------------------------------------------------------------------

struct Due
{
    double at;
    Terminal *t;
    std::string target;
    bool counted;
    bool operator>(const Due &o) const { return at > o.at; }
};

// The requests a terminal sends in one draw interval from draw (its idle cycle, and its
// sale and history when they fall in it), and one warm-up request when it starts.
void schedule(Terminal &t, long long draw, int interval, double saleEvery, double historyEvery, std::vector<Due> &out)
{
    const ScreenTrace &s = *t.screen;
    const long long k = draw / interval;
    for (const TraceLine &l : s.idle[size_t(k % long(s.idle.size()))])
        out.push_back({double(draw) + t.jitter + l.offset, &t, fillTarget(l.target, t.agent, draw, interval), true});
    // Sales and history views at a fixed place in each terminal's period, spread over the
    // fleet by its index, and never in the last 12 s before a draw (the board is closed).
    auto place = [&](double every, long long salt) {
        const double phase = std::fmod(double((t.index * 7919LL + salt) % 100000) / 100000.0 * every, every);
        std::vector<double> at;
        for (double a = std::floor((double(draw) - phase) / every) * every + phase; a < double(draw + interval); a += every) {
            if (a >= double(draw) && a - double(draw) < interval - 12 - 5)
                at.push_back(a);
        }
        return at;
    };
    for (double a : place(saleEvery, 17)) {
        for (const TraceLine &l : s.sale)
            out.push_back({a + l.offset, &t, fillTarget(l.target, t.agent, draw, interval), true});
    }
    for (double a : place(historyEvery, 91)) {
        for (const TraceLine &l : s.history)
            out.push_back({a + l.offset, &t, fillTarget(l.target, t.agent, draw, interval), true});
    }
}

int runTerminals(const Args &a)
{
    const std::string host = a.get("host", "127.0.0.1");
    const int port = int(a.num("port", 0));
    const int threads = std::max(1, int(a.num("threads", 4)));
    const int interval = int(a.num("interval", 120));
    const int agents = std::max(1, int(a.num("agents", 1000)));
    const std::string prefix = a.get("agent-prefix", "agent");
    const double saleEvery = a.num("sale-every", 120);
    const double historyEvery = a.num("history-every", 600);
    const double p99Goal = a.num("p99-ms", 100);
    const bool resume = a.get("resume", "on") == "on";
    const std::vector<std::string> pids = words(a.get("server-pids"));
    std::vector<int> steps;
    for (const std::string &w : words(a.get("steps", "1000 2000 5000")))
        steps.push_back(std::atoi(w.c_str()));
    const std::vector<ScreenTrace> screens = readTrace(a.get("trace"));
    if (screens.empty() || steps.empty() || !port) {
        fprintf(stderr, "usage: fleet_load terminals --port P --ca CA --trace FILE --steps \"N ...\"\n");
        return 2;
    }
    SSL_CTX *ctx = clientContext(a.get("ca"), resume);
    if (resume)
        SSL_CTX_sess_set_new_cb(ctx, keepSession);
    g_terminalIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    const sockaddr_in to = address(host, port);

    std::vector<std::unique_ptr<Terminal>> fleet(static_cast<size_t>(steps.back()));
    std::mt19937 rng(24);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::string password = a.get("password");
    auto sourceOf = [&](int agent) { return password.empty() ? sockaddr_in{} : agentSource(agent); };
    // "only": log the agents in and stop; "off": they are logged in already (by one of
    // several generators sharing a fleet, so that no agent logs in from two at once).
    const std::string login = a.get("login", "on");
    if (!password.empty() && login != "off") {
        // Every agent logs in once, from its own address; the terminals of an agent share it.
        const std::vector<std::unique_ptr<Terminal>> counters = countersOf(prefix, agents);
        if (!logIn(ctx, to, host, port, counters, password))
            return 1;
        for (auto &t : counters) {
            if (t->session)
                SSL_SESSION_free(t->session);
        }
        if (login == "only")
            return 0;
    }
    for (size_t i = 0; i < fleet.size(); ++i) {
        auto t = std::make_unique<Terminal>();
        t->index = int(i);
        t->agent = prefix + std::to_string(i % size_t(agents));
        t->source = sourceOf(int(i % size_t(agents)));
        t->screen = &screens[i % screens.size()];
        t->jitter = unit(rng);
        for (size_t s = 0; s < steps.size(); ++s) {
            if (int(i) < steps[s]) {
                t->fromStep = int(s);
                break;
            }
        }
        fleet[i] = std::move(t);
    }

    // The first step starts at a draw moment at least 20 s away, so its terminals can start.
    long long draw = (long long)(std::ceil(nowSec() / interval)) * interval;
    if (draw - nowSec() < 20)
        draw += interval;
    // Several generators sharing one fleet start at the draw they were given.
    if (a.num("first-draw", 0) > 0)
        draw = (long long)a.num("first-draw", 0);

    // One event loop per thread for the whole run, so that connections left open by reads
    // live on from one step into the next, as on a terminal. Each thread schedules its own
    // terminals (index % threads) step by step; this thread reads the CPU at each window's
    // edges and judges each step once all of its requests have ended.
    const int stepCount = int(steps.size());
    std::vector<std::atomic<long>> scheduled(static_cast<size_t>(stepCount)), ended(static_cast<size_t>(stepCount));
    std::atomic<bool> stop{false};
    HostCpu hostCpu;
    std::mutex outMutex;
    std::vector<Outcome> outcomes;
    const long long firstDraw = draw;
    auto windowOf = [&](int s) { return double(firstDraw + (long long)s * interval); };
    std::vector<std::thread> pool;
    for (int th = 0; th < threads; ++th) {
        pool.emplace_back([&, th] {
            std::priority_queue<Due, std::vector<Due>, std::greater<Due>> q;
            Loop loop(ctx, to, host);
            auto due = [&](int s) {
                const long long d = firstDraw + (long long)s * interval;
                std::vector<Due> list;
                for (int i = th; i < steps[size_t(s)]; i += threads)
                    schedule(*fleet[size_t(i)], d, interval, saleEvery, historyEvery, list);
                long counted = 0;
                for (const Due &x : list)
                    counted += x.at >= double(d) && x.at < double(d + interval);
                if (s == 0) {
                    // The first step's terminals start before it, spread over the time left.
                    const double span = std::max(1.0, double(d) - nowSec() - 5);
                    for (int i = th; i < steps[0]; i += threads)
                        list.push_back({nowSec() + 1 + span * i / steps[0], fleet[size_t(i)].get(), "/cp/api/login.php?method=version", false});
                }
                if (s + 1 < stepCount) {
                    // The next step's new terminals start in the quiet middle of this one.
                    const int from = steps[size_t(s)], to2 = steps[size_t(s) + 1];
                    for (int i = from + ((th - from % threads) + threads) % threads; i < to2; i += threads)
                        list.push_back({double(d) + 40 + 20.0 * (i - from) / std::max(1, to2 - from), fleet[size_t(i)].get(),
                                        "/cp/api/login.php?method=version", false});
                }
                scheduled[size_t(s)] += counted;
                for (Due &x : list)
                    q.push(std::move(x));
            };
            int next = 0;
            for (;;) {
                const double now = nowSec();
                // A step's requests are laid out 30 s before its draw moment.
                while (next < stepCount && !stop && now >= windowOf(next) - 30) {
                    due(next);
                    ++next;
                }
                while (!q.empty() && q.top().at <= now) {
                    const Due &d = q.top();
                    const int s = std::min(stepCount - 1, std::max(0, int(std::floor((d.at - double(firstDraw)) / interval))));
                    Outcome o;
                    o.due = d.at;
                    o.counted = d.counted && d.at >= windowOf(s) && d.at < windowOf(s) + interval;
                    o.step = s;
                    o.method = methodOf(d.target);
                    const bool read = changesNothing(o.method);
                    if (!stop)
                        loop.start(d.t, requestFor(d.target, host, port, read), o, read);
                    q.pop();
                }
                if (!loop.outcomes.empty()) {
                    std::lock_guard<std::mutex> lock(outMutex);
                    for (const Outcome &o : loop.outcomes) {
                        if (o.counted)
                            ++ended[size_t(o.step)];
                        outcomes.push_back(o);
                    }
                    loop.outcomes.clear();
                }
                if ((stop || next == stepCount) && q.empty() && loop.open() == 0)
                    break;
                int wait = 50;
                if (!q.empty())
                    wait = std::max(0, std::min(wait, int((q.top().at - nowSec()) * 1000)));
                loop.poll(wait);
            }
        });
    }

    int served = 0;
    for (int s = 0; s < stepCount; ++s) {
        const double windowStart = windowOf(s), windowEnd = windowStart + interval;
        while (nowSec() < windowStart)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpuStart = cpuSecondsSelf(), serverStart = cpuSecondsOf(pids), wallStart = nowSec();
        while (nowSec() < windowEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double cpuEnd = cpuSecondsSelf(), serverEnd = cpuSecondsOf(pids), wallEnd = nowSec();
        // Every request of the window has ended (each ends within 15 s).
        while (ended[size_t(s)] < scheduled[size_t(s)] && nowSec() < windowEnd + 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Figures f;
        {
            std::lock_guard<std::mutex> lock(outMutex);
            f = figuresOf(outcomes, s);
        }
        const double wall = wallEnd - wallStart;
        const bool pass = f.errors == 0 && f.p99 <= p99Goal && f.requests > 0 && ended[size_t(s)] >= scheduled[size_t(s)];
        printf("terminals %6d: %7zu requests (%6.0f/s), p50 %7.1f ms, p99 %7.1f ms, max %7.1f ms, errors %zu, refused %zu,"
               " resumed or kept %5.1f %%, server CPU %.3f ms/request, generator %.2f cores, lag p99 %.1f ms%s\n",
               steps[size_t(s)], f.requests, double(f.requests) / wall, f.p50, f.p99, f.max, f.errors, f.refused,
               f.requests ? 100.0 * double(f.resumed) / double(f.requests) : 0.0,
               f.requests && !pids.empty() ? (serverEnd - serverStart) * 1000 / double(f.requests) : 0.0,
               (cpuEnd - cpuStart) / wall, f.lagP99, pass ? "" : "  <- over");
        printf("    slowest: %s%s%s\n", f.slowest.c_str(), f.failures.empty() ? "" : "; failed in: ", f.failures.c_str());
        printf("    p99 by part: %s; %s\n", f.stages.c_str(), hostCpu.between(wallStart, wallEnd).c_str());
        printf("    connections: %zu full handshakes, %zu resumed, %zu kept-alive reads; fresh reads, by the time since"
               " their terminal last left a connection open (kept %.0f s): %zu under 20 s (more at once than kept),"
               " %zu at 20-30 s, %zu at 30-40 s, %zu later\n",
               f.full, f.resumedFresh, f.kept, Loop::kIdleSeconds, f.gapUnder20, f.gap20to30, f.gap30to40, f.gapLater);
        fflush(stdout);
        if (!pass) {
            stop = true;
            break;
        }
        served = steps[size_t(s)];
    }
    stop = true;
    for (std::thread &t : pool)
        t.join();
    printf("terminals served at p99 <= %.0f ms: %d\n", p99Goal, served);
    return 0;
}

// --- flood ---------------------------------------------------------------------------------

int runFlood(const Args &a)
{
    const std::string host = a.get("host", "127.0.0.1");
    const int port = int(a.num("port", 0));
    const int threads = std::max(1, int(a.num("threads", 4)));
    const int connections = std::max(1, int(a.num("connections", 64)));
    const double seconds = a.num("seconds", 10);
    const bool resume = a.get("resume", "off") == "on";
    const std::string target = a.get("path", "/cp/api/login.php?method=version");
    const std::vector<std::string> pids = words(a.get("server-pids"));
    SSL_CTX *ctx = clientContext(a.get("ca"), resume);
    if (resume)
        SSL_CTX_sess_set_new_cb(ctx, keepSession);
    g_terminalIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    const sockaddr_in to = address(host, port);
    const std::string request = requestFor(target, host, port);
    const double warm = 1.0;
    const double start = nowSec() + warm, end = start + seconds;
    std::vector<Outcome> outcomes;
    std::mutex m;
    double cpuStart = 0, serverStart = 0;
    std::vector<std::thread> pool;
    std::vector<std::unique_ptr<Terminal>> slots(static_cast<size_t>(connections));
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i] = std::make_unique<Terminal>();
        slots[i]->index = int(i);
    }
    for (int th = 0; th < threads; ++th) {
        pool.emplace_back([&, th] {
            Loop loop(ctx, to, host);
            std::vector<Terminal *> mine;
            for (auto &s : slots) {
                if (s->index % threads == th)
                    mine.push_back(s.get());
            }
            size_t next = 0;
            while (nowSec() < end || loop.open() > 0) {
                // Each slot has one connection open at a time; a slot whose request ended
                // opens the next at once.
                while (nowSec() < end && loop.open() < int(mine.size())) {
                    Outcome o;
                    o.due = nowSec();
                    o.counted = o.due >= start;
                    loop.start(mine[next++ % mine.size()], request, o);
                }
                loop.poll(20);
            }
            std::lock_guard<std::mutex> lock(m);
            outcomes.insert(outcomes.end(), loop.outcomes.begin(), loop.outcomes.end());
        });
    }
    while (nowSec() < start)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cpuStart = cpuSecondsSelf();
    serverStart = cpuSecondsOf(pids);
    while (nowSec() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double cpuEnd = cpuSecondsSelf(), serverEnd = cpuSecondsOf(pids);
    for (std::thread &t : pool)
        t.join();
    const Figures f = figuresOf(outcomes, 0);
    printf("flood %zu requests (%.0f/s), p50 %.2f ms, p99 %.2f ms, errors %zu, resumed %.1f %%, server CPU %.3f ms/request,"
           " generator %.2f cores\n",
           f.requests, double(f.requests) / seconds, f.p50, f.p99, f.errors,
           f.requests ? 100.0 * double(f.resumed) / double(f.requests) : 0.0,
           f.requests && !pids.empty() ? (serverEnd - serverStart) * 1000 / double(f.requests) : 0.0,
           (cpuEnd - cpuStart) / seconds);
    return 0;
}

// --- buy -----------------------------------------------------------------------------------

// Durable purchases as fast as the server takes them: every agent logged in from its own
// address, each of C slots sending one Number ticket of 1 point for the open draw at a time,
// from the agents in turn, over the agent's kept-alive connection. One line, as report.lua
// prints it: "result PURCHASES_PER_S P50_MS P99_MS ANSWERED ERRORS" (purchases: answered
// success; errors: failed requests and answers other than 200).
int runBuy(const Args &a)
{
    const std::string host = a.get("host", "127.0.0.1");
    const int port = int(a.num("port", 0));
    const int threads = std::max(1, int(a.num("threads", 4)));
    const int connections = std::max(1, int(a.num("connections", 64)));
    const int agents = std::max(1, int(a.num("agents", 200)));
    const int interval = std::max(1, int(a.num("interval", 3600)));
    const double seconds = a.num("seconds", 10);
    const std::string prefix = a.get("agent-prefix", "agent");
    const std::string password = a.get("password");
    if (!port || password.empty()) {
        fprintf(stderr, "usage: fleet_load buy --port P --ca CA --password P [--agents N] [--connections C]\n");
        return 2;
    }
    SSL_CTX *ctx = clientContext(a.get("ca"), true);
    SSL_CTX_sess_set_new_cb(ctx, keepSession);
    g_terminalIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    const sockaddr_in to = address(host, port);
    const std::vector<std::unique_ptr<Terminal>> counters = countersOf(prefix, agents);
    if (!logIn(ctx, to, host, port, counters, password))
        return 1;
    const long long gid = (static_cast<long long>(time(nullptr)) / interval + 1) * interval;
    const double warm = 1.0;
    const double start = nowSec() + warm, end = start + seconds;
    std::vector<Outcome> outcomes;
    std::mutex m;
    std::vector<std::thread> pool;
    for (int th = 0; th < threads; ++th) {
        pool.emplace_back([&, th] {
            Loop loop(ctx, to, host);
            std::vector<Terminal *> mine;
            for (auto &t : counters) {
                if (t->index % threads == th)
                    mine.push_back(t.get());
            }
            const int slots = connections / threads + (th < connections % threads ? 1 : 0);
            size_t next = 0;
            while (nowSec() < end || loop.open() > 0) {
                while (nowSec() < end && loop.open() < slots && !mine.empty()) {
                    Terminal *t = mine[next++ % mine.size()];
                    Outcome o;
                    o.due = nowSec();
                    o.counted = o.due >= start;
                    // Sent as a read is: over the agent's kept-alive connection, which stays open.
                    loop.start(t, requestFor("/cp/api/numberapi.php?method=buyticket&player=" + t->agent + "&gameid="
                                                 + std::to_string(gid)
                                                 + "&no1=1&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0"
                                                   "&no11=0&no12=0&total=1",
                                             host, port, true),
                               o, true);
                }
                loop.poll(20);
            }
            std::lock_guard<std::mutex> lock(m);
            outcomes.insert(outcomes.end(), loop.outcomes.begin(), loop.outcomes.end());
        });
    }
    for (std::thread &t : pool)
        t.join();
    const Figures f = figuresOf(outcomes, 0);
    size_t sold = 0;
    for (const Outcome &o : outcomes)
        sold += o.counted && o.success;
    printf("result %.1f %.2f %.2f %zu %zu\n", double(sold) / seconds, f.p50, f.p99, f.requests, f.errors);
    return 0;
}

// --- serve ---------------------------------------------------------------------------------

int runServe(const Args &a)
{
    const int threads = std::max(1, int(a.num("threads", 1)));
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256");
    SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20");
    if (SSL_CTX_use_certificate_chain_file(ctx, a.get("cert").c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, a.get("key").c_str(), SSL_FILETYPE_PEM) != 1) {
        fprintf(stderr, "cannot read the certificate or key\n");
        return 1;
    }
    // One ticket per connection, as a client uses one.
    SSL_CTX_set_num_tickets(ctx, 1);
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = address("127.0.0.1", int(a.num("port", 0)));
    if (bind(lfd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(lfd, 4096) != 0) {
        perror("listen");
        return 1;
    }
    socklen_t len = sizeof sa;
    getsockname(lfd, reinterpret_cast<sockaddr *>(&sa), &len);
    fcntl(lfd, F_SETFL, O_NONBLOCK);
    printf("listening %d\n", ntohs(sa.sin_port));
    fflush(stdout);
    static const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 21\r\nConnection: close\r\n\r\n{\"message\":\"success\"}";
    struct S
    {
        int fd;
        SSL *ssl;
        bool answered = false;
        std::string in;
    };
    std::vector<std::thread> pool;
    for (int th = 0; th < threads; ++th) {
        pool.emplace_back([&] {
            const int ep = epoll_create1(0);
            epoll_event lev{};
            lev.events = EPOLLIN | EPOLLEXCLUSIVE;
            lev.data.ptr = nullptr;
            epoll_ctl(ep, EPOLL_CTL_ADD, lfd, &lev);
            epoll_event evs[256];
            auto drop = [&](S *s) {
                epoll_ctl(ep, EPOLL_CTL_DEL, s->fd, nullptr);
                SSL_free(s->ssl);
                close(s->fd);
                delete s;
            };
            for (;;) {
                const int n = epoll_wait(ep, evs, 256, -1);
                for (int i = 0; i < n; ++i) {
                    if (!evs[i].data.ptr) {
                        for (;;) {
                            const int fd = accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK);
                            if (fd < 0)
                                break;
                            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                            auto *s = new S{fd, SSL_new(ctx), false, {}};
                            SSL_set_fd(s->ssl, fd);
                            SSL_set_accept_state(s->ssl);
                            epoll_event ev{};
                            ev.events = EPOLLIN;
                            ev.data.ptr = s;
                            epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
                        }
                        continue;
                    }
                    S *s = static_cast<S *>(evs[i].data.ptr);
                    char buf[8192];
                    bool gone = false;
                    for (;;) {
                        const int r = SSL_read(s->ssl, buf, sizeof buf);
                        if (r > 0) {
                            s->in.append(buf, size_t(r));
                            if (s->in.find("\r\n\r\n") != std::string::npos && !s->answered) {
                                s->answered = true;
                                SSL_write(s->ssl, answer.data(), int(answer.size()));
                                gone = true;
                                break;
                            }
                            continue;
                        }
                        const int e = SSL_get_error(s->ssl, r);
                        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                            gone = true;
                        break;
                    }
                    if (gone)
                        drop(s);
                }
            }
        });
    }
    for (std::thread &t : pool)
        t.join();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    // Thousands of terminals have thousands of connections open at a draw moment.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlimit wanted{std::max<rlim_t>(files.rlim_max, 262144), std::max<rlim_t>(files.rlim_max, 262144)};
        if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    if (argc < 2) {
        fprintf(stderr, "usage: fleet_load terminals|flood|buy|serve [--option value ...]\n");
        return 2;
    }
    Args a;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (strncmp(argv[i], "--", 2) == 0)
            a.v[argv[i] + 2] = argv[i + 1];
    }
    const std::string mode = argv[1];
    if (mode == "terminals")
        return runTerminals(a);
    if (mode == "flood")
        return runFlood(a);
    if (mode == "buy")
        return runBuy(a);
    if (mode == "serve")
        return runServe(a);
    fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
