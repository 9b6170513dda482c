#include "Api.h"

#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcApi, "gameserver.api")

namespace {
const QString kSuccess = QStringLiteral("success");
const QString kBadLogin = QStringLiteral("Invalid username or password");
constexpr int kAllResults = 100;
static_assert(kAllResults <= DrawBook::kRecent, "getallresult is answered from the draws kept");
constexpr int kTicketList = 100;

ApiReply refuse(const QString &text, int status = 200)
{
    ApiReply r;
    r.status = status;
    r.body.insert(QStringLiteral("message"), text);
    return r;
}

ApiReply success(QJsonObject body = {})
{
    body.insert(QStringLiteral("message"), kSuccess);
    ApiReply r;
    r.body = body;
    return r;
}

// The first required parameter that is absent or empty, or an empty string.
QString missing(const Query &q, const QStringList &keys)
{
    for (const QString &k : keys)
        if (q.value(k).isEmpty())
            return k;
    return QString();
}

ApiReply refuseMissing(const QString &key) { return refuse(QStringLiteral("missing parameter %1").arg(key)); }

// A whole number in plain decimal digits, optionally with a minus sign; at most 15 digits
// so that sums and products stay far from overflow.
bool parseWhole(const QString &text, qint64 *out)
{
    const qsizetype sign = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = text.size() - sign;
    if (digits < 1 || digits > 15)
        return false;
    for (qsizetype i = sign; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    *out = text.toLongLong();
    return true;
}

bool parseDate(const QString &text, QDate *out)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!re.match(text).hasMatch())
        return false;
    *out = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return out->isValid();
}

qint64 localMidnight(const QDate &d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch(); }
} // namespace

Api::Api(Store &store, const ServerConfig &config)
    : m_store(store), m_config(config), m_accounts(store), m_draws(store, m_accounts, config),
      m_offload([](HashPool::Job job, QObject *) {
          job.work();
          job.then();
          return true;
      }),
      m_context(std::make_unique<QObject>())
{
    m_store.setClock([&config] { return config.steadyMs(); });
}

Api::~Api() = default;

ApiReply Api::serverError(const QString &detail)
{
    qCWarning(lcApi) << "database error:" << detail;
    return refuse(QStringLiteral("server busy, try again"), 503);
}

void Api::decideAllDue()
{
    const qint64 now = m_config.nowMs();
    for (const GameRules &g : GameRules::all()) {
        QString error;
        if (!m_draws.decideDue(g, now, &error))
            qCWarning(lcApi) << "deciding the due draws of" << g.code << "failed:" << error;
    }
}

void Api::handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery, const QString &peer,
                 qint64 readMs, Done done)
{
    if (httpMethod != "GET")
        return done(refuse(QStringLiteral("only GET is served"), 405));
    if (rawQuery.size() > Query::kMaxBytes)
        return done(refuse(QStringLiteral("query too long"), 414));
    const QString prefix = QString::fromLatin1(kPrefix);
    const QString script = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    const GameRules *game = GameRules::byScript(script);
    if (!game && script != QLatin1String("login.php"))
        return done(refuse(QStringLiteral("not found"), 404));
    Query q;
    QString error;
    if (!q.parse(rawQuery, &error))
        return done(refuse(error));
    m_peer = peer;
    if (game)
        return done(gameScript(*game, q, readMs));
    loginScript(q, peer, std::move(done));
}

ApiReply Api::handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery, const QString &peer)
{
    auto answer = std::make_shared<std::optional<ApiReply>>();
    QEventLoop loop;
    handle(httpMethod, path, rawQuery, peer, m_config.steadyMs(), [answer, &loop](const ApiReply &r) {
        *answer = r;
        loop.quit();
    });
    if (!answer->has_value())
        loop.exec(); // the hash runs on a worker
    return answer->value();
}

void Api::loginScript(const Query &q, const QString &peer, Done done)
{
    const QString method = q.value(QStringLiteral("method"));
    if (method == QLatin1String("version"))
        return done(version());
    if (method == QLatin1String("login"))
        return login(q, peer, std::move(done));
    if (method == QLatin1String("checkgame"))
        return done(checkGame(q));
    if (method == QLatin1String("change"))
        return change(q, peer, std::move(done));
    done(method.isEmpty() ? refuseMissing(QStringLiteral("method")) : refuse(QStringLiteral("unknown method")));
}

ApiReply Api::gameScript(const GameRules &game, const Query &q, qint64 readMs)
{
    static const QStringList methods = {
        QStringLiteral("gameid"), QStringLiteral("getresult"), QStringLiteral("getbalance"),
        QStringLiteral("lastwon"), QStringLiteral("buyticket"), QStringLiteral("getallresult"),
        QStringLiteral("getusertickets"), QStringLiteral("cancleticket"), QStringLiteral("getreport")};
    const QString method = q.value(QStringLiteral("method"));
    if (method.isEmpty())
        return refuseMissing(QStringLiteral("method"));
    if (!methods.contains(method))
        return refuse(QStringLiteral("unknown method"));
    // Every answer reflects every draw that is due: a draw is decided (and its tickets
    // settled) before anything about it is read, even between two timer ticks.
    QString error;
    if (!m_draws.decideDue(game, m_config.nowMs(), &error))
        return serverError(error);
    switch (methods.indexOf(method)) {
    case 0: return details(game, q);
    case 1: return results(game);
    case 2: return balance(q);
    case 3: return lastWon(game, q);
    case 4: {
        // A terminal that lost the answer finds out from the ticket list; it can rely on the
        // ticket being there by the deadline or never.
        const Store::Deadline deadline(m_store, readMs + m_config.commitDeadlineMs);
        return buyTicket(game, q);
    }
    case 5: return allResults(game);
    case 6: return userTickets(game, q);
    case 7: {
        const Store::Deadline deadline(m_store, readMs + m_config.commitDeadlineMs);
        return cancelTicket(game, q);
    }
    default: return report(game, q);
    }
}

ApiReply Api::version()
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), m_config.clientVersion);
    o.insert(QStringLiteral("notice"), m_config.notice);
    return success(o);
}

bool Api::atLoginAddress(const Agent &agent, const QString &peer)
{
    return !agent.loginAddress.isNull() && agent.loginAddress == peer;
}

bool Api::countAttempt(qint64 agentId, qint64 nowSec)
{
    // Five in a row lock the agent there for five minutes; the fifth is still checked.
    return m_store.write([&] {
        return m_store.run(QStringLiteral("UPDATE agents SET"
                                          " locked_until = CASE WHEN failed_logins + 1 >= ? THEN ? ELSE locked_until END,"
                                          " failed_logins = CASE WHEN failed_logins + 1 >= ? THEN 0 ELSE failed_logins + 1 END"
                                          " WHERE id = ?"),
                           {LoginGuard::kNameFailures, nowSec + LoginGuard::kLockSeconds, LoginGuard::kNameFailures,
                            agentId});
    }) == Store::Written::Kept;
}

bool Api::clearCount(qint64 agentId)
{
    return m_store.run(QStringLiteral("UPDATE agents SET failed_logins = 0, locked_until = 0 WHERE id = ?"), {agentId});
}

void Api::checkPassword(PasswordCheck check)
{
    bool ok = false;
    const std::optional<Agent> agent = m_accounts.find(check.name, &ok);
    if (!ok)
        return check.done(serverError(m_store.lastError()));
    const qint64 nowSec = m_config.nowMs() / 1000;
    // At the agent's own address, the address of its last successful login, its count and
    // lock are the database's; everywhere else they are the guard's, per address and name.
    const bool own = agent && atLoginAddress(*agent, check.peer);
    LoginGuard::Own held;
    if (own)
        held.lockedUntil = agent->lockedUntil;
    // The agent's own terminal goes first; every other address after those that have made
    // fewer attempts, so a flood from many addresses delays none that is not flooding.
    const int rank = own ? 0 : 1 + m_guard.attempts(check.peer, nowSec);
    // Locked, or as many checks waiting as could reach a lock: answered without looking at
    // the password, alike for every name.
    if (!m_guard.admit(check.name, check.peer, nowSec, own ? &held : nullptr))
        return check.done(refuse(QStringLiteral("locked")));
    // The attempt counts now, before its check: at the agent's own address in the
    // database; anywhere else, and for a name that does not exist, the same statement runs
    // on no row, so neither path does less work than the other.
    if (!countAttempt(own ? agent->id : 0, nowSec)) {
        m_guard.dropped(check.name, check.peer, nowSec);
        return check.done(serverError(m_store.lastError()));
    }
    // An unknown name is checked against a hash that no password matches, with the same
    // work, so the answer and its time are those of a wrong password.
    static const Passwords::Hash nobody = [] {
        Passwords::Hash h;
        h.salt.resize(16);
        h.hash.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.salt.data()), 4);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.hash.data()), 8);
        return h;
    }();
    const Passwords::Hash stored = agent ? agent->password : nobody;
    auto right = std::make_shared<bool>(false);
    auto c = std::make_shared<PasswordCheck>(std::move(check));
    HashPool::Job job;
    job.source = c->peer;
    job.rank = rank;
    job.work = [right, password = c->password, stored] { *right = Passwords::verify(password, stored); };
    job.then = [this, c, right, exists = agent.has_value(), own] {
        const qint64 nowSec = m_config.nowMs() / 1000;
        const bool rightPassword = exists && *right;
        m_guard.checked(c->name, c->peer, nowSec, rightPassword, own);
        if (!rightPassword)
            return c->done(refuse(c->wrongText));
        // The agent as it is now: the hash took a while, and a bar or another login may
        // have come meanwhile. A lock may not: what was taken for a check is answered by
        // its password alone.
        bool ok = false;
        const std::optional<Agent> now = m_accounts.find(c->name, &ok);
        if (!ok || !now)
            return c->done(ok ? refuse(c->wrongText) : serverError(m_store.lastError()));
        c->onRight(*now);
    };
    // Put out of the queue by attempts that rank better, or no room: the attempt still counts.
    job.dropped = [this, c] {
        m_guard.dropped(c->name, c->peer, m_config.nowMs() / 1000);
        c->done(refuse(QStringLiteral("server busy, try again"), 503));
    };
    const std::function<void()> busy = job.dropped;
    if (!m_offload(std::move(job), m_context.get()))
        busy();
}

void Api::login(const Query &q, const QString &peer, Done done)
{
    const QString key = missing(q, {QStringLiteral("uname"), QStringLiteral("pass"), QStringLiteral("deviceid"),
                                    QStringLiteral("devicetype")});
    if (!key.isEmpty())
        return done(refuseMissing(key));
    const QString device = q.value(QStringLiteral("deviceid"));
    PasswordCheck check;
    check.name = q.value(QStringLiteral("uname"));
    check.password = q.value(QStringLiteral("pass"));
    check.peer = peer;
    check.wrongText = kBadLogin;
    check.done = done;
    check.onRight = [this, peer, device, done](const Agent &agent) { finishLogin(agent, peer, device, done); };
    checkPassword(std::move(check));
}

void Api::finishLogin(const Agent &agent, const QString &peer, const QString &device, const Done &done)
{
    // The password is right: the failure count starts again, and a lock that attempts taken
    // with this one set is lifted, whatever else refuses, so a refusal here (barred, another
    // device) still keeps that.
    ApiReply reply;
    const qint64 nowSec = m_config.nowMs() / 1000;
    const Store::Written w = m_store.write([&] {
        if (!clearCount(agent.id))
            return false;
        if (agent.barred) {
            reply = refuse(QStringLiteral("banned"));
            return true;
        }
        // The first successful login binds the device; the conditional UPDATE keeps two
        // first logins from different devices from both binding.
        if (!m_store.run(QStringLiteral("UPDATE agents SET device = ? WHERE id = ? AND device IS NULL"), {device, agent.id}))
            return false;
        bool ok = false;
        const QVariant bound = m_store.value(QStringLiteral("SELECT device FROM agents WHERE id = ?"), {agent.id}, &ok);
        if (!ok)
            return false;
        if (bound.toString() != device) {
            reply = refuse(QStringLiteral("wrong_device"));
            return true;
        }
        // Calls after login are bound to the address it came from.
        if (!m_store.run(QStringLiteral("UPDATE agents SET login_address = ?, login_at = ? WHERE id = ?"), {peer, nowSec, agent.id}))
            return false;
        QJsonObject o;
        o.insert(QStringLiteral("name"), agent.name);
        o.insert(QStringLiteral("balance"), agent.balance);
        reply = success(o);
        return true;
    });
    done(w == Store::Written::Kept ? reply : serverError(m_store.lastError()));
}

Api::AgentLookup Api::namedAgent(const Query &q, const QString &key)
{
    AgentLookup found;
    const QString name = q.value(key);
    if (name.isEmpty()) {
        found.refusal = refuseMissing(key);
        return found;
    }
    bool ok = false;
    found.agent = m_accounts.findKnown(name, &ok);
    if (!ok) {
        found.agent.reset();
        found.refusal = serverError(m_store.lastError());
    } else if (!found.agent || (m_config.bindToLoginAddress && !atLoginAddress(*found.agent, m_peer))) {
        found.agent.reset();
        found.refusal = refuse(QStringLiteral("unknown agent"));
    }
    return found;
}

ApiReply Api::checkGame(const Query &q)
{
    const AgentLookup found = namedAgent(q, QStringLiteral("uname"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    QJsonObject o;
    for (const QString &k : GameRules::switchKeys())
        o.insert(k, agent->switches.value(k));
    return success(o);
}

void Api::change(const Query &q, const QString &peer, Done done)
{
    const QString key = missing(q, {QStringLiteral("uname"), QStringLiteral("oldpass")});
    if (!key.isEmpty())
        return done(refuseMissing(key));
    if (!q.has(QStringLiteral("newpass")))
        return done(refuseMissing(QStringLiteral("newpass")));
    const QString newPass = q.value(QStringLiteral("newpass"));
    // A wrong old password counts like a failed login, or this would be a way round the lock.
    PasswordCheck check;
    check.name = q.value(QStringLiteral("uname"));
    check.password = q.value(QStringLiteral("oldpass"));
    check.peer = peer;
    check.wrongText = QStringLiteral("wrong old password");
    check.done = done;
    check.onRight = [this, peer, newPass, done](const Agent &agent) { finishChange(agent, peer, newPass, done); };
    checkPassword(std::move(check));
}

void Api::finishChange(const Agent &agent, const QString &peer, const QString &newPass, const Done &done)
{
    // The old password is right: the count starts again, as after a login.
    if (m_store.write([&] { return clearCount(agent.id); }) != Store::Written::Kept)
        return done(serverError(m_store.lastError()));
    if (newPass.size() < Accounts::minimumPasswordLength())
        return done(refuse(QStringLiteral("new password too short (at least %1 characters)").arg(Accounts::minimumPasswordLength())));
    // The new hash is made off the request thread too, in the address's turn.
    auto hash = std::make_shared<Passwords::Hash>();
    const QString name = agent.name;
    HashPool::Job job;
    job.source = peer;
    job.work = [hash, newPass] { *hash = Passwords::make(newPass); };
    job.then = [this, hash, name, done] {
        QString error;
        if (!m_accounts.setPasswordHash(name, *hash, &error))
            return done(serverError(error));
        done(success());
    };
    job.dropped = [done] { done(refuse(QStringLiteral("server busy, try again"), 503)); };
    const std::function<void()> busy = job.dropped;
    if (!m_offload(std::move(job), m_context.get()))
        busy();
}

bool Api::bettingOpen(const GameRules &game, qint64 gid, qint64 nowMs) const
{
    return gid == m_draws.openDraw(game, nowMs) && gid * 1000 - nowMs >= qint64(m_config.closeSeconds) * 1000;
}

ApiReply Api::details(const GameRules &game, const Query &q)
{
    const AgentLookup found = namedAgent(q, QStringLiteral("uname"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    const qint64 now = m_config.nowMs();
    const qint64 gid = m_draws.openDraw(game, now);
    const qint64 msLeft = gid * 1000 - now;
    QList<DecidedDraw> last;
    quint64 stamp = 0;
    QString error;
    if (!m_draws.recent(game, now, &last, &stamp, &error))
        return serverError(error);
    qint64 won = 0;
    if (!last.isEmpty() && !wonOn(game, agent->id, last.first().gid, last, stamp, &won))
        return serverError(m_store.lastError());
    QJsonObject o;
    o.insert(QStringLiteral("gameid"), gid);
    // The screens reach their draw moment when less than one second is left on their
    // countdown (it reads 00:00), so every screen is given one second more than is left:
    // the draw moment then comes at the draw, never before. Before it, the results asked at
    // the draw moment would still be the previous draw's. The 16-card screen counts down
    // to the draw itself, in fractions: the exact seconds left plus one. The other screens
    // take 10 s off a whole number: they are given the whole seconds rounded up plus one,
    // plus those ten, so their draw moment comes at the draw or within a second after it,
    // and their betting closes 10 to 11 seconds before the draw, ahead of the server's own
    // closing.
    if (game.decimalTimeleft)
        o.insert(QStringLiteral("timeleft"), msLeft / 1000.0 + 1.0);
    else
        o.insert(QStringLiteral("timeleft"), (msLeft + 999) / 1000 + 1 + 10);
    o.insert(QStringLiteral("result"), last.isEmpty() ? 0 : last.first().result);
    o.insert(QStringLiteral("ratio"), last.isEmpty() ? 1 : last.first().ratio);
    o.insert(QStringLiteral("won"), won);
    return success(o);
}

bool Api::wonOn(const GameRules &game, qint64 agentId, qint64 gid, const QList<DecidedDraw> &recent, quint64 stamp,
                qint64 *won)
{
    if (!stamp || recent.isEmpty() || recent.first().gid != gid) {
        bool ok = false;
        *won = m_store.value(QStringLiteral("SELECT COALESCE(SUM(win), 0) FROM tickets"
                                            " WHERE agent_id = ? AND game = ? AND gid = ? AND cancelled = 0"),
                             {agentId, game.code, gid}, &ok).toLongLong();
        return ok;
    }
    KeptWins &kept = m_wins[game.code];
    if (kept.stamp != stamp) {
        QList<Row> rows;
        if (!m_store.run(QStringLiteral("SELECT agent_id, SUM(win) FROM tickets"
                                        " WHERE game = ? AND gid = ? AND cancelled = 0 AND win <> 0 GROUP BY agent_id"),
                         {game.code, gid}, &rows))
            return false;
        kept.byAgent.clear();
        for (const Row &r : rows)
            kept.byAgent.insert(r[0].toLongLong(), r[1].toLongLong());
        kept.stamp = stamp;
    }
    *won = kept.byAgent.value(agentId, 0);
    return true;
}

ApiReply Api::results(const GameRules &game)
{
    QList<DecidedDraw> last;
    quint64 stamp = 0;
    QString error;
    if (!m_draws.recent(game, m_config.nowMs(), &last, &stamp, &error))
        return serverError(error);
    KeptAnswer &kept = m_results[game.code];
    if (stamp && kept.stamp == stamp)
        return kept.reply;
    last = last.mid(0, game.resultCount);
    QJsonObject o;
    for (int i = 0; i < last.size(); ++i) {
        const QString n = QString::number(i + 1);
        o.insert(QStringLiteral("r") + n, last[i].result);
        o.insert(QStringLiteral("t") + n,
                 QDateTime::fromSecsSinceEpoch(last[i].gid).toLocalTime().toString(QStringLiteral("hh:mm")));
        o.insert(QStringLiteral("x") + n, last[i].ratio);
    }
    kept = {stamp, success(o)};
    return kept.reply;
}

ApiReply Api::balance(const Query &q)
{
    const AgentLookup found = namedAgent(q, QStringLiteral("uname"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    QJsonObject o;
    o.insert(QStringLiteral("balance"), agent->balance);
    return success(o);
}

ApiReply Api::lastWon(const GameRules &game, const Query &q)
{
    const QString key = missing(q, {QStringLiteral("uname"), QStringLiteral("gid")});
    if (!key.isEmpty())
        return refuseMissing(key);
    qint64 gid = 0;
    if (!parseWhole(q.value(QStringLiteral("gid")), &gid) || gid < 0)
        return refuse(QStringLiteral("invalid gid"));
    const AgentLookup found = namedAgent(q, QStringLiteral("uname"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    QList<DecidedDraw> last;
    quint64 stamp = 0;
    QString error;
    if (!m_draws.recent(game, m_config.nowMs(), &last, &stamp, &error))
        return serverError(error);
    qint64 won = 0;
    if (!wonOn(game, agent->id, gid, last, stamp, &won))
        return serverError(m_store.lastError());
    QJsonObject o;
    o.insert(QStringLiteral("won"), won);
    return success(o);
}

ApiReply Api::buyTicket(const GameRules &game, const Query &q)
{
    QStringList keys = {QStringLiteral("player"), QStringLiteral("gameid")};
    for (int i = 1; i <= game.stakes; ++i)
        keys.append(QStringLiteral("no%1").arg(i));
    keys.append(QStringLiteral("total"));
    const QString key = missing(q, keys);
    if (!key.isEmpty())
        return refuseMissing(key);

    qint64 gid = 0;
    if (!parseWhole(q.value(QStringLiteral("gameid")), &gid) || gid < 0)
        return refuse(QStringLiteral("invalid gameid"));
    QStringList stakes;
    qint64 sum = 0;
    for (int i = 1; i <= game.stakes; ++i) {
        qint64 stake = 0;
        if (!parseWhole(q.value(QStringLiteral("no%1").arg(i)), &stake) || stake > std::numeric_limits<qint32>::max())
            return refuse(QStringLiteral("invalid stake no%1").arg(i));
        if (stake < 0)
            return refuse(QStringLiteral("negative stake no%1").arg(i));
        // The Number board has ten numbers; its last two positions are never staked.
        if (i > game.cards && stake != 0)
            return refuse(QStringLiteral("invalid stake no%1").arg(i));
        sum += stake;
        stakes.append(QString::number(stake));
    }
    qint64 total = 0;
    if (!parseWhole(q.value(QStringLiteral("total")), &total))
        return refuse(QStringLiteral("invalid total"));
    if (total != sum)
        return refuse(QStringLiteral("total does not match the stakes"));
    if (total == 0)
        return refuse(QStringLiteral("empty ticket"));

    const AgentLookup found = namedAgent(q, QStringLiteral("player"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    if (agent->barred)
        return refuse(QStringLiteral("banned"));
    if (!game.switchKey.isEmpty() && agent->switches.value(game.switchKey) != 0)
        return refuse(QStringLiteral("game switched off"));
    const qint64 now = m_config.nowMs();
    if (!bettingOpen(game, gid, now))
        return refuse(QStringLiteral("draw closed"));

    // One write: the draw's row is held shared while the ticket is stored, so a process
    // deciding the draw waits for it (and then settles it), or has decided it already (and
    // the ticket is refused); the balance is debited only if it covers the total.
    ApiReply reply;
    const QString stakeList = stakes.join(QLatin1Char(','));
    auto sold = [&](qint64 ticketId, qint64 balanceAfter) {
        QJsonObject o;
        o.insert(QStringLiteral("ticketid"), QString::number(ticketId));
        o.insert(QStringLiteral("balance"), balanceAfter);
        reply = success(o);
    };
    if (m_store.kind() == Store::Kind::Postgres) {
        // Nearly every purchase: one statement straight in the commit group, with no savepoint
        // of its own. Every rule is in its WHERE clauses and it waits for no lock (SKIP
        // LOCKED), so it writes all or nothing and fails only if something is badly wrong,
        // and then the whole group is rolled back and every purchase in it answered 503.
        // Holding the agent's row keeps any other lock on it away from the ticket's and the
        // ledger entry's reference checks. Where the draw has no row yet in this database,
        // or its row or the agent's is held by another transaction (a draw being decided, a
        // purchase in another process), the purchase goes the careful way below instead.
        static const QString kBuyInGroup = QStringLiteral(
            "WITH e AS (SELECT 1 FROM draws WHERE game = ? AND gid = ?),"
            " d AS (SELECT result FROM draws WHERE game = ? AND gid = ? FOR SHARE SKIP LOCKED),"
            " g AS (SELECT id FROM agents WHERE id = ? AND EXISTS (SELECT 1 FROM d WHERE result IS NULL)"
            "       FOR NO KEY UPDATE SKIP LOCKED),"
            " a AS (UPDATE agents SET balance = balance - ? WHERE id IN (SELECT id FROM g) AND balance >= ?"
            "       RETURNING balance),"
            " t AS (INSERT INTO tickets (agent_id, game, gid, stakes, total, created_at)"
            "       SELECT ?::bigint, ?::text, ?::bigint, ?::text, ?::bigint, ?::bigint FROM a RETURNING id),"
            " l AS (INSERT INTO ledger (agent_id, amount, kind, ticket_id, created_at)"
            "       SELECT ?::bigint, ?::bigint, 'purchase', id, ?::bigint FROM t)"
            " SELECT (SELECT COUNT(*) FROM e), (SELECT COUNT(*) FROM d), (SELECT COUNT(*) FROM d WHERE result IS NULL),"
            " (SELECT COUNT(*) FROM g), (SELECT balance FROM a), (SELECT id FROM t)");
        const QVariantList inGroup = {game.code, gid, game.code, gid, agent->id, total, total,
                                      agent->id, game.code, gid, stakeList, total, now / 1000,
                                      agent->id, -total, now / 1000};
        bool careful = false;
        const Store::Written fast = m_store.writeInGroup([&] {
            QList<Row> rows;
            if (!m_store.run(kBuyInGroup, inGroup, &rows) || rows.size() != 1)
                return false;
            const Row &r = rows[0];
            const bool open = r.value(2).toLongLong() == 1;
            if (r.value(0).toLongLong() == 0 || r.value(1).toLongLong() == 0 || (open && r.value(3).toLongLong() == 0)) {
                careful = true; // nothing was written
                return false;
            }
            if (!open) {
                reply = refuse(QStringLiteral("draw closed"));
                return false;
            }
            if (r.value(5).isNull()) {
                reply = refuse(QStringLiteral("low balance"));
                return false;
            }
            sold(r.value(5).toLongLong(), r.value(4).toLongLong());
            return true;
        });
        if (fast == Store::Written::Failed)
            return serverError(m_store.lastError());
        if (!careful)
            return reply;
        // One statement, one round trip, with the same rules as the steps below: the draw's
        // row held shared and still undecided, the balance debited only if it covers the
        // total, the ticket and its ledger entry written with the debit, or nothing at all.
        // Its locks come in the same order (the draw, then the agent).
        static const QString kBuy = QStringLiteral(
            "WITH d AS (SELECT result FROM draws WHERE game = ? AND gid = ? FOR SHARE),"
            " a AS (UPDATE agents SET balance = balance - ? WHERE id = ? AND balance >= ?"
            "       AND EXISTS (SELECT 1 FROM d WHERE result IS NULL) RETURNING balance),"
            " t AS (INSERT INTO tickets (agent_id, game, gid, stakes, total, created_at)"
            "       SELECT ?::bigint, ?::text, ?::bigint, ?::text, ?::bigint, ?::bigint FROM a RETURNING id),"
            " l AS (INSERT INTO ledger (agent_id, amount, kind, ticket_id, created_at)"
            "       SELECT ?::bigint, ?::bigint, 'purchase', id, ?::bigint FROM t)"
            " SELECT (SELECT COUNT(*) FROM d), (SELECT COUNT(*) FROM d WHERE result IS NULL),"
            " (SELECT balance FROM a), (SELECT id FROM t)");
        const QVariantList binds = {game.code, gid, total, agent->id, total,
                                    agent->id, game.code, gid, stakeList, total, now / 1000,
                                    agent->id, -total, now / 1000};
        const Store::Written w = m_store.write([&] {
            QList<Row> rows;
            if (!m_store.run(kBuy, binds, &rows) || rows.size() != 1)
                return false;
            if (rows[0].value(0).toLongLong() == 0) {
                // The draw's first ticket in this database: its row, then the purchase again.
                if (!m_store.run(QStringLiteral("INSERT INTO draws (game, gid) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                                 {game.code, gid})
                    || !m_store.run(kBuy, binds, &rows) || rows.size() != 1 || rows[0].value(0).toLongLong() == 0)
                    return false;
            }
            const Row &r = rows[0];
            if (r.value(1).toLongLong() == 0) {
                // Another process may have decided it already if its clock runs ahead of ours.
                reply = refuse(QStringLiteral("draw closed"));
                return false;
            }
            if (r.value(3).isNull()) {
                reply = refuse(QStringLiteral("low balance"));
                return false;
            }
            sold(r.value(3).toLongLong(), r.value(2).toLongLong());
            return true;
        });
        return w == Store::Written::Failed ? serverError(m_store.lastError()) : reply;
    }
    const Store::Written w = m_store.write([&] {
        if (!m_store.run(QStringLiteral("INSERT INTO draws (game, gid) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                         {game.code, gid}))
            return false;
        bool ok = false;
        const QVariant decided = m_store.value(
            QStringLiteral("SELECT result FROM draws WHERE game = ? AND gid = ?") + m_store.forShare(), {game.code, gid}, &ok);
        if (!ok)
            return false;
        // Another process may have decided it already if its clock runs ahead of ours.
        if (!decided.isNull()) {
            reply = refuse(QStringLiteral("draw closed"));
            return false;
        }
        bool covered = false;
        qint64 balanceAfter = 0;
        if (!m_accounts.debit(agent->id, total, &covered, &balanceAfter))
            return false;
        if (!covered) {
            reply = refuse(QStringLiteral("low balance"));
            return false;
        }
        QList<Row> inserted;
        if (!m_store.run(QStringLiteral("INSERT INTO tickets (agent_id, game, gid, stakes, total, created_at)"
                                        " VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
                         {agent->id, game.code, gid, stakeList, total, now / 1000}, &inserted)
            || inserted.size() != 1)
            return false;
        const qint64 ticketId = inserted.first().value(0).toLongLong();
        if (!m_accounts.record(agent->id, -total, QStringLiteral("purchase"), ticketId, now / 1000))
            return false;
        sold(ticketId, balanceAfter);
        return true;
    });
    return w == Store::Written::Failed ? serverError(m_store.lastError()) : reply;
}

ApiReply Api::allResults(const GameRules &game)
{
    QList<DecidedDraw> last;
    quint64 stamp = 0;
    QString error;
    if (!m_draws.recent(game, m_config.nowMs(), &last, &stamp, &error))
        return serverError(error);
    KeptAnswer &kept = m_allResults[game.code];
    if (stamp && kept.stamp == stamp)
        return kept.reply;
    last = last.mid(0, kAllResults);
    QJsonArray list;
    for (const DecidedDraw &d : last) {
        QJsonObject o;
        o.insert(QStringLiteral("game_id"), d.gid);
        o.insert(QStringLiteral("ratio"), d.ratio);
        o.insert(QStringLiteral("result"), d.result);
        list.append(o);
    }
    QJsonObject o;
    o.insert(QStringLiteral("results"), list);
    kept = {stamp, success(o)};
    return kept.reply;
}

ApiReply Api::userTickets(const GameRules &game, const Query &q)
{
    const AgentLookup found = namedAgent(q, QStringLiteral("dealer"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT t.id, t.stakes, t.total, t.win, t.gid, d.result, d.ratio FROM tickets t"
                                    " LEFT JOIN draws d ON d.game = t.game AND d.gid = t.gid"
                                    " WHERE t.agent_id = ? AND t.game = ? AND t.cancelled = 0"
                                    " ORDER BY t.id DESC LIMIT ?"),
                     {agent->id, game.code, kTicketList}, &rows))
        return serverError(m_store.lastError());
    QJsonArray list;
    for (const Row &r : rows) {
        QJsonObject t;
        t.insert(QStringLiteral("id"), QString::number(r[0].toLongLong()));
        const QStringList stakes = r[1].toString().split(QLatin1Char(','));
        for (int i = 0; i < game.stakes; ++i)
            t.insert(QStringLiteral("no%1").arg(i + 1), stakes.value(i, QStringLiteral("0")));
        t.insert(QStringLiteral("total"), QString::number(r[2].toLongLong()));
        t.insert(QStringLiteral("win_amount"), QString::number(r[3].toLongLong()));
        t.insert(QStringLiteral("game_id"), r[4].toLongLong());
        const bool decided = !r[5].isNull();
        t.insert(QStringLiteral("result"), decided ? r[5].toInt() : 0);
        t.insert(QStringLiteral("xratio"), decided ? r[6].toInt() : 0);
        list.append(t);
    }
    QJsonObject o;
    o.insert(QStringLiteral("tickets"), list);
    return success(o);
}

ApiReply Api::cancelTicket(const GameRules &game, const Query &q)
{
    const QString key = missing(q, {QStringLiteral("dealer"), QStringLiteral("ticketid"), QStringLiteral("price"),
                                    QStringLiteral("gameid")});
    if (!key.isEmpty())
        return refuseMissing(key);
    qint64 ticketId = 0, price = 0, gid = 0;
    if (!parseWhole(q.value(QStringLiteral("ticketid")), &ticketId))
        return refuse(QStringLiteral("invalid ticketid"));
    if (!parseWhole(q.value(QStringLiteral("price")), &price))
        return refuse(QStringLiteral("invalid price"));
    if (!parseWhole(q.value(QStringLiteral("gameid")), &gid))
        return refuse(QStringLiteral("invalid gameid"));
    const AgentLookup found = namedAgent(q, QStringLiteral("dealer"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;

    // The draw's row is held shared, as for a purchase: a draw being decided waits for the
    // refund, or was decided first (and the ticket settled); the ticket's row is changed
    // only if it is not cancelled yet, so two cancellations refund once.
    ApiReply reply;
    const Store::Written w = m_store.write([&] {
        QList<Row> rows;
        if (!m_store.run(QStringLiteral("SELECT agent_id, game, gid, total, cancelled FROM tickets WHERE id = ?"),
                         {ticketId}, &rows))
            return false;
        // Someone else's ticket is answered as if it did not exist.
        if (rows.isEmpty() || rows.first()[0].toLongLong() != agent->id || rows.first()[1].toString() != game.code) {
            reply = refuse(QStringLiteral("ticket not found"));
            return false;
        }
        const Row &t = rows.first();
        if (t[4].toInt() != 0) {
            reply = refuse(QStringLiteral("already cancelled"));
            return false;
        }
        const qint64 ticketDraw = t[2].toLongLong();
        bool ok = false;
        const QVariant decided = m_store.value(QStringLiteral("SELECT result FROM draws WHERE game = ? AND gid = ?")
                                                   + m_store.forShare(),
                                               {game.code, ticketDraw}, &ok);
        if (!ok)
            return false;
        if (!decided.isNull() || !bettingOpen(game, ticketDraw, m_config.nowMs())) {
            reply = refuse(QStringLiteral("draw closed"));
            return false;
        }
        if (gid != ticketDraw) {
            reply = refuse(QStringLiteral("gameid does not match the ticket"));
            return false;
        }
        const qint64 total = t[3].toLongLong();
        if (price != total) {
            reply = refuse(QStringLiteral("price does not match the ticket"));
            return false;
        }
        qint64 affected = 0;
        if (!m_store.run(QStringLiteral("UPDATE tickets SET cancelled = 1 WHERE id = ? AND cancelled = 0"), {ticketId},
                         nullptr, &affected))
            return false;
        if (affected != 1) { // cancelled meanwhile, by another process
            reply = refuse(QStringLiteral("already cancelled"));
            return false;
        }
        qint64 balanceAfter = 0;
        if (!m_accounts.post(agent->id, total, QStringLiteral("refund"), ticketId, m_config.nowMs() / 1000, &balanceAfter))
            return false;
        QJsonObject o;
        o.insert(QStringLiteral("balance"), balanceAfter);
        reply = success(o);
        return true;
    });
    return w == Store::Written::Failed ? serverError(m_store.lastError()) : reply;
}

ApiReply Api::report(const GameRules &game, const Query &q)
{
    const QString key = missing(q, {QStringLiteral("player"), QStringLiteral("startdate"), QStringLiteral("endate")});
    if (!key.isEmpty())
        return refuseMissing(key);
    QDate from, to;
    if (!parseDate(q.value(QStringLiteral("startdate")), &from))
        return refuse(QStringLiteral("invalid startdate"));
    if (!parseDate(q.value(QStringLiteral("endate")), &to))
        return refuse(QStringLiteral("invalid endate"));
    if (from > to)
        return refuse(QStringLiteral("startdate after endate"));
    const AgentLookup found = namedAgent(q, QStringLiteral("player"));
    if (!found.agent)
        return found.refusal;
    const std::optional<Agent> &agent = found.agent;
    // Both dates count whole, in the server's local time: [from 00:00, day after to 00:00).
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT COALESCE(SUM(total), 0), COALESCE(SUM(win), 0) FROM tickets"
                                    " WHERE agent_id = ? AND game = ? AND cancelled = 0"
                                    " AND created_at >= ? AND created_at < ?"),
                     {agent->id, game.code, localMidnight(from), localMidnight(to.addDays(1))}, &rows)
        || rows.isEmpty())
        return serverError(m_store.lastError());
    const qint64 sales = rows.first()[0].toLongLong();
    const qint64 wins = rows.first()[1].toLongLong();
    const qint64 commission = sales * agent->commissionBp / 10000; // sales >= 0: rounds down
    QJsonObject o;
    o.insert(QStringLiteral("tsales"), sales);
    o.insert(QStringLiteral("twins"), wins);
    o.insert(QStringLiteral("tcomission"), commission);
    o.insert(QStringLiteral("end"), sales - wins);
    o.insert(QStringLiteral("ntp"), sales - wins - commission);
    return success(o);
}
