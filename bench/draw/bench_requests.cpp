// Requests per minute that one idle draw screen sends to a real gameserver, by method: the
// 12-card screen beside the 16-card one (with its continuous balance refresh). The frames
// and the server's clock move together (LiveClock), so ten minutes of a screen's life take
// seconds and every draw of those minutes happens. For comparison, the rate of a balance
// refresh that asks again at once on every answer, timed on the wall clock against the same
// server: one request per round trip.
//
//   bench_requests [minutes]     (default 10)
#include "../../tests/draw/LiveSession.h"
#include "LiveClock.h"
#include "scenes/card12/Card12ButtonController.h"
#include "scenes/card16/Card16ButtonController.h"
#include "core/Fields.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "scenes/card16/init16card.h"
#include "scenes/GameScene.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "games/Card12Game.h"
#include "games/Card16Game.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMap>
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
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10;
    QTemporaryDir dir;
    StoredSettings::setDataDir(dir.path());
    Sound::setAudioEnabled(false);
    SceneManager *m = SceneManager::instance();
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
