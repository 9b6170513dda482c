#pragma once
// The terminal's HTTPS API without the transport: a request (method, path, raw query and
// the client's address) in, one JSON object with "message" out. The HTTP front end and the
// unit tests both call handle(); nothing here touches a socket. Password hashing, the slow
// part of a login or a password change, runs through the offload: inline unless the server
// gives it worker threads, and then the answer comes once the hash is done.
#include "Accounts.h"
#include "DrawBook.h"
#include "LoginGuard.h"
#include "Query.h"
#include "ServerConfig.h"
#include "Store.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>

struct ApiReply
{
    int status = 200;
    QJsonObject body;
};

class Api
{
public:
    using Done = std::function<void(const ApiReply &)>;
    // Runs work elsewhere and then `then` on the thread of context; false when it cannot
    // take the work now.
    using Offload = std::function<bool(std::function<void()> work, QObject *context, std::function<void()> then)>;

    Api(Store &store, const ServerConfig &config);
    ~Api();

    // Calls done once with the answer: at once, or after a password hash.
    void handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery, const QString &peer,
                Done done);
    // The same, waiting for the answer.
    ApiReply handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery,
                    const QString &peer = QString());
    void setOffload(Offload offload) { m_offload = std::move(offload); }

    DrawBook &draws() { return m_draws; }
    Accounts &accounts() { return m_accounts; }
    // Decides every due draw of every game; the schedule timer calls it.
    void decideAllDue();

    static constexpr const char *kPrefix = "/cp/api/";

private:
    void loginScript(const Query &q, const QString &peer, Done done);
    ApiReply gameScript(const GameRules &game, const Query &q, qint64 arrivedMs);

    ApiReply version();
    void login(const Query &q, const QString &peer, Done done);
    void finishLogin(const std::optional<Agent> &agent, const QString &name, const QString &peer, const QString &device,
                     bool rightPassword, const Done &done);
    ApiReply checkGame(const Query &q);
    void change(const Query &q, const QString &peer, Done done);
    void finishChange(const std::optional<Agent> &agent, const QString &name, const QString &peer,
                      const QString &newPass, bool rightPassword, const Done &done);

    ApiReply details(const GameRules &game, const Query &q);
    ApiReply results(const GameRules &game);
    ApiReply balance(const Query &q);
    ApiReply lastWon(const GameRules &game, const Query &q);
    ApiReply buyTicket(const GameRules &game, const Query &q);
    ApiReply allResults(const GameRules &game);
    ApiReply userTickets(const GameRules &game, const Query &q);
    ApiReply cancelTicket(const GameRules &game, const Query &q);
    ApiReply report(const GameRules &game, const Query &q);

    // Records a wrong password; five in a row lock the account for five minutes.
    bool noteFailedLogin(const Agent &agent, qint64 nowSec);
    // Whether peer is the address of the agent's last successful login.
    static bool atLoginAddress(const Agent &agent, const QString &peer);
    // The lock that applies to a password check of name (agent when it exists) from peer:
    // true when it is locked. The agent's own address has its lock in the database; every
    // other address has its own, in memory.
    bool locked(const std::optional<Agent> &agent, const QString &name, const QString &peer, qint64 nowSec) const;
    // Counts a wrong password toward the locks that apply; false on a database error.
    bool countFailure(const std::optional<Agent> &agent, const QString &name, const QString &peer, qint64 nowSec);
    // Verifies a password off the request thread (an unknown name against a hash no
    // password matches, at the same cost), then calls then(right) on the request thread.
    void verifyLater(const QString &password, const std::optional<Agent> &agent, std::function<void(bool)> then,
                     const Done &busy);
    bool bettingOpen(const GameRules &game, qint64 gid, qint64 nowMs) const;

    ApiReply serverError(const QString &detail);
    // The agent a request names under `key`, or the answer to send instead: a missing
    // name, an unknown agent, or a database failure.
    struct AgentLookup
    {
        std::optional<Agent> agent;
        ApiReply refusal;
    };
    // With address binding on, an agent whose last successful login came from another
    // address than the request's is refused like an unknown one.
    AgentLookup namedAgent(const Query &q, const QString &key);

    Store &m_store;
    const ServerConfig &m_config;
    Accounts m_accounts;
    DrawBook m_draws;
    LoginGuard m_guard;
    Offload m_offload;
    std::unique_ptr<QObject> m_context; // continuations of offloaded work die with the Api
    QString m_peer;                     // the address of the request being answered
};
