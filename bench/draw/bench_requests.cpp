// Requests per minute that one idle draw screen sends to a real gameserver, by method: the
// 12-card screen beside the 16-card one (with its continuous balance refresh). The frames
// and the server's clock move together (LiveClock), so ten minutes of a screen's life take
// seconds and every draw of those minutes happens. For comparison, the rate of a balance
// refresh that asks again at once on every answer, timed on the wall clock against the same
// server: one request per round trip.
//
//   bench_requests [minutes]     (default 10)
//
//   bench_requests trace [draws] (default 3) prints, for each of the four screens, every
//   request it sends over that many draws (after its opening), one line each, as the fleet
//   benchmark (bench/gameserver/run_terminals.sh) replays it:
//     idle SCREEN CYCLE OFFSET TARGET  CYCLE: which of the draws, OFFSET: seconds after its
//                                      draw moment
//     sale SCREEN 0 OFFSET TARGET      OFFSET: seconds after the agent pressed buy
//     history SCREEN 0 OFFSET TARGET   OFFSET: seconds after the agent opened the history
//   TARGET is the path and query, the agent's name written {agent} and a draw id {draw+N}:
//   the draw N intervals after the last draw moment. The sale stakes one point on the
//   board's first position with printing off; the history opens the ticket, result and
//   report views.
#include "../../tests/draw/LiveSession.h"
#include "LiveClock.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card16/Card16ButtonController.h"
#include "scenes/card52/card52buttoncon.h"
#include "scenes/card52/init52Card.h"
#include "scenes/card52/Card52HistoryController.h"
#include "scenes/number/NumButtonController.h"
#include "scenes/number/initNumcard.h"
#include "scenes/number/NumHistoryController.h"
#include "core/Fields.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "scenes/card16/init16card.h"
#include "scenes/GameScene.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const QString kPass = QStringLiteral("Bench-pass-4471");

// A balance refresh without a pause: each successful answer asks again at once.
class UnpacedBalance : public Controller
{
public:
    using Controller::Controller;
    int answers = 0;
    void ask()
    {
        call(Protocol::balance("16cardapi.php", StoredSettings::getString(QStringLiteral("uname"))), [this](const ServerReply &r) {
            if (!r.success())
                return;
            ++answers;
            ask();
        });
    }
};

struct Count
{
    QMap<QString, int> byMethod;
    int total = 0;
};

bool serve(GameServerFixture &server, const QString &agent)
{
    GameServerFixture::Options options; // the server's default draw interval
    options.drawIntervalSeconds = 120;
    QString why;
    if (!server.start(options, &why) || !server.addAgent(agent, kPass, 1000000) || !live::login(agent, kPass, &why)) {
        fprintf(stderr, "gameserver: %s\n", qPrintable(why));
        return false;
    }
    return true;
}

Count idleScreen(const QString &sceneName, double minutes)
{
    Count c;
    GameServerFixture server;
    if (!serve(server, QStringLiteral("idle")))
        return c;
    {
        LiveClock clock(server);
        SceneManager::instance()->load(sceneName);
        clock.run(5); // the opening requests and the opening spin
        const int before = live::serverRequestsSettled(server).size();
        clock.run(minutes * 60);
        const QStringList lines = live::serverRequestsSettled(server).mid(before);
        for (const QString &l : lines) {
            const int m = l.indexOf(QStringLiteral("method="));
            if (m < 0 || l.contains(QStringLiteral("login.php?method=version")))
                continue; // the settling probes' own version checks
            const QString method = l.mid(m + 7).section(QLatin1Char('&'), 0, 0).section(QLatin1Char(' '), 0, 0);
            c.byMethod[method] += 1;
            ++c.total;
        }
        SceneManager::instance()->load(QStringLiteral("Menu"));
    }
    return c;
}

double unpacedPerMinute(double seconds)
{
    GameServerFixture server;
    if (!serve(server, QStringLiteral("busy")))
        return 0;
    Scene scene(QStringLiteral("bench"));
    UnpacedBalance chain(&scene);
    QElapsedTimer t;
    t.start();
    chain.ask();
    while (t.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double perMinute = chain.answers * 60000.0 / t.elapsed();
    scene.end();
    return perMinute;
}
// Every request of the screens, with the server's clock when it was sent.
class Recorder : public HttpTransport
{
public:
    Recorder(GameServerFixture &server) : m_server(server), m_inner(HttpTransport::instance()) { HttpTransport::setInstance(this); }
    ~Recorder() override { HttpTransport::setInstance(m_inner); }
    PendingRequest *get(const QUrl &url, QObject *owner) override
    {
        sent.append({m_server.clockMs(), QString::fromUtf8(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))});
        return m_inner->get(url, owner);
    }
    struct Sent
    {
        qint64 clockMs;
        QString target;
    };
    QList<Sent> sent;

private:
    GameServerFixture &m_server;
    HttpTransport *m_inner;
};

// The agent's name as {agent}; a draw id as {draw+N} after the draw moment at drawMs.
QString templated(QString target, const QString &agent, qint64 drawMs, int interval)
{
    target.replace(QStringLiteral("=") + agent + QStringLiteral("&"), QStringLiteral("={agent}&"));
    if (target.endsWith(QStringLiteral("=") + agent))
        target = target.left(target.size() - agent.size()) + QStringLiteral("{agent}");
    static const QRegularExpression gid(QStringLiteral("([?&](?:gameid|gid)=)(\\d+)"));
    QString out;
    qsizetype at = 0;
    for (auto it = gid.globalMatch(target); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qint64 n = (m.captured(2).toLongLong() * 1000 - drawMs) / (qint64(interval) * 1000);
        out += target.mid(at, m.capturedStart(2) - at) + QStringLiteral("{draw+%1}").arg(n);
        at = m.capturedEnd(2);
    }
    return out + target.mid(at);
}

template<typename Screen, typename Board, typename History>
bool traceScreen(const QString &sceneName, const GameDefinition &(*definition)(), int draws)
{
    constexpr int interval = 120;
    const QString agent = QStringLiteral("trace");
    GameServerFixture server;
    if (!serve(server, agent))
        return false;
    SceneManager::instance()->registerScene(sceneName, QString(), [definition] {
        return GameScene::make<Screen, Board, History>(definition());
    });
    LiveClock clock(server);
    Recorder rec(server);
    SceneManager::instance()->load(sceneName);
    // Past the opening requests and the opening spin, to the first draw moment.
    const qint64 firstDrawMs = (server.clockMs() / (interval * 1000) + 1) * interval * 1000;
    clock.run((firstDrawMs - server.clockMs()) / 1000.0 + 0.5);
    rec.sent.clear();
    const qint64 startMs = firstDrawMs;
    const qint64 endMs = startMs + qint64(draws) * interval * 1000;
    auto drawBefore = [&](qint64 ms) { return ms / (interval * 1000) * interval * 1000; };
    bool sold = false;
    bool browsed = false;
    QList<Recorder::Sent> sale;
    QList<Recorder::Sent> history;
    qint64 saleMs = 0;
    qint64 historyMs = 0;
    Scene *scene = SceneManager::instance()->scene();
    while (server.clockMs() < endMs) {
        // In the second draw: a sale 50 s after the draw moment, the history 20 s later.
        if (!sold && server.clockMs() >= startMs + interval * 1000 + 50000) {
            sold = true;
            Board *board = scene->find<Board>();
            if (!board)
                return false;
            board->Toggelprint(false);
            board->setchipvalue(5);
            board->add(board->positionAt(0)->name());
            saleMs = server.clockMs();
            // The press's own requests are sent as it runs; the screen's own go on after it.
            const int before = rec.sent.size();
            board->BuyTicket();
            sale = rec.sent.mid(before);
            rec.sent.resize(before);
            clock.run(5);
            continue;
        }
        if (!browsed && sold && server.clockMs() >= saleMs + 20000) {
            browsed = true;
            History *h = scene->find<History>();
            if (!h)
                return false;
            historyMs = server.clockMs();
            for (auto open : {&History::OpenTicketView, &History::OpenResultView, &History::OpenReportView}) {
                const int before = rec.sent.size();
                (h->*open)();
                history += rec.sent.mid(before);
                rec.sent.resize(before);
                clock.run(2);
            }
            h->CloseHistory();
            clock.run(1);
            continue;
        }
        if (!clock.frame())
            return false;
    }
    for (const Recorder::Sent &r : rec.sent) {
        const qint64 draw = drawBefore(r.clockMs);
        printf("idle %s %lld %.3f %s\n", qPrintable(sceneName), (draw - startMs) / (interval * 1000), (r.clockMs - draw) / 1000.0,
               qPrintable(templated(r.target, agent, draw, interval)));
    }
    for (const Recorder::Sent &r : sale)
        printf("sale %s 0 %.3f %s\n", qPrintable(sceneName), (r.clockMs - saleMs) / 1000.0,
               qPrintable(templated(r.target, agent, drawBefore(saleMs), interval)));
    for (const Recorder::Sent &r : history)
        printf("history %s 0 %.3f %s\n", qPrintable(sceneName), (r.clockMs - historyMs) / 1000.0,
               qPrintable(templated(r.target, agent, drawBefore(historyMs), interval)));
    printf("draws %s %d\n", qPrintable(sceneName), draws);
    fflush(stdout);
    SceneManager::instance()->load(QStringLiteral("Menu"));
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TERMINAL_GAMESERVER"))
        qputenv("TERMINAL_GAMESERVER", GAMESERVER_BINARY);
    if (qEnvironmentVariableIsEmpty("TERMINAL_SOURCE_DIR"))
        qputenv("TERMINAL_SOURCE_DIR", SOURCE_DIR);
    QLoggingCategory::setFilterRules(QStringLiteral("terminal.*.info=false\nterminal.*.debug=false"));
    QTemporaryDir dir;
    StoredSettings::setDataDir(dir.path());
    Sound::setAudioEnabled(false);
    SceneManager *m = SceneManager::instance();
    if (argc > 1 && QByteArray(argv[1]) == "trace") {
        const int draws = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
        m->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
        const bool ok = traceScreen<init12card, Card12ButtonController, Card12HistoryController>(QStringLiteral("12Card"), &Card12Game::definition, draws)
            && traceScreen<init16card, Card16ButtonController, Card16HistoryController>(QStringLiteral("16Card"), &Card16Game::definition, draws)
            && traceScreen<init52Card, card52buttoncon, Card52HistoryController>(QStringLiteral("52Card"), &Card52Game::definition, draws)
            && traceScreen<initNumcard, NumButtonController, NumHistoryController>(QStringLiteral("Number"), &NumberGame::definition, draws);
        return ok ? 0 : 1;
    }
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10;
    m->registerScene(QStringLiteral("12Card"), QString(), [] {
        return GameScene::make<init12card, Card12ButtonController, Card12HistoryController>(Card12Game::definition());
    });
    m->registerScene(QStringLiteral("16Card"), QString(), [] {
        return GameScene::make<init16card, Card16ButtonController, Card16HistoryController>(Card16Game::definition());
    });
    m->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });

    printf("idle screen, %.0f minutes of frames against a gameserver drawing every 120 s:\n", minutes);
    for (const QString &scene : {QStringLiteral("12Card"), QStringLiteral("16Card")}) {
        const Count c = idleScreen(scene, minutes);
        QStringList parts;
        for (auto it = c.byMethod.cbegin(); it != c.byMethod.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value() / minutes, 0, 'f', 1);
        printf("  %-6s %6.1f requests/min  (%s)\n", qPrintable(scene), c.total / minutes, qPrintable(parts.join(", ")));
    }
    printf("balance refresh asking again at once on every answer (wall clock, 10 s): %.0f requests/min\n",
           unpacedPerMinute(10));
    return 0;
}
