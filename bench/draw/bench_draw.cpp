// Figures for a draw screen (the 12-card one, or the Number one with "number" after the
// mode): the terminal's own work per frame (no QML) while it counts down and while the
// wheel turns; frame pacing of a 5-second spin in a real window; CPU used while it counts
// down with nothing else happening.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "RealLoop.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "scenes/SceneCatalog.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/Terminal.h"
#include "draw/DrawCycle.h"
#include "wheel/PickerWheel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QLoggingCategory>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QByteArray kDetails = R"({"message":"success","gameid":1767225600,"timeleft":3600})";
const QByteArray kResults = R"({"message":"success","r1":5,"r2":12,"r3":1,"r4":8,"r5":10,"r6":3,"r7":6,"r8":11,
  "t1":"a","t2":"b","t3":"c","t4":"d","t5":"e","t6":"f","t7":"g","t8":"h","x1":1,"x2":2,"x3":1,"x4":1,"x5":1,"x6":1,"x7":1,"x8":1})";
const QByteArray kNumberResults = R"({"message":"success","r1":5,"r2":10,"r3":1,"r4":8,"r5":2,"r6":3,"r7":6,"r8":9,
  "t1":"a","t2":"b","t3":"c","t4":"d","t5":"e","t6":"f","t7":"g","t8":"h","x1":1,"x2":2,"x3":1,"x4":1,"x5":1,"x6":1,"x7":1,"x8":1})";

// The screen measured: "12Card" or "Number".
QString g_scene = QStringLiteral("12Card");
const char kUsage[] = "usage: bench_draw [frame|pacing|cpu [seconds]|cpu-floor [seconds]] [number]\n";
bool number() { return g_scene == QLatin1String("Number"); }

void cannedServer(FakeTransport &net)
{
    net.answer("method=gameid", kDetails);
    net.answer("method=getbalance", R"({"message":"success","balance":"1000"})");
    net.answer("method=lastwon", R"({"message":"success","won":0})");
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

int frameCost()
{
    FakeTransport net;
    cannedServer(net);
    SceneCatalog::registerAll();
    SceneManager::instance()->load(g_scene);
    net.deliverAll();
    auto *draw = SceneManager::instance()->scene()->find<DrawCycle>();
    auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
    FrameClock *clock = FrameClock::instance();
    for (int i = 0; i < 120; ++i)
        clock->advance(1.0 / 60);

    const int frames = 60 * 60;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i)
        clock->advance(1.0 / 60);
    const double counting = t.nsecsElapsed() / 1e3 / frames;

    // Spinning: five-second spins back to back, frames only while the wheel turns.
    qint64 spinNs = 0;
    int spinFrames = 0;
    for (int s = 0; s < 10; ++s) {
        if (number())
            wheel->SpinSingle(1 + s, 5);
        else
            wheel->Spin(1 + s, 1, 1 + s % 4, 5, 1 + s);
        QElapsedTimer ts;
        ts.start();
        while (wheel->IsSpinning()) {
            clock->advance(1.0 / 60);
            ++spinFrames;
        }
        spinNs += ts.nsecsElapsed();
        net.deliverAll();
    }
    printf("%s frame work, counting down: %.2f us/frame over %d frames (timer %s)\n", qPrintable(g_scene), counting,
           frames, qPrintable(draw->timer->text()));
    printf("%s frame work, spinning:      %.2f us/frame over %d frames\n", qPrintable(g_scene), spinNs / 1e3 / spinFrames, spinFrames);
    return 0;
}

// The screen in a real window on canned answers, the frame clock in real time,
// once its opening spin and overlays are over.
bool openRealScreen(FakeTransport &net, GuiHarness &gui, int settleMs)
{
    cannedServer(net);
    if (!gui.ok() || !gui.load(g_scene))
        return false;
    // Canned answers arrive with the frame after their request.
    QObject::connect(FrameClock::instance(), &FrameClock::frame, gui.window(), [&net] { net.deliverAll(); });
    FrameClock::instance()->startRealTime(16);
    net.respond("method=getresult", number() ? kNumberResults : kResults);
    RealLoop::runFor(settleMs);
    return true;
}

// Swap times as the render thread sees them. frameSwapped is emitted on the render thread
// (threaded render loop), so the times are kept under a lock in storage of their own that
// outlives the connection; the main thread reads them once the connection is gone.
class SwapLog
{
public:
    explicit SwapLog(QQuickWindow *window) : m_state(std::make_shared<State>())
    {
        m_state->clock.start();
        m_state->times.reserve(4096);
        auto state = m_state;
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [state] {
            const qint64 now = state->clock.nsecsElapsed();
            QMutexLocker lock(&state->mutex);
            state->times.append(now);
        }, Qt::DirectConnection);
    }
    ~SwapLog() { stop(); }
    void stop() { QObject::disconnect(m_connection); }
    QVector<qint64> times() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->times;
    }
    int count() const { return int(times().size()); }

private:
    struct State
    {
        QMutex mutex;
        QElapsedTimer clock;
        QVector<qint64> times;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
};

int pacing()
{
    FakeTransport net;
    GuiHarness gui;
    if (!openRealScreen(net, gui, 2000))
        return 1;
    auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
    SwapLog log(gui.window());
    if (number())
        wheel->SpinSingle(9, 5);
    else
        wheel->Spin(9, 2, 3, 5, 9);
    if (!RealLoop::runUntil([&] { return !wheel->IsSpinning(); }, 8000))
        return 1;
    log.stop();
    const QVector<qint64> swaps = log.times();
    QVector<double> gaps;
    for (int i = 1; i < swaps.size(); ++i)
        gaps.append((swaps[i] - swaps[i - 1]) / 1e6);
    if (gaps.isEmpty())
        return 1;
    std::sort(gaps.begin(), gaps.end());
    const double hz = gui.window()->screen() ? gui.window()->screen()->refreshRate() : 60;
    const double interval = 1000.0 / hz;
    const int over = int(std::count_if(gaps.begin(), gaps.end(), [&](double g) { return g > 2 * interval; }));
    printf("%s spin of 5 s on %s at %.0f Hz: %d frames, median %.2f ms, worst %.2f ms, %d over %.1f ms\n", qPrintable(g_scene),
           qPrintable(QGuiApplication::platformName()), hz, int(gaps.size()) + 1, gaps[gaps.size() / 2], gaps.last(),
           over, 2 * interval);
    return 0;
}

// CPU seconds of each thread of this process so far, by thread name (the workers of Mesa's
// software OpenGL, llvmpipe-N, summed), to say where the CPU of a figure went.
QMap<QString, double> threadCpu()
{
    QMap<QString, double> out;
    QDir tasks(QStringLiteral("/proc/self/task"));
    const double hz = sysconf(_SC_CLK_TCK);
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = f.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        QString name = QString::fromLatin1(line.mid(open + 1, close - open - 1));
        if (name.startsWith(QLatin1String("llvmpipe")))
            name = QStringLiteral("llvmpipe-*");
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 13)
            out[name] += (rest[11].toDouble() + rest[12].toDouble()) / hz;
    }
    return out;
}

// CPU of this process over `seconds` while the window shows what it shows.
void reportCpu(QQuickWindow *window, int seconds, const char *what)
{
    SwapLog log(window);
    const auto t0 = threadCpu();
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    RealLoop::runFor(seconds * 1000);
    const double used = cpuSeconds() - c0;
    const auto t1 = threadCpu();
    log.stop();
    for (auto it = t1.begin(); it != t1.end(); ++it)
        if (it.value() - t0.value(it.key()) > 0)
            printf("  thread %-16s %.2f s CPU\n", qPrintable(it.key()), it.value() - t0.value(it.key()));
    printf("%s for %.1f s on %s: %.1f%% of one core (%.2f s CPU), %d frames rendered\n", what,
           t.elapsed() / 1000.0, qPrintable(QGuiApplication::platformName()), 100.0 * used / (t.elapsed() / 1000.0),
           used, log.count());
}

int cpu(int seconds)
{
    FakeTransport net;
    GuiHarness gui;
    if (!openRealScreen(net, gui, 3000))
        return 1;
    reportCpu(gui.window(), seconds, qPrintable(g_scene + QStringLiteral(" counting down")));
    return 0;
}

// The floor for the figure above: a window of the same size whose only change is a clock
// label that changes once a second.
int cpuFloor(int seconds)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
Window {
    width: 1280; height: 720; visible: true; color: "#202020"
    Text {
        id: clock
        anchors.centerIn: parent
        color: "white"; font.pixelSize: 24
        text: new Date().toLocaleTimeString()
    }
    Timer { interval: 1000; repeat: true; running: true; onTriggered: clock.text = new Date().toLocaleTimeString() }
}
)", QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    RealLoop::runFor(3000);
    reportCpu(window, seconds, "a clock label");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("frame");
    // After the mode: "number" for the Number screen, and a count of seconds for cpu.
    int seconds = 30;
    for (int i = 2; i < argc; ++i) {
        bool whole = false;
        const int n = QByteArray(argv[i]).toInt(&whole);
        if (QLatin1String(argv[i]) == QLatin1String("number")) {
            g_scene = QStringLiteral("Number");
        } else if (whole && n > 0) {
            seconds = n;
        } else {
            fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (mode == "frame")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The screens are drawn as the terminal draws them on this machine.
    const bool software = Terminal::chooseRenderer() == Terminal::Renderer::Software;
    if (mode != "frame")
        printf("renderer %s\n", software ? "software" : "gpu");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    StoredSettings::setDataDir(dir.path());
    StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    StoredSettings::setString("uname", "bench");
    StoredSettings::setInt("Show", 1);
    Sound::setAudioEnabled(false);
    QLoggingCategory::setFilterRules("terminal.*.info=false");
    if (mode == "frame")
        return frameCost();
    if (mode == "pacing")
        return pacing();
    if (mode == "cpu")
        return cpu(seconds);
    if (mode == "cpu-floor")
        return cpuFloor(seconds);
    fprintf(stderr, "%s", kUsage);
    return 2;
}
