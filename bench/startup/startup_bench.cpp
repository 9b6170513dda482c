// Start-up benchmark. Starts the terminal (on the login screen, pointed at a port where
// nothing listens, with a fresh data folder; bench_terminal_first_frame, the terminal's
// own start-up with a hook that reports its first frame) and the empty-window floor in
// turn, each --runs times, and measures for each run:
//   - time from just before the process is spawned to its first frame on screen
//     (both sides read CLOCK_MONOTONIC, which is one clock for the whole machine);
//   - peak resident memory of the process up to its first frame (VmHWM, read by the
//     program there), and up to its exit (ru_maxrss from wait4): the terminal starts its
//     login routines (TLS, the credential vault) only once its first frame is shown.
// Prints the median and minimum of each, and the terminal's ratios to the floor. The floor
// runs twice: as Qt draws it by default here, and with Qt Quick's software renderer, which
// the terminal draws with on a machine without a graphics device (like for like there).
// A third series, for reference, is a window that shows one line of text.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (e.g. xcb with DISPLAY set to an Xvfb).
// --cold-qml-cache gives every terminal run a cache folder without Qt's QML disk cache
// (the graphics shader caches stay shared): the very first start of a terminal, where
// screens that are not compiled ahead of time are compiled from source.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
struct Run { double ms = -1; long maxrssKb = 0; long frameKb = 0; };

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

Run runOnce(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
{
    Run r;
    int out[2];
    if (pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, out[0]);

    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const auto &e : extraEnv)
        envStore.push_back(e);
    std::vector<char *> envp, args;
    for (auto &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = argv;
    for (auto &a : argStore) args.push_back(a.data());
    args.push_back(nullptr);

    const long long start = monotonicNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        fprintf(stderr, "cannot start %s: %s\n", args[0], strerror(rc));
        close(out[0]);
        return r;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const size_t at = text.find("first-frame ");
    if (at != std::string::npos && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        char *end = nullptr;
        const long long frame = strtoll(text.c_str() + at + 12, &end, 10);
        r.ms = double(frame - start) / 1e6;
        r.frameKb = strtol(end, nullptr, 10);
    }
    r.maxrssKb = ru.ru_maxrss;
    return r;
}

template<typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? T() : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs of each program."), QStringLiteral("n"), QStringLiteral("15"));
    QCommandLineOption termOpt(QStringLiteral("terminal"), QStringLiteral("Terminal binary that reports its first frame."),
                               QStringLiteral("path"), QStringLiteral(TERMINAL_BINARY));
    QCommandLineOption floorOpt(QStringLiteral("floor"), QStringLiteral("Empty-window binary."), QStringLiteral("path"), QStringLiteral(EMPTY_WINDOW_BINARY));
    QCommandLineOption coldOpt(QStringLiteral("cold-qml-cache"), QStringLiteral("No QML disk cache from earlier runs."));
    p.addOptions({runsOpt, termOpt, floorOpt, coldOpt});
    p.process(app);
    const int runs = std::max(1, p.value(runsOpt).toInt());

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without a session bus the keychain lookup fails at once instead of starting one
    // through X11 autolaunch; the lookup never holds up the first frame either way.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bench-no-session-bus", 1);

    QTemporaryDir dir;
    const QString sharedCache = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? QDir::homePath() + QStringLiteral("/.cache")
                                                                              : qEnvironmentVariable("XDG_CACHE_HOME");
    std::vector<double> termMs, floorMs, softMs, textMs;
    std::vector<long> termKb, floorKb, softKb, textKb, termExitKb, floorExitKb, softExitKb, textExitKb;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        // A fresh data folder each time: a first start, as at a new counter.
        const QString data = dir.filePath(QStringLiteral("run%1").arg(i));
        QDir().mkpath(data);
        std::vector<std::string> env;
        if (p.isSet(coldOpt)) {
            const QString cache = dir.filePath(QStringLiteral("cache%1").arg(i));
            QDir().mkpath(cache);
            const QStringList shaders = QDir(sharedCache).entryList({QStringLiteral("*shader*")}, QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &s : shaders)
                QFile::link(sharedCache + QLatin1Char('/') + s, cache + QLatin1Char('/') + s);
            env.push_back("XDG_CACHE_HOME=" + cache.toStdString());
        }
        const Run t = runOnce({p.value(termOpt).toStdString(), "--base-url", "https://127.0.0.1:9/cp/api/",
                               "--data-dir", data.toStdString()},
                              env);
        const Run f = runOnce({p.value(floorOpt).toStdString()}, {});
        const Run sw = runOnce({p.value(floorOpt).toStdString()}, {"QT_QUICK_BACKEND=software"});
        const Run tx = runOnce({p.value(floorOpt).toStdString(), "--text"}, {});
        if (t.ms < 0 || f.ms < 0 || sw.ms < 0 || tx.ms < 0) {
            ++failures;
            continue;
        }
        termMs.push_back(t.ms);
        termKb.push_back(t.frameKb);
        termExitKb.push_back(t.maxrssKb);
        floorMs.push_back(f.ms);
        floorKb.push_back(f.frameKb);
        floorExitKb.push_back(f.maxrssKb);
        softMs.push_back(sw.ms);
        softKb.push_back(sw.frameKb);
        softExitKb.push_back(sw.maxrssKb);
        textMs.push_back(tx.ms);
        textKb.push_back(tx.frameKb);
        textExitKb.push_back(tx.maxrssKb);
    }
    if (termMs.empty()) {
        fprintf(stderr, "no run reached a first frame\n");
        return 1;
    }
    const double tm = median(termMs), fm = median(floorMs);
    const double tk = double(median(termKb)), fk = double(median(floorKb));
    const double sm = median(softMs), sk = double(median(softKb));
    const double xm = median(textMs), xk = double(median(textKb));
    printf("platform %s, %zu runs each (%d failed)%s\n", qgetenv("QT_QPA_PLATFORM").constData(), termMs.size(), failures,
           p.isSet(coldOpt) ? ", no QML disk cache" : "");
    const auto mib = [](const std::vector<long> &kb) { return double(median(kb)) / 1024; };
    printf("%-14s %12s %12s %14s %14s\n", "", "median ms", "min ms", "peak RSS MiB", "at exit MiB");
    printf("%-14s %12.1f %12.1f %14.1f %14.1f\n", "terminal", tm, *std::min_element(termMs.begin(), termMs.end()), tk / 1024, mib(termExitKb));
    printf("%-14s %12.1f %12.1f %14.1f %14.1f\n", "empty window", fm, *std::min_element(floorMs.begin(), floorMs.end()), fk / 1024, mib(floorExitKb));
    printf("%-14s %12.1f %12.1f %14.1f %14.1f\n", "empty software", sm, *std::min_element(softMs.begin(), softMs.end()), sk / 1024, mib(softExitKb));
    printf("%-14s %12.1f %12.1f %14.1f %14.1f\n", "one text", xm, *std::min_element(textMs.begin(), textMs.end()), xk / 1024, mib(textExitKb));
    printf("ratio terminal/empty: start-up %.2f, peak memory %.2f\n", tm / fm, tk / fk);
    printf("ratio terminal/empty software: start-up %.2f, peak memory %.2f\n", tm / sm, tk / sk);
    printf("ratio terminal/one text: start-up %.2f, peak memory %.2f\n", tm / xm, tk / xk);
    return failures == 0 ? 0 : 1;
}
