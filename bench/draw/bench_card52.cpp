// Figures for the 52-card screen in a real window on canned answers, the frame clock in
// real time: frame intervals while it counts down and while the wheel turns, and how long
// the board takes to show all its cards anew after a repeat and after a random pick.
//
//   bench_card52 pacing [seconds]   # counting down for that long (10), then a 5-second spin
//   bench_card52 rebuild [rounds]   # repeat of 52 stakes and random pick of 12, each round (40)
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "RealLoop.h"
#include "scenes/card52/card52buttoncon.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/Terminal.h"
#include "scenes/card52/init52Card.h"
#include "wheel/PickerWheel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
QByteArray results()
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 16; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), 3 * k);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:%1").arg(60 - k));
        o.insert(QStringLiteral("x%1").arg(k), k % 5 ? 1 : 2);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool openRealScreen(FakeTransport &net, GuiHarness &gui)
{
    net.answer("method=gameid", R"({"message":"success","gameid":1767225600,"timeleft":3600})");
    net.answer("method=getbalance", R"({"message":"success","balance":"1000000"})");
    net.answer("method=lastwon", R"({"message":"success","won":0})");
    net.answer("method=getusertickets", R"({"message":"success","tickets":[]})");
    net.answer("method=getallresult", R"({"message":"success","results":[]})");
    if (!gui.ok() || !gui.load("52Card"))
        return false;
    QObject::connect(FrameClock::instance(), &FrameClock::frame, gui.window(), [&net] { net.deliverAll(); });
    FrameClock::instance()->startRealTime(16);
    net.respond("method=getresult", results());
    // The figures start once the opening spin has landed and the loading overlay is gone.
    auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
    auto *screen = SceneManager::instance()->scene()->find<init52Card>();
    bool spun = false;
    return wheel && screen && RealLoop::runUntil([&] {
        spun = spun || wheel->IsSpinning();
        return spun && !wheel->IsSpinning() && !screen->LoadingWindoww->shown();
    }, 20000);
}

struct Figures
{
    QVector<double> v;
    void add(double x) { v.append(x); }
    double median() { std::sort(v.begin(), v.end()); return v.isEmpty() ? 0 : v.at(v.size() / 2); }
    double worst() { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

double displayInterval(GuiHarness &gui)
{
    const double hz = gui.window()->screen() ? gui.window()->screen()->refreshRate() : 60;
    return 1000.0 / (hz > 0 ? hz : 60);
}

// Frame intervals (ms) between the window's swaps while `running` holds. The window draws
// only what changes (a countdown changes once a second); `continuous` asks for a new frame
// after every swap, so the intervals say how long the whole screen takes to draw. A swap is
// reported on the render thread: the times are kept under a lock, in storage that outlives
// a report still under way as the connection goes.
Figures swapIntervals(GuiHarness &gui, const std::function<bool()> &running, int maxMs, bool continuous)
{
    static QMutex lock;
    static QVector<qint64> swaps;
    static QElapsedTimer t;
    {
        const QMutexLocker held(&lock);
        swaps.clear();
        t.start();
    }
    QQuickWindow *w = gui.window();
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [w, continuous] {
        const QMutexLocker held(&lock);
        swaps.append(t.nsecsElapsed());
        if (continuous)
            QMetaObject::invokeMethod(w, &QQuickWindow::update, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    if (continuous)
        w->update();
    (void)RealLoop::runUntil([&] { return !running(); }, maxMs);
    QObject::disconnect(c);
    const QMutexLocker held(&lock);
    Figures f;
    for (int i = 1; i < swaps.size(); ++i)
        f.add((swaps[i] - swaps[i - 1]) / 1e6);
    return f;
}

void printPacing(const char *what, Figures f, double interval)
{
    const int over = int(std::count_if(f.v.begin(), f.v.end(), [&](double g) { return g > 2 * interval; }));
    printf("%s: %d frames, median %.2f ms, worst %.2f ms, %d over %.1f ms\n", what, int(f.v.size()) + 1, f.median(),
           f.worst(), over, 2 * interval);
}

int pacing(int seconds)
{
    FakeTransport net;
    GuiHarness gui;
    if (!openRealScreen(net, gui))
        return 1;
    const double interval = displayInterval(gui);
    auto *wheel = SceneManager::instance()->scene()->find<PickerWheel>();
    printf("on %s, display interval %.1f ms\n", qPrintable(QGuiApplication::platformName()), interval);
    for (bool continuous : {false, true}) {
        const char *how = continuous ? "every frame drawn" : "drawn as it changes";
        QElapsedTimer t;
        t.start();
        printPacing(qPrintable(QStringLiteral("counting down %1 s, %2").arg(seconds).arg(QLatin1String(how))),
                    swapIntervals(gui, [&] { return t.elapsed() < seconds * 1000; }, seconds * 1000 + 1000, continuous),
                    interval);
        wheel->Spin(12, 2, 5, 5, 51);
        printPacing(qPrintable(QStringLiteral("spinning 5 s, %1").arg(QLatin1String(how))),
                    swapIntervals(gui, [&] { return wheel->IsSpinning(); }, 8000, continuous), interval);
    }
    return 0;
}

int rebuild(int rounds)
{
    FakeTransport net;
    GuiHarness gui;
    if (!openRealScreen(net, gui))
        return 1;
    auto *board = SceneManager::instance()->scene()->find<card52buttoncon>();
    // A ticket of every card, as the last one this agent sold: a repeat rebuilds all 52.
    SoldTicket sold;
    sold.game = QStringLiteral("52card");
    sold.agent = StoredSettings::getString("uname");
    sold.ticketId = QStringLiteral("5200001");
    sold.gameId = QStringLiteral("1700000000");
    for (int k = 1; k <= board->table().positions.size(); ++k) {
        sold.stakes.append(5 * k);
        sold.total += 5 * k;
    }
    sold.store();
    board->setchipvalue(10);

    // Set on the render thread, which reports the swaps (kept beyond the connection).
    static std::atomic<qint64> lastSwap{0};
    static std::atomic<int> swapCount{0};
    static QElapsedTimer t;
    t.start();
    const auto c = QObject::connect(gui.window(), &QQuickWindow::frameSwapped, gui.window(),
                                    [] { lastSwap = t.nsecsElapsed(); ++swapCount; }, Qt::DirectConnection);
    const auto nextSwap = [&] {
        const int before = swapCount;
        (void)RealLoop::runUntil([&] { return swapCount > before; }, 2000);
    };
    Figures callMs[2], shownMs[2];
    for (int r = 0; r < rounds; ++r) {
        for (int kind = 0; kind < 2; ++kind) {
            board->Clear();
            nextSwap();
            nextSwap();
            const int before = swapCount;
            const qint64 start = t.nsecsElapsed();
            if (kind == 0)
                board->Repeate();
            else
                board->CallRandomFunctions(12);
            callMs[kind].add((t.nsecsElapsed() - start) / 1e6);
            (void)RealLoop::runUntil([&] { return swapCount > before; }, 2000);
            shownMs[kind].add((lastSwap - start) / 1e6);
        }
    }
    QObject::disconnect(c);
    const char *names[2] = {"repeat of 52 stakes", "random pick of 12"};
    for (int kind = 0; kind < 2; ++kind)
        printf("%s: the call %.2f ms median (worst %.2f), shown on screen %.2f ms median (worst %.2f), %d rounds\n",
               names[kind], callMs[kind].median(), callMs[kind].worst(), shownMs[kind].median(), shownMs[kind].worst(),
               rounds);
    printf("display interval %.1f ms on %s\n", displayInterval(gui), qPrintable(QGuiApplication::platformName()));
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    Terminal::chooseRenderer(); // drawn as the terminal draws on this machine
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1, QStringLiteral("pacing"));
    const int n = args.value(2).toInt();
    QTemporaryDir dir;
    StoredSettings::setDataDir(dir.path());
    StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    StoredSettings::setString("uname", "bench");
    StoredSettings::setString("balance", "1000000");
    StoredSettings::setInt("Show", 1);
    Sound::setAudioEnabled(false);
    QLoggingCategory::setFilterRules("terminal.*.info=false");
    if (mode == "pacing")
        return pacing(n > 0 ? n : 10);
    if (mode == "rebuild")
        return rebuild(n > 0 ? n : 40);
    fprintf(stderr, "usage: bench_card52 [pacing [seconds]|rebuild [rounds]]\n");
    return 2;
}
