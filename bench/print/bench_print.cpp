// How long a ticket document takes to write, and how long the print action takes from the
// call of PrintFiles until CUPS has accepted the job (lp has exited).
#include "CupsFixture.h"
#include "print/PrintDispatch.h"
#include "print/TicketDocument.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
struct Stats { double median, p90, min, max; };
Stats stats(QList<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v.at(qMin<qsizetype>(v.size() - 1, qsizetype(q * (v.size() - 1) + 0.5))); };
    return {at(0.5), at(0.9), v.first(), v.last()};
}
void report(const char *what, const QList<double> &ms)
{
    const Stats s = stats(ms);
    std::printf("%-34s n=%-4lld median %8.2f ms  p90 %8.2f ms  min %8.2f ms  max %8.2f ms\n", what,
                static_cast<long long>(ms.size()), s.median, s.p90, s.min, s.max);
}
TicketInputs ticket(int i)
{
    TicketInputs in;
    in.ticketId = QString::number(483920175512LL + i);
    in.agent = QStringLiteral("agent7");
    in.gameId = QStringLiteral("1700000000");
    in.total = 85;
    in.betLines = QStringLiteral(" JS  Pt : 10,  KS  Pt : 5,  QD  Pt : 20,\n KH  Pt : 50,  JH  Pt : 5,  QC  Pt : 100,");
    return in;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TERMINAL_SOURCE_DIR"))
        qputenv("TERMINAL_SOURCE_DIR", BENCH_SOURCE_DIR);
    qputenv("QT_LOGGING_RULES", "terminal.print.info=false");
    QGuiApplication app(argc, argv);
    const int writes = argc > 1 ? std::atoi(argv[1]) : 300;
    const int prints = argc > 2 ? std::atoi(argv[2]) : 30;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ticket.pdf"));
    const TicketGameValues game = TicketGameValues::forGame(Game::Card12);
    QString error;
    for (int i = 0; i < 5; ++i) // fonts and zint warmed up, as after the first ticket of the day
        TicketDocument::write(path, ticket(i), game, &error);
    QList<double> writeMs;
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer t;
        t.start();
        if (!TicketDocument::write(path, ticket(i), game, &error)) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
            return 1;
        }
        writeMs << t.nsecsElapsed() / 1e6;
    }
    report("ticket document write", writeMs);

    CupsFixture cups;
    QString why;
    if (cups.start(&why) != CupsFixture::Start::Started) {
        std::printf("print hand-over: not measured (%s)\n", qPrintable(why));
        return 0;
    }
    QList<double> printMs, arriveMs;
    for (int i = 0; i < prints; ++i) {
        TicketDocument::write(path, ticket(i), game, &error);
        const int before = cups.printedFiles().size();
        QElapsedTimer t;
        t.start();
        bool done = false, ok = false;
        PrintDispatch::PrintFiles(path, nullptr, [&](bool o, const QString &e) { done = true; ok = o; error = e; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        printMs << t.nsecsElapsed() / 1e6;
        if (!ok) {
            std::fprintf(stderr, "print failed: %s\n", qPrintable(error));
            return 1;
        }
        if (cups.waitForPrintedFile(60000, before + 1).isEmpty()) {
            std::fprintf(stderr, "cups-pdf wrote nothing\n");
            return 1;
        }
        arriveMs << t.nsecsElapsed() / 1e6;
    }
    report("PrintFiles to lp exit (accepted)", printMs);
    report("PrintFiles to cups-pdf output", arriveMs);
    return 0;
}
