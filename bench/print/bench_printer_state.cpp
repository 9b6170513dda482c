// What the board's printer check costs. A check of CUPS' default destination is asked the
// way a board asks it (PrinterState::check, the reading coming back to the screen's
// thread), against a private CUPS scheduler, beside two floors measured in the same run:
// the same path with a probe that answers at once (the hand-over to the worker and back
// alone), and `lpstat -p -d` started as a process, the other way to ask. Per check: the
// time until the reading is in, the CPU the screen's thread spends on it, and the CPU of
// the whole process (and of lpstat, for that row).
// Run: build/bench/print/bench_printer_state [checks]   (the scheduler needs root and cups-pdf)
#include "CupsFixture.h"
#include "core/Controller.h"
#include "core/Scene.h"
#include "print/PrinterState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {
class Owner : public Controller
{
public:
    using Controller::Controller;
};

class InstantProbe : public PrinterProbe
{
public:
    PrinterReading read() override { return PrinterReading::readyNow(); }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void row(const char *what, const QList<double> &wallMs, double uiCpuMs, double cpuMsPerCheck)
{
    QList<double> sorted = wallMs;
    std::sort(sorted.begin(), sorted.end());
    const double p90 = sorted.at(qMin<qsizetype>(sorted.size() - 1, qsizetype(0.9 * (sorted.size() - 1) + 0.5)));
    std::printf("%-40s n=%-4lld wall median %7.3f ms  p90 %7.3f ms  screen thread %7.3f ms  cpu %7.3f ms\n", what,
                static_cast<long long>(wallMs.size()), median(wallMs), p90, uiCpuMs, cpuMsPerCheck);
}

// checks through PrinterState with the probe in use; false when a reading did not come.
bool measureChecks(const char *what, int checks, const QString &expect)
{
    Scene scene(QStringLiteral("bench"));
    PrinterState state(new Owner(&scene));
    int readings = 0;
    QObject::connect(&state, &PrinterState::checked, [&] { ++readings; });
    state.setPrintingOn(true);
    state.open();
    // Waits in an event loop of its own, which sleeps until the reading's event comes.
    auto waitFor = [&](int n) {
        if (readings < n) {
            QEventLoop loop;
            const auto c = QObject::connect(&state, &PrinterState::checked, &loop, [&] {
                if (readings >= n)
                    loop.quit();
            });
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(c);
        }
        return readings >= n;
    };
    if (!waitFor(1) || state.accessibleName() != expect) {
        std::fprintf(stderr, "%s: the first reading is \"%s\", not \"%s\"\n", what, qPrintable(state.accessibleName()),
                     qPrintable(expect));
        return false;
    }
    QList<double> wall;
    const double ui0 = threadCpuMs(), cpu0 = cpuMs(RUSAGE_SELF);
    for (int i = 0; i < checks; ++i) {
        QElapsedTimer t;
        t.start();
        state.check();
        if (!waitFor(i + 2))
            return false;
        wall << t.nsecsElapsed() / 1e6;
    }
    row(what, wall, (threadCpuMs() - ui0) / checks, (cpuMs(RUSAGE_SELF) - cpu0) / checks);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TERMINAL_SOURCE_DIR"))
        qputenv("TERMINAL_SOURCE_DIR", BENCH_SOURCE_DIR);
    qputenv("QT_LOGGING_RULES", "terminal.*.info=false");
    QCoreApplication app(argc, argv);
    const int checks = argc > 1 ? std::atoi(argv[1]) : 200;

    CupsFixture cups;
    QString why;
    if (cups.start(&why) != CupsFixture::Start::Started) {
        std::printf("printer check: not measured (%s)\n", qPrintable(why));
        return 0;
    }

    PrinterProbe::setInstance(std::make_shared<InstantProbe>());
    if (!measureChecks("floor: a probe that answers at once", checks, QStringLiteral("Printer: ready")))
        return 1;
    PrinterProbe::setInstance(nullptr);
    if (!measureChecks("check of the CUPS default destination", checks, QStringLiteral("Printer: ready")))
        return 1;

    // The other way to ask: lpstat, a process per check, on the screen's thread's behalf.
    QList<double> wall;
    const double ui0 = threadCpuMs(), kids0 = cpuMs(RUSAGE_CHILDREN);
    for (int i = 0; i < checks; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("-d")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "lpstat failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        wall << t.nsecsElapsed() / 1e6;
    }
    row("floor: lpstat -p -d as a process", wall, (threadCpuMs() - ui0) / checks, (cpuMs(RUSAGE_CHILDREN) - kids0) / checks);
    std::printf("a check every %d s while a board is open\n", PrinterState::kIntervalMs / 1000);
    return 0;
}
