#pragma once
// The terminal's HTTPS API without the transport: a request (method, path, raw query and
// the client's address) in, one JSON object with "message" out. The HTTP front end and the
// unit tests both call handle(); nothing here touches a socket. Password hashing, the slow
// part of a login or a password change, runs through the offload: inline unless the server
// gives it worker threads (a HashPool, which takes each address in its turn), and then the
// answer comes once the hash is done.
#include "Accounts.h"
#include "DrawBook.h"
#include "HashPool.h"
#include "LoginGuard.h"
#include "Query.h"
#include "ServerConfig.h"
#include "store/Store.h"

#include <QHash>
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
    // Runs a job's work elsewhere and then its `then` on the thread of context (or its
    // `dropped`, when it is put out of the queue); false when it cannot take the job now.
    using Offload = std::function<bool(HashPool::Job job, QObject *context)>;

    Api(Store &store, const ServerConfig &config);
    ~Api();

    // Calls done once with the answer: at once, or after a password hash. readMs: when the
    // whole request had been read (steadyMs()), which is where the commit deadline of a
    // purchase or cancellation counts from, however long the request then waited here.
    void handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery, const QString &peer,
                qint64 readMs, Done done);
    // The same for a request read now, waiting for the answer.
    ApiReply handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery,
                    const QString &peer = QString());
    // The steady clock deadlines are counted on (ServerConfig::steadyMs); the HTTP front reads
    // it on its own threads as each request is complete.
    qint64 steadyMs() const { return m_config.steadyMs(); }
    void setOffload(Offload offload) { m_offload = std::move(offload); }

    DrawBook &draws() { return m_draws; }
    Accounts &accounts() { return m_accounts; }
    // Decides every due draw of every game; the schedule timer calls it.
    void decideAllDue();

    static constexpr const char *kPrefix = "/cp/api/";

private:
    void loginScript(const Query &q, const QString &peer, Done done);
    ApiReply gameScript(const GameRules &game, const Query &q, qint64 readMs);

    ApiReply version();
    void login(const Query &q, const QString &peer, Done done);
    void finishLogin(const Agent &agent, const QString &peer, const QString &device, const Done &done);
    ApiReply checkGame(const Query &q);
    void change(const Query &q, const QString &peer, Done done);
    void finishChange(const Agent &agent, const QString &peer, const QString &newPass, const Done &done);

    ApiReply details(const GameRules &game, const Query &q);
    ApiReply results(const GameRules &game);
    ApiReply balance(const Query &q);
    ApiReply lastWon(const GameRules &game, const Query &q);
    ApiReply buyTicket(const GameRules &game, const Query &q);
    ApiReply allResults(const GameRules &game);
    ApiReply userTickets(const GameRules &game, const Query &q);
    ApiReply cancelTicket(const GameRules &game, const Query &q);
    ApiReply report(const GameRules &game, const Query &q);

    // The steps a login and a password change share: the agent is found, the attempt
    // counted as it arrives (or refused, locked), its password verified off the request
    // thread in its address's turn, and the answer given: wrongText for a wrong password or
    // a name that does not exist, onRight with the agent as it is then for a right one.
    struct PasswordCheck
    {
        QString name;
        QString password;
        QString peer;
        QString wrongText;
        Done done;
        std::function<void(const Agent &)> onRight;
    };
    void checkPassword(PasswordCheck check);
    // Counts an attempt at the agent's own address (agentId 0: none); false on a database error.
    bool countAttempt(qint64 agentId, qint64 nowSec);
    // Within a write, after a right password: the count starts again, and a lock that the
    // attempts taken with it set is lifted.
    bool clearCount(qint64 agentId);
    // Whether peer is the address of the agent's last successful login.
    static bool atLoginAddress(const Agent &agent, const QString &peer);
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
    // An answer that is the same for every agent while the decided draws it was made from
    // are: built once per game for each list DrawBook::recent() keeps (its stamp).
    struct KeptAnswer
    {
        quint64 stamp = 0;
        ApiReply reply;
    };
    QHash<QString, KeptAnswer> m_results;    // getresult, per game
    QHash<QString, KeptAnswer> m_allResults; // getallresult, per game
    // What each agent won on the newest decided draw: settled in the transaction that
    // decided it, so it stays as it is with the list it came from. Read for all agents at
    // once, at the first details or lastwon that asks for that draw.
    struct KeptWins
    {
        quint64 stamp = 0;
        QHash<qint64, qint64> byAgent; // agent id -> won; absent: nothing
    };
    QHash<QString, KeptWins> m_wins; // per game
    // What the agent won on draw gid of the game: from the wins kept for the newest decided
    // draw when gid is that draw and the list is kept (stamp), else from the database.
    bool wonOn(const GameRules &game, qint64 agentId, qint64 gid, const QList<DecidedDraw> &recent, quint64 stamp,
               qint64 *won);
};
