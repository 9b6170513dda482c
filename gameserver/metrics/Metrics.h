#pragma once
// The serving process's counters, for /metrics on the ops listener. The sites that count
// (the HTTP front, the store, the draw book) call one function each; every counter is a
// relaxed atomic, so counting costs a few instructions on whichever thread answers, and
// the listener's own thread reads them while they move. Counting is off unless serve has a
// listener to show it on: a process nobody can ask (the admin, the tests' own Api) counts
// nothing. Every label takes values from a fixed list, so no client can add series.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Metrics {

void setEnabled(bool on);
bool enabled();

// One answer sent: the request's path and raw query (its "method" names the label), the
// HTTP status, the answer (its "message" tells a sale from a refusal) and the time from the
// request to its answer.
void answered(const QByteArray &path, const QByteArray &query, int status, const QJsonObject &answer, qint64 nsecs);

void connectionOpened();
void connectionClosed();
void connectionRefused();   // turned away at the cap, every connection waiting for answers
void connectionDisplaced(); // closed at the cap to make room for a newcomer
void handshakeFailed();     // a TLS handshake refused or timed out

enum class StoreError { Failed, Busy, Conflict };
void storeError(StoreError kind);
// A group commit: how many answers waited for it, and whether it was kept.
void groupCommitted(qsizetype answers, bool ok);

void drawsDecided(const QString &game, int count);

// The request loop is alive: called from it about once a second; /healthz reads the age.
void beat();
qint64 msSinceBeat();

// The whole exposition in Prometheus' text format (version 0.0.4), with the store's state
// as the last health check saw it (storeUp: 1, 0, or -1 when never checked).
QByteArray render(int storeUp);

// Test support: every counter back to zero.
void reset();

} // namespace Metrics
