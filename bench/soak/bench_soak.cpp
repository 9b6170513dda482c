// A day at the counter, for hours: one game's screen in the real window (as the terminal
// draws it here), against a real gameserver drawing every few seconds, with an agent who
// sells three tickets on every draw, repeats and reprints, opens the history (tickets,
// results, today's report, its print), cancels a ticket now and then, and goes back to
// the lobby and in again every quarter of an hour. Tickets, duplicates and reports print
// through a private CUPS queue where one can run. Every minute the process's memory
// (resident set and malloc's heap in use) and its CPU are read; it prints a line per hour
// and, at the end, the slope of each after the warm-up (a straight line fitted to the
// samples), which a terminal that keeps nothing it does not need shows flat.
//
//   bench_soak --game 12Card|16Card|52Card|Number [--hours H] [--interval S]
//              [--warmup-minutes M] [--samples FILE] [--no-print] [--sales-only]
//              [--lobby-minutes M]
//
// Run it under a display of its own (xvfb-run -a, QT_QPA_PLATFORM=xcb); bench/soak/run
// runs the four screens side by side, each under its own Xvfb.
#include "../../tests/draw/LiveSession.h"
#include "CupsFixture.h"
#include "GameServerFixture.h"
#include "board/StakeBoard.h"
#include "core/FrameClock.h"
#include "core/ListContainer.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "scenes/SceneCatalog.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/Terminal.h"
#include "draw/DrawCycle.h"
#include "history/HistoryController.h"
#include "login/Menu.h"
#include "wheel/PickerWheel.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QString kPass = QStringLiteral("Soak-pass-5820");

struct Sample
{
    double minutes = 0;  // since the screen first opened
    double rssKb = 0;
    double heapKb = 0;   // malloc's bytes in use (arenas and mmapped blocks)
    double cpuSeconds = 0;
};

double rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

double heapKb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Least-squares slope of y over minutes, for the samples from `from` minutes on.
double slopePerMinute(const QVector<Sample> &s, double from, double Sample::*y)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &p : s) {
        if (p.minutes < from)
            continue;
        n += 1;
        sx += p.minutes;
        sy += p.*y;
        sxx += p.minutes * p.minutes;
        sxy += p.minutes * (p.*y);
    }
    const double d = n * sxx - sx * sx;
    return n >= 3 && d > 0 ? (n * sxy - sx * sy) / d : 0;
}

// The agent: what one person at the counter does on a game's screen, step by step, looked at
// four times a second.
class Agent : public QObject
{
public:
    // salesOnly: one ticket a draw and nothing else, the agent who only sells.
    Agent(const QString &game, bool printing, bool salesOnly)
        : m_game(game), m_printing(printing), m_salesPerDraw(salesOnly ? 1 : 3), m_salesOnly(salesOnly)
    {
        m_clock.start();
        connect(&m_tick, &QTimer::timeout, this, &Agent::step);
        m_tick.start(250);
    }

    int sales = 0, refused = 0, histories = 0, reports = 0, cancels = 0, reopenings = 0;

private:
    template<typename T> static T *find() { return SceneManager::instance()->scene() ? SceneManager::instance()->scene()->find<T>() : nullptr; }

    void step()
    {
        if (m_busyUntil > m_clock.elapsed())
            return;
        Menu *menu = find<Menu>();
        if (menu) { // back in the lobby: into the game again
            openGame(menu);
            wait(3000);
            return;
        }
        auto *draw = find<DrawCycle>();
        auto *board = find<StakeBoard>();
        auto *history = find<HistoryController>();
        if (!draw || !board || !history)
            return;
        if (board->printerOn() != m_printing)
            board->Toggelprint(m_printing);
        const QString gid = draw->gameid->text();
        const bool open = draw->timercheck && draw->cntdnw > 14 && board->BuyBtn()->interactable()
                          && draw->BetBtn->interactable() && !draw->LoadingWindoww->shown();
        if (gid.isEmpty() || m_buying)
            return;
        if (gid != m_draw) { // a new draw
            m_draw = gid;
            m_soldInDraw = 0;
            m_followedUp = false;
        }
        if (open && m_soldInDraw < m_salesPerDraw) {
            sell(board);
            return;
        }
        // The draw's tickets are sold (or betting has closed): on some draws more of the day's work.
        if (m_soldInDraw > 0 && !m_followedUp && !m_salesOnly) {
            m_followedUp = true;
            ++m_draws;
            m_next = m_draws % 6 == 0 ? Next::History : m_draws % 6 == 3 ? Next::Repeat : Next::Nothing;
            followUp();
        }
    }

    // One ticket: a chip, a random pick (doubled now and then), BUY.
    void sell(StakeBoard *board)
    {
        ++m_soldInDraw;
        m_buying = true;
        QRandomGenerator *rnd = QRandomGenerator::global();
        static const int chips[] = {5, 10, 50};
        static const int picks[] = {2, 4, 8};
        board->setchipvalue(chips[rnd->bounded(3)]);
        board->RandomCard(picks[rnd->bounded(3)]);
        if (rnd->bounded(4) == 0)
            board->Dubble();
        const QString ticketBefore = board->TicketIDText()->text();
        connect(board, &StakeBoard::purchaseEnded, this, [this, board, ticketBefore] {
            m_buying = false;
            if (board->TicketIDText()->text() != ticketBefore)
                ++sales;
            else
                ++refused;
            wait(500);
        }, Qt::SingleShotConnection);
        board->BuyTicket();
        if (!board->BuyBtn()->interactable())
            return; // the purchase is under way
        // Refused before it was sent (no price, low balance): nothing will end.
        disconnect(board, &StakeBoard::purchaseEnded, this, nullptr);
        m_buying = false;
        ++refused;
    }

    void followUp()
    {
        auto *draw = find<DrawCycle>();
        auto *board = find<StakeBoard>();
        auto *history = find<HistoryController>();
        if (!draw || !board || !history)
            return;
        switch (m_next) {
        case Next::Nothing:
            break;
        case Next::Repeat:
            board->Repeate();
            board->Clear();
            board->RePrint();
            break;
        case Next::History:
            ++histories;
            draw->Openhistory();
            QTimer::singleShot(1500, this, [this] { inHistory(0); });
            wait(8000);
            break;
        }
        // Every quarter of an hour of draws (--lobby-minutes), the lobby and back.
        if (m_draws % m_drawsPerLobby == 0) {
            ++reopenings;
            QTimer::singleShot(m_next == Next::History ? 8000 : 500, this, [this] {
                if (auto *d = find<DrawCycle>())
                    d->gotoMenu();
            });
        }
    }

    void inHistory(int stage)
    {
        auto *history = find<HistoryController>();
        if (!history)
            return;
        switch (stage) {
        case 0:
            history->OpenTicketView();
            break;
        case 1:
            // The newest ticket whose draw is still open is cancelled on every other visit.
            if ((histories % 2) == 0) {
                ListContainer *rows = history->ticketlistitemHolder();
                const int cancel = history->ticketLayout().value(QStringLiteral("cancel")).toInt();
                for (int i = 0; i < rows->count(); ++i) {
                    Button *b = rows->row(i)->button(cancel);
                    if (b && b->interactable()) {
                        rows->row(i)->press(cancel);
                        ++cancels;
                        break;
                    }
                }
            }
            history->OpenResultView();
            break;
        case 2:
            ++reports;
            history->OpenReportView();
            break;
        case 3:
            if (m_printing && histories % 3 == 0)
                history->PrintReport();
            break;
        default:
            history->CloseHistory();
            return;
        }
        QTimer::singleShot(1500, this, [this, stage] { inHistory(stage + 1); });
    }

    void openGame(Menu *menu)
    {
        if (m_game == QLatin1String("12Card"))
            menu->Card12();
        else if (m_game == QLatin1String("16Card"))
            menu->Card16();
        else if (m_game == QLatin1String("52Card"))
            menu->Card52();
        else
            menu->Number();
    }

    void wait(int ms) { m_busyUntil = m_clock.elapsed() + ms; }

public:
    void setDrawsPerLobby(int n) { m_drawsPerLobby = qMax(1, n); }

private:
    enum class Next { Nothing, Repeat, History };
    QString m_game;
    bool m_printing;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_busyUntil = 0;
    int m_salesPerDraw;
    bool m_salesOnly;
    QString m_draw;
    int m_soldInDraw = 0;
    bool m_followedUp = false;
    bool m_buying = false;
    int m_draws = 0;
    int m_drawsPerLobby = 30;
    Next m_next = Next::Nothing;
};
} // namespace

int main(int argc, char **argv)
{
    Terminal::chooseRenderer(); // drawn as the terminal draws on this machine
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TERMINAL_GAMESERVER"))
        qputenv("TERMINAL_GAMESERVER", GAMESERVER_BINARY);
    if (qEnvironmentVariableIsEmpty("TERMINAL_SOURCE_DIR"))
        qputenv("TERMINAL_SOURCE_DIR", SOURCE_DIR);
    app.setOrganizationName(QStringLiteral("RetailTerminal"));
    app.setApplicationName(QStringLiteral("terminal-soak"));
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption gameOpt(QStringLiteral("game"), QStringLiteral("12Card, 16Card, 52Card or Number"), QStringLiteral("scene"),
                                     QStringLiteral("16Card"));
    const QCommandLineOption hoursOpt(QStringLiteral("hours"), QStringLiteral("how long (2)"), QStringLiteral("h"), QStringLiteral("2"));
    const QCommandLineOption intervalOpt(QStringLiteral("interval"), QStringLiteral("the draw interval in seconds (30)"),
                                         QStringLiteral("s"), QStringLiteral("30"));
    // The warm-up: the history's ticket list fills to the server's hundred in about twenty
    // minutes at three sales a draw, and the first trips to the lobby and back raise the
    // memory the allocator keeps to its working level.
    const QCommandLineOption warmupOpt(QStringLiteral("warmup-minutes"), QStringLiteral("left out of the slope (40)"),
                                       QStringLiteral("m"), QStringLiteral("40"));
    const QCommandLineOption samplesOpt(QStringLiteral("samples"), QStringLiteral("write every sample to this CSV file"),
                                        QStringLiteral("file"));
    const QCommandLineOption noPrintOpt(QStringLiteral("no-print"), QStringLiteral("print nothing (no CUPS)"));
    const QCommandLineOption salesOnlyOpt(QStringLiteral("sales-only"), QStringLiteral("one ticket a draw and nothing else"));
    const QCommandLineOption lobbyOpt(QStringLiteral("lobby-minutes"), QStringLiteral("to the lobby and back this often (15)"),
                                      QStringLiteral("m"), QStringLiteral("15"));
    p.addOptions({gameOpt, hoursOpt, intervalOpt, warmupOpt, samplesOpt, noPrintOpt, salesOnlyOpt, lobbyOpt});
    p.process(app);
    const QString game = p.value(gameOpt);
    if (!QStringList{"12Card", "16Card", "52Card", "Number"}.contains(game)) {
        printf("unknown game %s\n", qPrintable(game));
        return 2;
    }
    const double hours = p.value(hoursOpt).toDouble();
    const int interval = p.value(intervalOpt).toInt();
    const double warmup = p.value(warmupOpt).toDouble();
    if (hours <= 0 || interval < 25) {
        printf("--hours must be above 0 and --interval at least 25 (the countdown's marks need it)\n");
        return 2;
    }

    QTemporaryDir data;
    StaticStrings::dataDir = data.path();
    StoredSettings::setDataDir(data.path());
    Log::install(data.path());

    CupsFixture cups;
    bool printing = false;
    if (!p.isSet(noPrintOpt)) {
        QString why;
        printing = cups.start(&why) == CupsFixture::Start::Started;
        if (!printing)
            printf("printing off: %s\n", qPrintable(why));
    }

    GameServerFixture server;
    GameServerFixture::Options options;
    options.drawIntervalSeconds = interval;
    options.clock = GameServerFixture::Clock::Running;
    QString why;
    if (!server.start(options, &why) || !server.addAgent(QStringLiteral("soak"), kPass, 2000000000)
        || !live::login(QStringLiteral("soak"), kPass, &why)) {
        printf("gameserver: %s\n", qPrintable(why));
        return 1;
    }

    SceneCatalog::registerAll();
    QQmlApplicationEngine engine;
    if (!Terminal::loadUi(engine)) {
        printf("the screens could not be loaded\n");
        return 1;
    }
    FrameClock::instance()->startRealTime(16);
    SceneManager::instance()->load(QStringLiteral("Menu"));

    Agent agent(game, printing, p.isSet(salesOnlyOpt));
    agent.setDrawsPerLobby(int(p.value(lobbyOpt).toDouble() * 60 / interval));

    QFile csv(p.value(samplesOpt));
    QTextStream csvOut(&csv);
    if (p.isSet(samplesOpt) && csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        csvOut << "minutes,rss_kb,heap_kb,cpu_s\n";

    QVector<Sample> samples;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    printf("%s: %.1f h, a draw every %d s, %s renderer, printing %s; memory and CPU each minute\n", qPrintable(game), hours,
           interval, qgetenv("QT_QUICK_BACKEND") == "software" ? "software" : "default", printing ? "to a private CUPS queue" : "off");
    printf("%6s %10s %10s %9s %7s %7s %9s %8s %7s\n", "hour", "RSS MB", "heap MB", "CPU %", "sales", "refused", "histories",
           "cancels", "lobby");
    fflush(stdout);
    double lastHourCpu = cpu0;
    int hour = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        Sample s;
        s.minutes = wall.elapsed() / 60000.0;
        s.rssKb = rssKb();
        s.heapKb = heapKb();
        s.cpuSeconds = cpuSeconds() - cpu0;
        samples.append(s);
        if (csv.isOpen()) {
            csvOut << QString::number(s.minutes, 'f', 2) << ',' << QString::number(s.rssKb, 'f', 0) << ','
                   << QString::number(s.heapKb, 'f', 0) << ',' << QString::number(s.cpuSeconds, 'f', 2) << '\n';
            csvOut.flush();
        }
        if (s.minutes >= (hour + 1) * 60 - 0.01) {
            ++hour;
            const double cpu = s.cpuSeconds + cpu0;
            printf("%6d %10.1f %10.1f %9.2f %7d %7d %9d %8d %7d\n", hour, s.rssKb / 1024, s.heapKb / 1024,
                   (cpu - lastHourCpu) / 36.0, agent.sales, agent.refused, agent.histories, agent.cancels, agent.reopenings);
            fflush(stdout);
            lastHourCpu = cpu;
        }
        if (s.minutes >= hours * 60)
            app.quit();
    });
    sampler.start(60000);
    app.exec();

    const double from = qMin(warmup, hours * 60 / 2);
    const double rssSlope = slopePerMinute(samples, from, &Sample::rssKb);
    const double heapSlope = slopePerMinute(samples, from, &Sample::heapKb);
    const Sample last = samples.isEmpty() ? Sample() : samples.last();
    Sample atWarm;
    for (const Sample &s : samples)
        if (s.minutes >= from) { atWarm = s; break; }
    printf("%s after warm-up (%.0f min on): RSS %.1f -> %.1f MB, slope %+.1f KB/min (%+.2f MB/h); heap %.1f -> %.1f MB, "
           "slope %+.1f KB/min (%+.2f MB/h); CPU %.2f %% of a core over the run; %d sales\n",
           qPrintable(game), from, atWarm.rssKb / 1024, last.rssKb / 1024, rssSlope, rssSlope * 60 / 1024, atWarm.heapKb / 1024,
           last.heapKb / 1024, heapSlope, heapSlope * 60 / 1024, last.minutes > 0 ? last.cpuSeconds / (last.minutes * 0.6) : 0,
           agent.sales);
    if (Scene *open = SceneManager::instance()->scene())
        open->end();
    return 0;
}
