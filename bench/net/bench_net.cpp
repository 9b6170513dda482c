// One server call's cost through the terminal's transport, on a connection of its own (as a
// purchase goes) and as a read over a kept-alive connection, beside Qt's HTTP layer with a
// kept-alive connection, and the memory a 100 MB answer takes before it is refused.
// Run: build/bench/net/bench_net [calls]
#include "DropServer.h"
#include "GameServerFixture.h"
#include "core/Controller.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
// Sorts its own copy of the samples, so the caller's list keeps call order; the list must hold at
// least one sample.
void report(const char *what, QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // The index is the truncated q * n, capped at the last element: with 300 samples the median is
    // ms[150] and p95 is ms[285].
    const auto at = [&](double q) { return ms[qMin(ms.size() - 1, int(q * ms.size()))]; };
    std::printf("%-44s n=%d median %.2f ms  p95 %.2f ms  max %.2f ms\n", what, int(ms.size()), at(0.5), at(0.95), ms.last());
}

// Waits for the answer on an event loop of its own (polling would add its own 10 ms steps).
class BenchProbe : public Controller
{
public:
    using Controller::Controller;
    // Turns the callback into a return value: the lambda writes to locals by reference, which stay
    // alive because exec() blocks until quit(). The answer has to arrive through the event loop,
    // since a quit() before exec() would be lost and the wait would not end.
    ServerReply ask(const QString &q)
    {
        ServerReply out;
        QEventLoop loop;
        call(q, [&](const ServerReply &r) { out = r; loop.quit(); });
        loop.exec();
        return out;
    }
};

// A high-water mark, in KiB on Linux: it doesn't fall when memory is freed, so only a rise between
// two readings tells anything.
long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    qputenv("TERMINAL_SOURCE_DIR", TERMINAL_SOURCE_DIR);
    qputenv("TERMINAL_GAMESERVER", TERMINAL_GAMESERVER);
    QLoggingCategory::setFilterRules(QStringLiteral("terminal.*=false"));

    GameServerFixture gs;
    QString error;
    if (!gs.start(&error) || !gs.addAgent(QStringLiteral("bench"), QStringLiteral("pw-bench-1"), 1000)) {
        std::fprintf(stderr, "gameserver: %s\n", qPrintable(error));
        return 1;
    }
    const QString query = Protocol::balance("12cardapi.php", QStringLiteral("bench"));

    Scene scene(QStringLiteral("bench"));
    auto *probe = new BenchProbe(&scene);
    // The server answers an agent's calls only from the address it logged in from.
    const ServerReply in = probe->ask(Protocol::login(QStringLiteral("bench"), QStringLiteral("pw-bench-1"),
                                                      QStringLiteral("bench"), QStringLiteral("bench")));
    if (!in.success()) {
        std::fprintf(stderr, "login failed: %s\n", qPrintable(in.errorText));
        return 1;
    }
    // A call that changes something has a connection of its own (a resumed TLS session);
    // checkgame is sent the same way and changes nothing, so it can be asked many times.
    // A read (the balance) takes the connection the one before it left open.
    const auto measure = [&](const char *what, const QString &q) {
        QVector<double> ms;
        for (int i = 0; i < calls; ++i) {
            QElapsedTimer t;
            t.start();
            const ServerReply r = probe->ask(q);
            ms << t.nsecsElapsed() / 1e6;
            if (!r.success()) {
                std::fprintf(stderr, "call failed: %s %s\n", qPrintable(r.errorText), qPrintable(r.answer.text(QStringLiteral("message"))));
                return false;
            }
        }
        report(what, ms);
        return true;
    };
    if (!measure("terminal transport, connection per call", Protocol::checkGame(QStringLiteral("bench")))
        || !measure("terminal transport, a read (kept-alive)", query))
        return 1;

    QNetworkAccessManager nam;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(gs.caFile()));
    QVector<double> kept;
    for (int i = 0; i < calls; ++i) {
        QNetworkRequest req(QUrl(gs.baseUrl() + query));
        req.setSslConfiguration(conf);
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QNetworkReply> reply(nam.get(req));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError)
            return 1;
        reply->readAll();
        kept << t.nsecsElapsed() / 1e6;
    }
    report("Qt HTTP layer, kept-alive connection", kept);

    DropServer drop;
    if (!drop.start(&error))
        return 1;
    drop.mode = DropServer::Mode::HugeBody;
    StaticStrings::baseURL = drop.baseUrl();
    StaticStrings::caFile = drop.caFile();
    const long before = peakRssKiB();
    QElapsedTimer t;
    t.start();
    const ServerReply big = probe->ask(query);
    std::printf("100 MB answer: refused after %.1f ms (%s), peak RSS +%ld KiB, server sent %lld bytes\n",
                t.nsecsElapsed() / 1e6, qPrintable(big.errorText), peakRssKiB() - before,
                static_cast<long long>(drop.bodyBytesSent));
    return 0;
}
