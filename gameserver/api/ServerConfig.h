#pragma once
// Settings of one server process, from its command line. The clock is replaceable so
// the unit tests can step through draws without waiting for them.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <functional>

class Store;
struct GameRules;

struct ServerConfig
{
    QHash<QString, int> intervalSeconds; // by game code; missing: defaultInterval
    QHash<QString, int> payout;          // by game code; missing: the game's default payout
    int defaultInterval = 120;
    int closeSeconds = 10;               // betting and cancelling end this long before a draw
    int clientVersion = 1;
    QString notice;
    // Calls after login must come from the address of the agent's last successful login.
    bool bindToLoginAddress = true;
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // A purchase or cancellation is committed within this long of the moment the server read
    // it, or never; shorter than a terminal's time-out, so a terminal that lost the answer
    // can count on it.
    int commitDeadlineMs = 10000;
    // The clock of that deadline: one that never jumps; tests replace it.
    std::function<qint64()> steadyMs = [] { return QDeadlineTimer::current().deadline(); };

    // The card and multiplier a test chose ahead for a draw, on a test database (serve and
    // the test clock plug testing/TestResults in here); false: the draw's own. Empty on a
    // production server, whose results always come from the random generator.
    std::function<bool(Store &store, const GameRules &game, qint64 gid, int *result, int *ratio)> chosenResult;

    int interval(const QString &game) const { return intervalSeconds.value(game, defaultInterval); }
};
