#pragma once
// The draw schedule of each game and the deciding of draws. Draw times are multiples of
// the game's interval in Unix seconds; the draw open for betting is the next one after
// now. A draw is decided once: the conditional UPDATE of its row inside a write
// transaction lets exactly one process (or one call) win, and that transaction also
// credits every winning ticket of the draw. Purchases and cancellations hold the draw's
// row shared, so no ticket comes or goes while its draw is being decided.
#include "Accounts.h"
#include "games/GameRules.h"
#include "ServerConfig.h"
#include "store/Store.h"

#include <QHash>
#include <QList>
#include <memory>

struct DecidedDraw
{
    qint64 gid = 0;
    int result = 0;
    int ratio = 1;
};

class DrawBook
{
public:
    DrawBook(Store &store, Accounts &accounts, const ServerConfig &config)
        : m_store(store), m_accounts(accounts), m_config(config) {}

    qint64 openDraw(const GameRules &game, qint64 nowMs) const;
    int payout(const GameRules &game) const;
    // Decides every draw of the game that is due at nowMs and not decided yet: draws that
    // have tickets, and the scheduled draws since the last decided one (at most the last
    // hundred, so a long stop does not fill the database with empty draws).
    bool decideDue(const GameRules &game, qint64 nowMs, QString *error);
    // Newest first.
    bool latest(const GameRules &game, int count, QList<DecidedDraw> *out, QString *error);
    // The newest kRecent decided draws of the game, newest first, for an answer given at
    // nowMs once decideDue(game, nowMs) has held. Decided draws never change, so the list
    // is kept in memory from one due draw to the next: no other process can decide a newer
    // one before the next draw is due. *stamp is the same non-zero number for as long as
    // the list kept is unchanged, and 0 when the list was read afresh and must not be kept
    // by the caller either: within kPeerMarginMs of the next draw (a process whose clock
    // runs a little ahead may be deciding it), and when the database holds a draw decided
    // ahead of this process's schedule (or lacks the due one). A list read with decisions
    // of this process whose commit then fails is dropped.
    bool recent(const GameRules &game, qint64 nowMs, QList<DecidedDraw> *out, quint64 *stamp, QString *error);
    static constexpr int kRecent = 100;
    static constexpr qint64 kPeerMarginMs = 2000;
    // Ms until the next draw of the game is due, for the schedule timer.
    qint64 msUntilNextDraw(const GameRules &game, qint64 nowMs) const;

    static int drawResult(const GameRules &game);
    static int drawRatio();
    static qint64 win(const QString &stakes, int result, int payout, int ratio);

private:
    // Within the write: decides one draw unless someone has already (*mine false).
    bool decideOne(const GameRules &game, qint64 gid, qint64 nowSec, DecidedDraw *out, bool *mine);
    // Within the write: credits every winning ticket of the draws this process decided.
    bool settle(const GameRules &game, const QHash<qint64, DecidedDraw> &decided, qint64 nowSec);
    Store &m_store;
    Accounts &m_accounts;
    const ServerConfig &m_config;
    QHash<QString, qint64> m_ensuredThrough; // newest draw time known decided, per game

    struct Recent
    {
        qint64 lastDue = 0; // the due draw the list was read for
        quint64 stamp = 0;
        QList<DecidedDraw> draws;
    };
    QHash<QString, Recent> m_recent;     // per game
    quint64 m_stamps = 0;
    std::shared_ptr<DrawBook *> m_self = std::make_shared<DrawBook *>(this); // for commits that come after it
};
