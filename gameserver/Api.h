#pragma once
// The terminal's HTTPS API without the transport: a request (method, path, raw query)
// in, one JSON object with "message" out. The HTTP front end and the unit tests both
// call handle(); nothing here touches a socket.
#include "Accounts.h"
#include "DrawBook.h"
#include "Query.h"
#include "ServerConfig.h"
#include "Store.h"

#include <QJsonObject>

struct ApiReply
{
    int status = 200;
    QJsonObject body;
};

class Api
{
public:
    Api(Store &store, const ServerConfig &config);

    ApiReply handle(const QByteArray &httpMethod, const QString &path, const QByteArray &rawQuery);

    DrawBook &draws() { return m_draws; }
    Accounts &accounts() { return m_accounts; }
    // Decides every due draw of every game; the schedule timer calls it.
    void decideAllDue();

    static constexpr const char *kPrefix = "/cp/api/";

private:
    ApiReply loginScript(const Query &q);
    ApiReply gameScript(const GameRules &game, const Query &q);

    ApiReply version();
    ApiReply login(const Query &q);
    ApiReply checkGame(const Query &q);
    ApiReply change(const Query &q);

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
    bool bettingOpen(const GameRules &game, qint64 gid, qint64 nowMs) const;

    ApiReply serverError(const QString &detail);
    // The agent a request names under `key`, or the answer to send instead: a missing
    // name, an unknown agent, or a database failure.
    struct AgentLookup
    {
        std::optional<Agent> agent;
        ApiReply refusal;
    };
    AgentLookup namedAgent(const Query &q, const QString &key);
    // The lock and the password check that login and password change share: "locked",
    // or wrongText after counting the failure toward the lock; nothing when it is right.
    std::optional<ApiReply> checkPassword(const Agent &agent, const QString &given, qint64 nowSec,
                                          const QString &wrongText);

    Store &m_store;
    const ServerConfig &m_config;
    Accounts m_accounts;
    DrawBook m_draws;
};
