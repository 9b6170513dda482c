// What counting an answer costs the thread that answers: Metrics::answered() for a
// purchase, as the HTTP front calls it, in nanoseconds per call, on one thread and on four
// at once (the counters are shared atomics), beside the same loop with counting off (the
// floor: the call, its one check and the loop itself).
// usage: bench_metrics [calls per thread]; prints
//   metrics THREADS ON_NS OFF_NS
#include "metrics/Metrics.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
double nsPerCall(int threads, long calls)
{
    const QByteArray path("/cp/api/numberapi.php");
    const QByteArray query("method=buyticket&player=agent17&gameid=1900000000&no1=1&no2=0&no3=0&no4=0&no5=0"
                           "&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=1");
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            // Each thread answers its own requests, as the server's threads would.
            QJsonObject answer;
            answer.insert(QStringLiteral("message"), QStringLiteral("success"));
            answer.insert(QStringLiteral("ticketid"), QStringLiteral("1000042"));
            answer.insert(QStringLiteral("balance"), 999);
            for (long n = 0; n < calls; ++n)
                Metrics::answered(path, query, 200, answer, 1200000 + (n & 1023) * 1000);
        });
    for (std::thread &th : pool)
        th.join();
    return double(t.nsecsElapsed()) / double(calls);
}
} // namespace

int main(int argc, char *argv[])
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
    for (int threads : {1, 4}) {
        Metrics::setEnabled(false);
        nsPerCall(threads, calls / 10); // warm up
        const double off = nsPerCall(threads, calls);
        Metrics::setEnabled(true);
        const double on = nsPerCall(threads, calls);
        printf("metrics %d %.1f %.1f\n", threads, on, off);
    }
    return 0;
}
