#pragma once
// Finding out what became of a sale or a cancellation whose answer was lost (the request
// left, then a time-out, a dropped connection or an unreadable answer): the server's ticket
// list says it, never a guess. The board asks through StakeBoard::findOutSale, the history
// through its cancellation; the reading of the list and when to read it are here.
//
// A server may commit a moment after the answer was lost (a proxy in front of it gave up
// first, or the answer timed out while it was still working), so a list without the ticket
// proves nothing at first: the list is asked again, and only one asked once the settle time
// (StaticStrings::settleSeconds) has passed since the request left settles "not made". A
// list that shows it made settles it at any time.
//
// Until it settles, a check is kept in the stored settings (UnsettledSale,
// UnsettledCancellation): a screen left or a terminal restarted does not end it, and the
// board or history of that game opened by that agent goes on with it.
#include "core/Answer.h"
#include "core/Protocol.h"

#include <QList>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// A ticket as a board's purchase sent it.
struct SentTicket
{
    QString game;       // the code of its game ("12card")
    QString gameId;     // the draw it was sent for
    QStringList stakes; // "no1", "no2", ... in the order sent, as sent
    qint64 total = 0;

    static SentTicket of(const QString &game, const QString &gameId, const QVector<int> &stakes, qint64 total);
};

// A sale whose outcome is unknown, kept in the stored settings from the moment its answer
// was lost until its check settles, so that leaving the screen or restarting the terminal
// does not end the check: the board of that game opened by that agent resumes it.
struct UnsettledSale
{
    QString agent;       // the stored "uname" of the agent who sent it
    QString game;        // the code of its game ("12card")
    QString gameId;      // the draw it was sent for
    QVector<int> stakes; // the board's priced positions in canonical order, as sent
    qint64 total = 0;
    qint64 sentAtMs = 0; // SaleCheck::wallClockMs() when the request left
    QStringList known;   // the ticket ids of that draw the terminal had been told of then
};

// A cancellation whose outcome is unknown, kept the same way for the history of its game.
struct UnsettledCancellation
{
    QString agent;
    QString game;
    QString ticketId;
    qint64 sentAtMs = 0;
};

namespace SaleCheck {

enum class Found { Sold, NotSold, Unknown };

struct Finding
{
    Found found = Found::Unknown;
    QString ticketId; // when sold
    bool listRead = false; // the answer held a ticket list
    QString why;      // for the log
};

// What a ticket list answer says of a sent ticket. The sale is the one listed ticket of its
// draw with exactly its stakes and total whose id is not among `known` (the tickets this
// terminal was already told of); none such: not sold. A list that cannot be read, or more
// than one such ticket: unknown.
Finding read(const Answer &list, const SentTicket &sent, const QStringList &known);

// Whether the ticket is in a readable ticket list; nothing when the list cannot be read.
// The list holds the tickets that are not cancelled.
std::optional<bool> listed(const Answer &list, const QString &ticketId);

// The ticket ids this terminal was told of for a game's draw, kept in the stored settings so
// that an identical ticket sold earlier in the same draw is never taken for the one whose
// answer was lost. Every sale a board is told of is remembered: StakeBoard's own sale steps
// and findOutSale do it; a board with a purchase of its own calls remember() after each
// successful answer. Remembering for another draw forgets the earlier one's.
// `game` is the game's code ("12card"), as in the stored key ("known_tickets_12card").
QStringList known(const QString &game, const QString &gameId);
void remember(const QString &game, const QString &gameId, const QString &ticketId);

// When the ticket list is read while an outcome is unsettled, on the frame clock: at once,
// 5 s later, then every 10 s, and a last time as soon as the settle time has passed.
class Settling
{
public:
    // sentAt: FrameClock::seconds() when the request left.
    explicit Settling(double sentAt);
    // A check resumed from the stored settings, for a request that left at sentAtMs
    // (wallClockMs()), in this run of the terminal or an earlier one. A clock that stands
    // before sentAtMs counts the settle time from now.
    static Settling resumed(qint64 sentAtMs);
    // Whether a list asked for now is read after the settle time: what it says is final.
    bool final() const;
    // Seconds from now until the next list is asked, after one more was read.
    double next();

private:
    double m_sentAt;
    int m_reads = 0;
};

// The time of day in milliseconds since 1970 UTC, which a stored check is counted by across
// runs; tests set their own clock (nullptr restores the real one).
qint64 wallClockMs();
void setWallClock(std::function<qint64()> clock);

// The unsettled checks in the stored settings. An entry that does not read back whole is
// dropped from the store when it is read, with a line in the log.
//
// One sale per agent and game (a board has one purchase at a time): keeping one replaces
// the one before.
void keepSale(const UnsettledSale &sale);
// That agent's unsettled sale on that game. *brokenOwn, when given, says whether an entry
// dropped as unreadable named this agent and game.
std::optional<UnsettledSale> unsettledSale(const QString &game, const QString &agent, bool *brokenOwn = nullptr);
void dropSale(const QString &game, const QString &agent);
// One cancellation per agent, game and ticket.
void keepCancellation(const UnsettledCancellation &cancellation);
QList<UnsettledCancellation> unsettledCancellations(const QString &game, const QString &agent);
void dropCancellation(const QString &game, const QString &agent, const QString &ticketId);
// Drops the checks of every game not among `games`: no screen of this terminal resumes them.
void dropOtherGames(const QStringList &games);

} // namespace SaleCheck
