/*
 * Counts what the serving process does and renders the totals as Prometheus text. A call that
 * counts first checks g_enabled, then bumps counters in the calling thread's own shard, which is
 * taken from Shards on that thread's first count and given back when the thread ends. render()
 * adds the shards into a private Counters through eachField() and formats that sum with
 * Exposition, while reset() walks the same fields to zero them. The enabled flag and the time of
 * the last beat live outside the shards as process-wide atomics, and beats are recorded even while
 * counting is off.
 */
#include "Metrics.h"

#include "games/GameRules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Every thread that counts has counters of its own (a shard), so no two threads ever write
// one cache line: an increment is a plain load and store, with no lock on the bus. Only the
// owner writes a shard; the ops listener's thread reads them all (relaxed atomics, so that
// reading while it moves is defined). A thread that ends hands its shard, counts and all,
// to the next thread that starts counting.
class Counter
{
public:
    // Correct only with a single writer: two threads adding to one Counter could both load 5 and
    // both store 6, losing a count. A counter shared between threads would need fetch_add.
    void add(qint64 n = 1) { m_v.store(m_v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    qint64 get() const { return m_v.load(std::memory_order_relaxed); }
    // From a thread other than the owner this holds only while the owner is idle: an add() that
    // had already loaded the old value would store it back.
    void clear() { m_v.store(0, std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_v{0};
};

void bump(Counter &c, qint64 n = 1) { c.add(n); }

// Relaxed order is enough, since no other data is published through this flag; a thread may notice
// a switch slightly late.
std::atomic<bool> g_enabled{false};

// The API methods by script; anything else (a method of the other script, an unknown one,
// none) is "other".
constexpr std::array<const char *, 4> kLoginMethods = {"version", "login", "checkgame", "change"};
constexpr std::array<const char *, 9> kGameMethods = {"gameid", "getresult", "getbalance", "lastwon", "buyticket",
                                                      "getallresult", "getusertickets", "cancleticket", "getreport"};
constexpr int kMethods = int(kLoginMethods.size() + kGameMethods.size()) + 1;
// Slots run through the login methods, then the game methods, then "other": 4 + 9 + 1 = 14 slots,
// so kOther is 13.
constexpr int kOther = kMethods - 1;
// Positions in the two name arrays, which answered() uses to recognise these methods: login is 1
// and change 3, buyticket is 4 + 4 = 8 and cancleticket 4 + 7 = 11. Reordering either array means
// changing these too.
constexpr int kLogin = 1, kChange = 3;
constexpr int kBuy = int(kLoginMethods.size()) + 4, kCancel = int(kLoginMethods.size()) + 7;

// The inverse of methodSlot(): 2 gives "checkgame", 6 gives kGameMethods[2], "getbalance", and 13
// gives "other".
const char *methodName(int i)
{
    if (i < int(kLoginMethods.size()))
        return kLoginMethods[size_t(i)];
    if (i < kOther)
        return kGameMethods[size_t(i) - kLoginMethods.size()];
    return "other";
}

// Every status the server answers with; anything else would be "other".
constexpr std::array<int, 8> kStatuses = {200, 400, 404, 405, 414, 431, 503, 505};
constexpr int kStatusSlots = int(kStatuses.size()) + 1;

// Gives the status's place in kStatuses, or the extra last slot when it is not listed: 404 gives
// 2, 500 gives 8. The result is always a valid index into a row of requests.
int statusSlot(int status)
{
    for (size_t i = 0; i < kStatuses.size(); ++i)
        if (kStatuses[i] == status)
            return int(i);
    return int(kStatuses.size());
}

// Request latency buckets, upper bounds in seconds; the last slot is +Inf.
constexpr std::array<double, 14> kLatencyBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                   0.1,    0.25,  0.5,    1,     2.5,   5,     10};
// The same bounds as kLatencyBounds, in nanoseconds and in the same order: observe() compares
// whole numbers against these, while render() prints the ones in seconds. The two arrays must
// change together, or samples are shown under the wrong bound.
constexpr std::array<qint64, 14> kLatencyNs = {500000,    1000000,   2500000,   5000000,    10000000,
                                               25000000,  50000000,  100000000, 250000000,  500000000,
                                               1000000000, 2500000000, 5000000000, 10000000000};
// Answers per group commit.
constexpr std::array<int, 10> kGroupBounds = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

template <size_t N>
struct Histogram
{
    std::array<Counter, N + 1> buckets{}; // not cumulative; the last is above every bound
    Counter sum{};                        // in the unit the caller counts in
    Counter count{};
};

// Outcomes is the number of real outcomes, not one of them; it sizes the arrays, and kOutcomeNames
// follows the same order.
enum Outcome { Sold, Refused, Failed, Outcomes };
constexpr std::array<const char *, Outcomes> kOutcomeNames = {"success", "refused", "failed"};

// The alignment also rounds the size up to a multiple of 64 bytes, so two shards allocated side by
// side never share a 64-byte line. A field added here must be added to eachField() as well, or it
// is neither summed for render() nor cleared by reset().
struct alignas(64) Counters
{
    std::array<std::array<Counter, kStatusSlots>, kMethods> requests{};
    std::array<Histogram<kLatencyBounds.size()>, kMethods> latency{};
    std::array<Counter, Outcomes> purchases{};
    std::array<Counter, Outcomes> cancellations{};
    std::array<Counter, 2> loginFailures{}; // login, change
    std::array<Counter, 2> loginLocked{};
    Counter connectionsOpen{};              // opened here less closed here: may go below 0 alone
    Counter connectionsAccepted{};
    Counter connectionsRefused{};
    Counter connectionsDisplaced{};
    Counter handshakeFailures{};
    // Indexed by the value of Metrics::StoreError, so its enumerators, this size and the kinds
    // array in render() must keep the same order and length.
    std::array<Counter, 3> storeErrors{};
    std::array<Counter, 2> groupCommits{}; // committed, failed
    Histogram<kGroupBounds.size()> groupSize{};
    std::array<Counter, 8> draws{};        // by the game's place in GameRules::all()
};

// Owns every shard ever made and lends each to one thread at a time. The mutex guards the two
// lists, not the counts, so a thread takes it only when it starts or stops counting.
class Shards
{
public:
    Counters *take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reusing a spare shard keeps memory bounded by how many threads count at once rather than
        // by how many ever did.
        if (!m_spare.empty()) {
            Counters *c = m_spare.back();
            m_spare.pop_back();
            return c;
        }
        m_all.push_back(std::make_unique<Counters>());
        return m_all.back().get();
    }
    // The counts stay in the shard, which remains in m_all, so totals do not drop when a thread
    // ends. Passing it on under the mutex also makes the old owner's last stores visible to the
    // next owner, whose plain load and store relies on them.
    void give(Counters *c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(c);
    }
    // f(const Counters &) for every shard, while no thread takes or gives one.
    template <typename F>
    void each(F f)
    {
        // Held while f runs, so f must not count anything: a thread's first call to counters()
        // would reach take() and lock this same mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &c : m_all)
            f(*c);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Counters>> m_all;
    std::vector<Counters *> m_spare;
};

// Never destroyed: a thread may still count while the process exits.
Shards &shards()
{
    static Shards *s = new Shards;
    return *s;
}

// Ties a shard to a thread's lifetime: as a thread_local, it takes one when the thread first
// counts and gives it back when the thread exits.
struct Handle
{
    Counters *counters = shards().take();
    ~Handle() { shards().give(counters); }
};

// This thread's counters.
Counters &counters()
{
    thread_local Handle h;
    return *h.counters;
}

// The sum over every shard of one counter.
qint64 read(const Counter &c) { return c.get(); }

void addAll(Counter &to, const Counter &from) { to.add(from.get()); }

// For arrays of plain counters, one level deep; eachField() therefore passes the two-dimensional
// requests row by row. Histogram has its own, more specialised overload below.
template <typename Array>
void addAll(Array &to, const Array &from)
{
    for (size_t i = 0; i < to.size(); ++i)
        to[i].add(from[i].get());
}

template <size_t N>
void addAll(Histogram<N> &to, const Histogram<N> &from)
{
    addAll(to.buckets, from.buckets);
    to.sum.add(from.sum.get());
    to.count.add(from.count.get());
}

// The single list of what a shard holds, calling f(field of c, same field of o) for each one.
// snapshot() adds o into c with it; reset() passes one shard as both and ignores the second.
template <typename F>
void eachField(Counters &c, const Counters &o, F f)
{
    for (size_t m = 0; m < c.requests.size(); ++m) {
        f(c.requests[m], o.requests[m]);
        f(c.latency[m], o.latency[m]);
    }
    f(c.purchases, o.purchases);
    f(c.cancellations, o.cancellations);
    f(c.loginFailures, o.loginFailures);
    f(c.loginLocked, o.loginLocked);
    f(c.storeErrors, o.storeErrors);
    f(c.groupCommits, o.groupCommits);
    f(c.groupSize, o.groupSize);
    f(c.draws, o.draws);
    // The lone counters go through pairs of pointers so that each pair names the same field on
    // both sides.
    for (auto [to, from] : {std::pair{&c.connectionsOpen, &o.connectionsOpen},
                            std::pair{&c.connectionsAccepted, &o.connectionsAccepted},
                            std::pair{&c.connectionsRefused, &o.connectionsRefused},
                            std::pair{&c.connectionsDisplaced, &o.connectionsDisplaced},
                            std::pair{&c.handshakeFailures, &o.handshakeFailures}})
        f(*to, *from);
}

void clear(Counter &c) { c.clear(); }

template <typename Array>
void clear(Array &a)
{
    for (auto &x : a)
        x.clear();
}

template <size_t N>
void clear(Histogram<N> &h)
{
    clear(h.buckets);
    h.sum.clear();
    h.count.clear();
}

// Every shard added up.
void snapshot(Counters *out)
{
    // Adds to *out without clearing it, so the caller must pass a Counters that is still all zero.
    // Shards are read one after another while their owners count on, so related totals may differ
    // by the few events that fell in between.
    shards().each([out](const Counters &c) { eachField(*out, c, [](auto &to, const auto &from) { addAll(to, from); }); });
}

// Wall-clock time, read once when the process's static objects are set up, and the same in every
// later render().
const qint64 g_startSeconds = QDateTime::currentSecsSinceEpoch();

// Starts on first use. Beats are timed on it rather than on the wall clock, so setting the
// system's time does not change their age.
QElapsedTimer &monotonic()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
// -1 means no beat yet. 0 cannot mean that, because the first beat may itself start the timer and
// store 0.
std::atomic<qint64> g_lastBeatMs{-1};

// The "method" of a raw query: the first parameter of that name, read in place, decoded
// only when it has to be (the terminal never encodes it) into *decoded.
QByteArrayView methodOf(const QByteArray &query, QByteArray *decoded)
{
    // Walks the parameters between the '&' signs. For "a=1&method=login" the first spans 0 to 3
    // and does not match; the second spans 4 to 16, and its value is "login".
    qsizetype at = 0;
    while (at < query.size()) {
        qsizetype end = query.indexOf('&', at);
        if (end < 0)
            end = query.size();
        // The length test comes first so that memcmp never reads past the parameter. The name must
        // stand at the parameter's start, so "xmethod=login" does not match.
        if (end - at >= 7 && std::memcmp(query.constData() + at, "method=", 7) == 0) {
            const QByteArrayView value(query.constData() + at + 7, end - at - 7);
            // The result points into query or into *decoded, so both must outlive it. When
            // decoding is needed, '+' becomes a space before the percent signs are resolved; the
            // other way round, a plus sent as %2B would turn into a space too.
            if (!value.contains('%') && !value.contains('+'))
                return value;
            *decoded = QByteArray::fromPercentEncoding(value.toByteArray().replace('+', ' '));
            return *decoded;
        }
        at = end + 1;
    }
    // An empty view equals none of the listed names, so methodSlot() files a query without a
    // method under "other".
    return QByteArrayView();
}

// The names as views whose lengths are known when compiling: counting never measures them.
template <size_t N>
constexpr std::array<QByteArrayView, N> views(const std::array<const char *, N> &names)
{
    std::array<QByteArrayView, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = QByteArrayView(names[i], std::char_traits<char>::length(names[i]));
    return out;
}
constexpr auto kLoginViews = views(kLoginMethods);
constexpr auto kGameViews = views(kGameMethods);
// The numbers are the lengths of the literals and must change with them.
constexpr QByteArrayView kLoginScript("/login.php", 10);
constexpr QByteArrayView kGameScript("api.php", 7);

// The path's ending picks the script, and only that script's names are tried: "/login.php" with
// method=change gives 3, while "/login.php" with method=buyticket gives kOther. Names are compared
// byte for byte, so case matters.
int methodSlot(const QByteArray &path, const QByteArray &query)
{
    const bool login = path.endsWith(kLoginScript);
    if (!login && !path.endsWith(kGameScript))
        return kOther;
    QByteArray decoded;
    const QByteArrayView method = methodOf(query, &decoded);
    if (login) {
        for (size_t i = 0; i < kLoginViews.size(); ++i)
            if (method == kLoginViews[i])
                return int(i);
        return kOther;
    }
    for (size_t i = 0; i < kGameViews.size(); ++i)
        if (method == kGameViews[i])
            return int(kLoginViews.size() + i);
    return kOther;
}

// Adds one value to a histogram. The bounds must rise and be in the unit of value; they are cut to
// whole numbers here, which is why latency is passed with kLatencyNs and not with the fractions of
// a second.
template <size_t N, typename Bound>
void observe(Histogram<N> &h, const std::array<Bound, N> &bounds, qint64 value)
{
    size_t slot = 0;
    // A value equal to a bound belongs to that bound's bucket, as Prometheus' "le" requires:
    // 1000000 ns lands in slot 1, 1000001 ns in slot 2, and anything over 10 s runs past the last
    // bound into slot 14.
    while (slot < N && value > qint64(bounds[slot]))
        ++slot;
    bump(h.buckets[slot]);
    // A negative value is counted in the first bucket but adds nothing, so the sum, exposed as a
    // counter, never falls.
    bump(h.sum, std::max<qint64>(value, 0));
    bump(h.count);
}

// ---- The text format ---------------------------------------------------------------------

class Exposition
{
public:
    // Starts a metric family; its samples must follow before the next family begins, since the
    // format keeps a family's lines together. The help text is written unescaped, so it must hold
    // no backslash or line break.
    void family(const char *name, const char *type, const char *help)
    {
        m_out += "# HELP ";
        m_out += name;
        m_out += ' ';
        m_out += help;
        m_out += "\n# TYPE ";
        m_out += name;
        m_out += ' ';
        m_out += type;
        m_out += '\n';
    }
    // labels: already formatted, e.g. method="login",status="200"; may be empty.
    void sample(const char *name, const QByteArray &labels, const QByteArray &value)
    {
        m_out += name;
        if (!labels.isEmpty()) {
            m_out += '{';
            m_out += labels;
            m_out += '}';
        }
        m_out += ' ';
        m_out += value;
        m_out += '\n';
    }
    void sample(const char *name, const QByteArray &labels, qint64 value)
    {
        sample(name, labels, QByteArray::number(value));
    }
    // Writes the _bucket, _sum and _count lines of one series. sumScale turns the unit the sum was
    // counted in into that of the bounds: 1e-9 for nanoseconds shown as seconds, 1 where they
    // already agree.
    template <size_t N, typename Bound>
    void histogram(const char *name, const QByteArray &labels, const Histogram<N> &h, const std::array<Bound, N> &bounds,
                   double sumScale)
    {
        const QByteArray bucket = QByteArray(name) + "_bucket";
        // The "le" label comes after any others, with a comma only when there are some:
        // method="login",le="0.005" but plain le="8".
        const QByteArray prefix = labels.isEmpty() ? QByteArray() : labels + ',';
        // Read once each, so the cumulative counts stay ordered while others count on.
        std::array<qint64, N + 1> counts{};
        qint64 total = 0;
        for (size_t i = 0; i <= N; ++i)
            counts[i] = read(h.buckets[i]);
        for (size_t i = 0; i <= N; ++i) {
            // Stored buckets hold only their own values while the format wants running totals:
            // buckets of 2, 3 and 0 are written as 2, 5 and 5.
            total += counts[i];
            const QByteArray le = i < N ? QByteArray::number(double(bounds[i]), 'g', 6) : QByteArray("+Inf");
            sample(bucket.constData(), prefix + "le=\"" + le + '"', total);
        }
        sample((QByteArray(name) + "_sum").constData(), labels, QByteArray::number(double(read(h.sum)) * sumScale, 'g', 12));
        // Uses the total of the buckets rather than h.count, so _count always equals the +Inf
        // bucket, even if a value was being added while the shards were read.
        sample((QByteArray(name) + "_count").constData(), labels, total);
    }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Does no escaping, so the value must hold no quote, backslash or line break. It is given names
// and numbers from fixed tables, and game codes.
QByteArray label(const char *name, const QByteArray &value) { return QByteArray(name) + "=\"" + value + '"'; }
} // namespace

void Metrics::setEnabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }
bool Metrics::enabled() { return g_enabled.load(std::memory_order_relaxed); }

void Metrics::answered(const QByteArray &path, const QByteArray &query, int status, const QJsonObject &answer, qint64 nsecs)
{
    if (!enabled())
        return;
    // Looked up once and reused: the reference stays valid for as long as this thread runs.
    Counters &c = counters();
    const int method = methodSlot(path, query);
    bump(c.requests[size_t(method)][size_t(statusSlot(status))]);
    observe(c.latency[size_t(method)], kLatencyNs, nsecs);
    // The message is read out of the JSON only for the four methods whose outcome is counted;
    // other answers skip that work.
    const bool outcomes = method == kBuy || method == kCancel || method == kLogin || method == kChange;
    const QString message = outcomes ? answer.value(QLatin1String("message")).toString() : QString();
    const bool success = status == 200 && message == QLatin1String("success");
    // Only a 200 can be a success or a refusal: 200 with "success" is Sold, 200 with any other
    // message is Refused, and another status, such as 503, is Failed whatever its message says.
    const Outcome outcome = success ? Sold : status == 200 ? Refused : Failed;
    if (method == kBuy)
        bump(c.purchases[outcome]);
    else if (method == kCancel)
        bump(c.cancellations[outcome]);
    else if ((method == kLogin || method == kChange) && status == 200) {
        // Slot 0 is login and 1 is change. The messages must match the answers' wording exactly; a
        // 200 with any other message, success included, adds to neither counter.
        const size_t which = method == kLogin ? 0 : 1;
        if (message == QLatin1String("locked"))
            bump(c.loginLocked[which]);
        else if (message == QLatin1String("Invalid username or password") || message == QLatin1String("wrong old password"))
            bump(c.loginFailures[which]);
    }
}

void Metrics::connectionOpened()
{
    if (!enabled())
        return;
    bump(counters().connectionsAccepted);
    bump(counters().connectionsOpen);
}

void Metrics::connectionClosed()
{
    // May run on another thread than the matching connectionOpened(): opened on one (+1) and
    // closed on another (-1), the two shards still add up to 0.
    if (enabled())
        bump(counters().connectionsOpen, -1);
}

void Metrics::connectionRefused()
{
    if (enabled())
        bump(counters().connectionsRefused);
}

void Metrics::connectionDisplaced()
{
    if (enabled())
        bump(counters().connectionsDisplaced);
}

void Metrics::handshakeFailed()
{
    if (enabled())
        bump(counters().handshakeFailures);
}

void Metrics::storeError(StoreError kind)
{
    if (enabled())
        bump(counters().storeErrors[size_t(kind)]);
}

void Metrics::groupCommitted(qsizetype answers, bool ok)
{
    if (!enabled())
        return;
    bump(counters().groupCommits[ok ? 0 : 1]);
    // The size is recorded for failed commits too, so this histogram's count covers both outcomes.
    observe(counters().groupSize, kGroupBounds, answers);
}

void Metrics::drawsDecided(const QString &game, int count)
{
    if (!enabled() || count <= 0)
        return;
    const QList<GameRules> &games = GameRules::all();
    // A game is counted by its position in GameRules::all(), the same position render() uses to
    // name it. A code that is not in the list adds nothing, and places past the end of draws are
    // neither counted nor shown.
    for (int i = 0; i < games.size() && i < int(counters().draws.size()); ++i)
        if (games[i].code == game)
            bump(counters().draws[size_t(i)], count);
}

void Metrics::beat() { g_lastBeatMs.store(monotonic().elapsed(), std::memory_order_relaxed); }

qint64 Metrics::msSinceBeat()
{
    // Read before the clock: if a beat could slip in between a clock reading and this load, the
    // age would come out negative.
    const qint64 last = g_lastBeatMs.load(std::memory_order_relaxed);
    return last < 0 ? -1 : monotonic().elapsed() - last;
}

void Metrics::reset()
{
    shards().each([](const Counters &c) {
        // Test support, with nobody counting: the shards are cleared in place.
        Counters &shard = const_cast<Counters &>(c);
        // Reaches the shards no thread holds at the moment as well, since their counts are also
        // part of the totals. The enabled flag and the last beat are left as they are.
        eachField(shard, c, [](auto &to, const auto &) { clear(to); });
    });
}

QByteArray Metrics::render(int storeUp)
{
    // A zeroed set of its own, outside Shards, so the sums are not counted again next time. The
    // shards' mutex is held only while adding up, not while the text is built.
    const auto all = std::make_unique<Counters>();
    snapshot(all.get());
    const Counters &c = *all;
    Exposition e;

    // A method and status appear once they have been answered, as a labelled series does
    // in Prometheus' own clients; the families without labels are always there.
    e.family("gameserver_requests_total", "counter",
             "Requests answered, by API method (other: none or unknown) and HTTP status.");
    for (int m = 0; m < kMethods; ++m)
        for (int s = 0; s < kStatusSlots; ++s) {
            const qint64 n = read(c.requests[size_t(m)][size_t(s)]);
            if (n == 0)
                continue;
            const QByteArray status = s < int(kStatuses.size()) ? QByteArray::number(kStatuses[size_t(s)]) : "other";
            e.sample("gameserver_requests_total", label("method", methodName(m)) + ',' + label("status", status), n);
        }

    e.family("gameserver_request_duration_seconds", "histogram",
             "Time from a request read whole to its answer (after the commit it waits for), by API method.");
    for (int m = 0; m < kMethods; ++m)
        if (read(c.latency[size_t(m)].count) > 0)
            e.histogram("gameserver_request_duration_seconds", label("method", methodName(m)), c.latency[size_t(m)],
                        kLatencyBounds, 1e-9);

    e.family("gameserver_purchases_total", "counter",
             "buyticket answers: success (committed), refused (the rules said no), failed (server busy).");
    for (int o = 0; o < Outcomes; ++o)
        e.sample("gameserver_purchases_total", label("outcome", kOutcomeNames[size_t(o)]), read(c.purchases[size_t(o)]));
    e.family("gameserver_cancellations_total", "counter",
             "cancleticket answers: success (committed), refused (the rules said no), failed (server busy).");
    for (int o = 0; o < Outcomes; ++o)
        e.sample("gameserver_cancellations_total", label("outcome", kOutcomeNames[size_t(o)]),
                 read(c.cancellations[size_t(o)]));

    e.family("gameserver_login_failures_total", "counter",
             "Wrong passwords (and unknown names) at login and at a password change.");
    e.sample("gameserver_login_failures_total", label("method", "login"), read(c.loginFailures[0]));
    e.sample("gameserver_login_failures_total", label("method", "change"), read(c.loginFailures[1]));
    e.family("gameserver_login_locked_total", "counter",
             "Logins and password changes refused because the name or the address is locked.");
    e.sample("gameserver_login_locked_total", label("method", "login"), read(c.loginLocked[0]));
    e.sample("gameserver_login_locked_total", label("method", "change"), read(c.loginLocked[1]));

    e.family("gameserver_connections_open", "gauge", "Client connections open now.");
    // The sum can dip below 0 for a moment: when the shard of the opening thread is read before
    // the open and that of the closing thread after the close, only the -1 is seen.
    e.sample("gameserver_connections_open", QByteArray(),
             QByteArray::number(std::max<qint64>(0, c.connectionsOpen.get())));
    e.family("gameserver_connections_accepted_total", "counter", "Client connections taken.");
    e.sample("gameserver_connections_accepted_total", QByteArray(), read(c.connectionsAccepted));
    e.family("gameserver_connections_refused_total", "counter",
             "Connections turned away at --max-connections while every connection waited for answers.");
    e.sample("gameserver_connections_refused_total", QByteArray(), read(c.connectionsRefused));
    e.family("gameserver_connections_displaced_total", "counter",
             "Idle or half-open connections closed at --max-connections to make room for a newcomer.");
    e.sample("gameserver_connections_displaced_total", QByteArray(), read(c.connectionsDisplaced));
    e.family("gameserver_tls_handshake_failures_total", "counter", "TLS handshakes refused or timed out.");
    e.sample("gameserver_tls_handshake_failures_total", QByteArray(), read(c.handshakeFailures));

    e.family("gameserver_store_errors_total", "counter",
             "Failed database statements: error, busy (SQLite lock), conflict (PostgreSQL lock, run again).");
    // In the order of Metrics::StoreError, whose values index storeErrors.
    static const std::array<const char *, 3> kinds = {"error", "busy", "conflict"};
    for (size_t k = 0; k < kinds.size(); ++k)
        e.sample("gameserver_store_errors_total", label("kind", kinds[k]), read(c.storeErrors[k]));
    e.family("gameserver_group_commits_total", "counter",
             "Group commits (one sync to disk for the writes of one pass): committed or failed (answered 503).");
    e.sample("gameserver_group_commits_total", label("outcome", "committed"), read(c.groupCommits[0]));
    e.sample("gameserver_group_commits_total", label("outcome", "failed"), read(c.groupCommits[1]));
    e.family("gameserver_group_commit_size", "histogram", "Answers that waited for each group commit.");
    e.histogram("gameserver_group_commit_size", QByteArray(), c.groupSize, kGroupBounds, 1);

    e.family("gameserver_draws_decided_total", "counter", "Draws this process decided, by game.");
    const QList<GameRules> &games = GameRules::all();
    for (int i = 0; i < games.size() && i < int(c.draws.size()); ++i)
        e.sample("gameserver_draws_decided_total", label("game", games[i].code.toLatin1()), read(c.draws[size_t(i)]));

    // With -1 the whole family is left out, so a database that was never checked is not reported
    // as down.
    if (storeUp >= 0) {
        e.family("gameserver_store_up", "gauge", "1 when the database answered the last health check, else 0.");
        e.sample("gameserver_store_up", QByteArray(), qint64(storeUp));
    }
    e.family("gameserver_start_time_seconds", "gauge", "When this process started, in Unix seconds.");
    e.sample("gameserver_start_time_seconds", QByteArray(), g_startSeconds);
    return e.take();
}
