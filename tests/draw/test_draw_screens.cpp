// What every draw screen keeps, on the four games' real scenes against canned answers:
// a screen the server refuses the draw's details to asks again and sells nothing meanwhile;
// a result with no piece on the wheel still brings the screen back; and betting and the
// notices follow the second the countdown shows, also when an answer moved it past a mark.
#include "FakeTransport.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "draw/DrawCycle.h"
#include "core/tables/GameDefinition.h"
#include "wheel/PickerWheel.h"
#include "scenes/SceneCatalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>


namespace {
const qint64 kDraw = 1700000040;

// A game by its code ("12card").
const GameDefinition &def(const QString &code) { return *SceneCatalog::game(code); }

// A details answer that starts the screen's countdown at `countdown` seconds.
QByteArray details(const QString &g, double countdown, qint64 gameid = kDraw)
{
    const double timeleft = countdown - def(g).draw.timeleftOffset;
    return QJsonDocument(QJsonObject{{"message", "success"}, {"gameid", gameid}, {"timeleft", timeleft}})
        .toJson(QJsonDocument::Compact);
}

// r1 = code, the older slots 1; every multiplier 1.
QByteArray results(int code)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 16; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? code : 1);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:00 PM"));
        o.insert(QStringLiteral("x%1").arg(k), 1);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const QByteArray kRefused = R"({"message":"closed"})";

void run(double seconds)
{
    for (int i = qRound(seconds * 60); i > 0; --i)
        FrameClock::instance()->advance(1.0 / 60);
}

void addGameRows(const char *what, const std::function<void(QTestData &)> &more = {})
{
    for (const SceneCatalog::GameRow &game : SceneCatalog::games()) {
        QTestData &row = QTest::addRow("%s, %s", qPrintable(game.game->screen.scene), what) << game.game->code;
        if (more)
            more(row);
    }
}
} // namespace

class TestDrawScreens : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;

    static Scene *scene() { return SceneManager::instance()->scene(); }
    static DrawCycle *screen() { return scene()->find<DrawCycle>(); }
    static PickerWheel *wheel() { return scene()->find<PickerWheel>(); }

    // Opens the game's scene with every opening request in flight.
    DrawCycle *open(const QString &g)
    {
        SceneManager::instance()->load(def(g).screen.scene);
        return screen();
    }
    // Opens it counting down from `countdown`, the opening spin landed and the details its
    // stop asks for answered.
    DrawCycle *openCounting(const QString &g, double countdown)
    {
        DrawCycle *s = open(g);
        for (int k = 0; k < 2; ++k) // GetDetails and GetLastResult
            if (!m_net->respond("method=gameid", details(g, countdown)))
                return nullptr;
        if (!m_net->respond("method=getresult", results(1)))
            return nullptr;
        run(1.1);
        while (m_net->respond("method=gameid", details(g, s->cntdnw))) {
        }
        run(1.0 / 60); // the first frame of the countdown shows its state
        return s;
    }
    // An answer brings the draw moment; runs until the results are asked after it.
    bool runToResults(const QString &g, DrawCycle *s)
    {
        s->GetDetails();
        if (!m_net->respond("method=gameid", details(g, 0.5)))
            return false;
        const int asked = m_net->count("method=getresult");
        for (int f = 0; f < 600 && m_net->count("method=getresult") == asked; ++f)
            run(1.0 / 60);
        return !s->timercheck && m_net->count("method=getresult") == asked + 1;
    }
    QString lastRequest(const QString &contains) const
    {
        for (qsizetype k = m_net->requests.size() - 1; k >= 0; --k)
            if (m_net->requests.at(k).contains(contains))
                return m_net->requests.at(k);
        return QString();
    }
    static bool areasShown(const DrawCycle *s)
    {
        return s->timercanvas->shown() && s->gameidcanvas->shown() && s->resultcanvas->shown();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Sound::setAudioEnabled(false);
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        for (const SceneCatalog::GameRow &row : SceneCatalog::games())
            SceneManager::instance()->registerScene(row.game->screen.scene, QString(), [row] { return row.make(*row.game); });
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    }
    void init()
    {
        m_net = std::make_unique<FakeTransport>();
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ann"));
        StoredSettings::setInt(QStringLiteral("Show"), 0);
    }
    void cleanup()
    {
        SceneManager::instance()->load(QStringLiteral("Menu"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    // The details refused when the screen opens, or at the draw moment and again at the
    // wheel stop: no draw is known, so betting stays closed; the screen asks again a second
    // after each refusal, one request at a time, and counts down once the server answers.
    void refusedDetailsAskAgain_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<bool>("atOpening");
        QTest::addColumn<QByteArray>("refusal");
        addGameRows("at opening", [](QTestData &r) { r << true << kRefused; });
        addGameRows("at the draw moment", [](QTestData &r) { r << false << kRefused; });
        QTest::newRow("12Card, broken JSON at the draw moment") << "12card" << false << QByteArray("{\"message\":");
    }
    void refusedDetailsAskAgain()
    {
        QFETCH(QString, game);
        QFETCH(bool, atOpening);
        QFETCH(QByteArray, refusal);
        DrawCycle *s = nullptr;
        if (atOpening) {
            s = open(game);
            QVERIFY(m_net->respond("method=gameid", refusal)); // GetDetails
            QVERIFY(m_net->respond("method=gameid", refusal)); // GetLastResult, only logged
        } else {
            s = openCounting(game, 40);
            QVERIFY(s);
            QVERIFY(s->BetBtn->interactable());
            QVERIFY(runToResults(game, s));
            QVERIFY(m_net->respond("method=gameid", refusal)); // asked at the draw moment
            QVERIFY(m_net->respond("method=getresult", results(2)));
            run(5.1);                                           // the wheel stops
            QVERIFY(!wheel()->IsSpinning());
            while (m_net->respond("method=gameid", refusal)) {  // the stop's own request
            }
        }
        QCOMPARE(SceneManager::instance()->sceneName(), def(game).screen.scene);
        QVERIFY(!s->timercheck);
        QVERIFY(!s->BetBtn->interactable());
        for (int k = 0; k < 2; ++k) {
            const int asked = m_net->count("method=gameid");
            run(0.9);
            QCOMPARE(m_net->count("method=gameid"), asked);
            run(0.2);
            QCOMPARE(m_net->count("method=gameid"), asked + 1);
            QVERIFY(m_net->respond("method=gameid", refusal));
            QVERIFY(!s->BetBtn->interactable());
        }
        run(1.1);
        QVERIFY(m_net->respond("method=gameid", details(game, 60, kDraw + 60)));
        QVERIFY(s->timercheck);
        QCOMPARE(s->gameid->text(), QString::number(kDraw + 60));
        run(1.0 / 60);
        QVERIFY(s->BetBtn->interactable());
        QCOMPARE(s->timer->text(), u"00:59");
        // Nothing more is asked while the countdown runs.
        const int asked = m_net->count("method=gameid");
        run(3.0);
        QCOMPARE(m_net->count("method=gameid"), asked);
    }

    // A result code with no piece on the wheel: whatever the wheel does with it, the screen
    // comes back as after a stop, at opening (the loading overlays go) and after a draw
    // (the countdown, draw-id and result areas return, the winnings are asked).
    void codeOutsideTheWheel_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("abandoned"); // the wheel drops the spin
        QTest::newRow("12Card 0") << "12card" << 0 << true;
        QTest::newRow("12Card 13 (an ace)") << "12card" << 13 << true;
        QTest::newRow("16Card 0 (turns onto the jack of spades)") << "16card" << 0 << false;
        QTest::newRow("52Card 0") << "52card" << 0 << true;
        QTest::newRow("52Card 53") << "52card" << 53 << true;
        QTest::newRow("Number 0") << "number" << 0 << true;
        QTest::newRow("Number 11") << "number" << 11 << true;
    }
    void codeOutsideTheWheel()
    {
        QFETCH(QString, game);
        QFETCH(int, code);
        QFETCH(bool, abandoned);
        for (int k = 0; abandoned && k < 2; ++k)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spin abandoned"));
        QTest::failOnWarning(QRegularExpression("stop steps"));
        DrawCycle *s = open(game);
        for (int k = 0; k < 2; ++k)
            QVERIFY(m_net->respond("method=gameid", details(game, 40)));
        QVERIFY(m_net->respond("method=getresult", results(code)));
        run(1.2);
        QVERIFY(!wheel()->IsSpinning());
        QVERIFY(!s->LoadingWindoww->shown());
        if (def(game).wheel.stopHidesCheckTime && s->loadingCheckTime())
            QVERIFY(!s->loadingCheckTime()->shown());
        if (auto *wait = s->property("waitcanvas").value<Panel *>()) // the Number screen's
            QVERIFY(!wait->shown());
        QVERIFY(areasShown(s));
        QCOMPARE(m_net->count("method=lastwon"), 1);
        while (m_net->respond("method=gameid", details(game, s->cntdnw))) {
        }

        QVERIFY(runToResults(game, s));
        QVERIFY(!areasShown(s));
        QVERIFY(m_net->respond("method=gameid", details(game, 60, kDraw + 60)));
        QVERIFY(m_net->respond("method=getresult", results(code)));
        run(5.2);
        QVERIFY(!wheel()->IsSpinning());
        QVERIFY(areasShown(s));
        QCOMPARE(m_net->count("method=lastwon"), 3); // two at every later stop
        QVERIFY(lastRequest("method=lastwon").endsWith("gid=" + QString::number(kDraw)));
        QVERIFY(s->timercheck);
        QVERIFY(s->BetBtn->interactable());
    }

    // An answer moves the countdown past a mark's second. Betting and the notices are what
    // the second shown calls for at the next frame, and stay so down to the close.
    void countdownMovedPastAMark_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");       // the countdown the answer gives
        QTest::addColumn<bool>("betting");
        QTest::addColumn<bool>("lastChance"); // "Last chance to bet!"
        QTest::addColumn<bool>("closed");     // "Betting closed"
        addGameRows("12.5 to 11: closes", [](QTestData &r) { r << 12.5 << 11.0 << false << false << true; });
        addGameRows("29.5 to 27: the notice goes", [](QTestData &r) { r << 29.5 << 27.0 << true << false << false; });
        addGameRows("31.5 to 30: the notice comes", [](QTestData &r) { r << 31.5 << 30.0 << true << true << false; });
        addGameRows("10.5 to 40: open again", [](QTestData &r) { r << 10.5 << 40.0 << true << false << false; });
    }
    void countdownMovedPastAMark()
    {
        QFETCH(QString, game);
        QFETCH(double, from);
        QFETCH(double, to);
        DrawCycle *s = openCounting(game, 45);
        QVERIFY(s);
        while (s->cntdnw > from)
            run(1.0 / 60);
        QCOMPARE(s->timer->text(), QStringLiteral("00:%1").arg(int(from), 2, 10, QLatin1Char('0')));
        s->GetDetails();
        QVERIFY(m_net->respond("method=gameid", details(game, to)));
        run(1.0 / 60);
        QTEST(s->BetBtn->interactable(), "betting");
        QTEST(s->LastChanceWindow->shown(), "lastChance");
        QTEST(s->ResultShowText->shown(), "closed");

        // Down to 10.5 s: closed, the betting-closed notice up, the last-chance one down.
        while (s->cntdnw > 10.5)
            run(1.0 / 60);
        QVERIFY(s->timercheck);
        QVERIFY(!s->BetBtn->interactable());
        QVERIFY(!s->LastChanceWindow->shown());
        QVERIFY(s->ResultShowText->shown());
    }
};

QTEST_GUILESS_MAIN(TestDrawScreens)
#include "test_draw_screens.moc"
