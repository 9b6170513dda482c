// The login screen and the lobby against a real gameserver over HTTPS (loopback, its own
// database and test CA), with the remembered password in a real Secret Service: this test
// runs itself inside a private D-Bus session with an unlocked gnome-keyring.
#include "GameServerFixture.h"
#include "LiveClock.h"
#include "RequestProbe.h"
#include "core/Controller.h"
#include "core/CredentialStore.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "scenes/SceneCatalog.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "login/Authentication.h"
#include "login/DeviceId.h"
#include "login/Menu.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
SceneManager *scenes() { return SceneManager::instance(); }

// A file that cannot be opened reads as empty, the same as an empty file, so a caller that checks
// for the absence of some text must first check that expected text is there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends one request the way the terminal does, for setting up what the screens then meet
// (a device binding made from another device).
using Probe = RequestProbe;

// Turns the callback of readPassword into a plain return value by running the event loop for up to
// 10 s. The callback writes to locals by reference; context is declared after them and so is
// destroyed before them. With no answer in time the result is an empty string and a warning is
// logged.
QString rememberedPassword()
{
    QString value;
    bool done = false;
    QObject context;
    CredentialStore::readPassword(&context, [&](const QString &p) { value = p; done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("the keychain did not answer within 10 s");
    return value;
}

// Distinctive strings, so that a hit in the log or the settings can only come from a password that
// leaked there.
const QString kAnnPass = QStringLiteral("Ann-secret-7781");
const QString kBobPass = QStringLiteral("Bob-secret-4410");
const QString kBobNewPass = QStringLiteral("Bob-renewed-9923");
const QString kAnnNewPass = QStringLiteral("Ann-renewed-5512");
} // namespace

// The tests share one server, one settings folder and one keychain entry, and they run in the
// order they are declared. rememberOn leaves ann's password in the keychain for the later tests,
// changePassword moves bob to kBobNewPass, which logoutAndNewGreeting logs in with, and
// noPasswordInLogOrSettings comes last because it searches what the others wrote. Reordering them,
// or running one alone, can break these expectations.
class TestLoginIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (GameServerFixture::serverBinary().isEmpty())
            QSKIP("the gameserver is not part of this build");
        QVERIFY(m_data.isValid());
        StoredSettings::setDataDir(m_data.path());
        Log::install(m_data.path());
        // The process id keeps the keychain entries of two runs at the same time apart.
        CredentialStore::setService(QStringLiteral("terminal-login-test-%1").arg(QCoreApplication::applicationPid()));
        SceneCatalog::registerAll();

        GameServerFixture::Options options;
        // versionCheck relies on both values: it compares its own version with 5 and waits for
        // exactly this notice.
        options.extraArgs = {QStringLiteral("--client-version"), QStringLiteral("5"),
                             QStringLiteral("--notice"), QStringLiteral("Draws every minute today")};
        QString error;
        QVERIFY2(m_server.start(options, &error), qPrintable(error));

        // rememberOn expects this balance back in the settings, as the text "5000".
        QVERIFY(m_server.addAgent(QStringLiteral("ann"), kAnnPass, 5000));
        QVERIFY(m_server.addAgent(QStringLiteral("bob"), kBobPass, 120));
        QVERIFY(m_server.addAgent(QStringLiteral("cat"), QStringLiteral("Cat-secret-1"), 10));
        QVERIFY(m_server.addAgent(QStringLiteral("dan"), QStringLiteral("Dan-secret-1"), 10));
        QVERIFY(m_server.admin({QStringLiteral("bar"), QStringLiteral("cat")}));
        // A switch of 0 shows a game and 1 hides it: gameSwitches expects bob to see the 12 card
        // and number games but not the 16 card one.
        QVERIFY(m_server.admin({QStringLiteral("set-games"), QStringLiteral("bob"), QStringLiteral("12card=0"),
                                QStringLiteral("16card=1"), QStringLiteral("number_game=0")}));

        // dan's account gets bound to another device by a first login from there.
        Scene scene(QStringLiteral("setup"));
        Probe probe(&scene);
        ServerReply r;
        QVERIFY(probe.ask(Protocol::login(QStringLiteral("dan"), QStringLiteral("Dan-secret-1"),
                                          QStringLiteral("another-counter-device"), QStringLiteral("Phone")), &r));
        // Without this first login dan would not be bound elsewhere, and the "wrong device" row of
        // refusals would be let in instead of refused.
        QVERIFY2(r.success(), r.body.constData());
        // Every request from here on is counted, so frames can wait for their answers.
        m_clock = std::make_unique<LiveClock>(m_server);
    }

    void cleanupTestCase()
    {
        if (Scene *s = scenes()->scene())
            s->end();
        m_clock.reset();
        CredentialStore::erasePassword();
        Log::uninstall();
    }

    // The server announces version 5: a terminal at 4 is offered the update, one at 5 is not.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("offer");
        QTest::newRow("older") << "4" << true;
        QTest::newRow("equal") << "5" << false;
    }
    void versionCheck()
    {
        QFETCH(QString, own);
        QFETCH(bool, offer);
        Authentication *auth = openLogin();
        auth->setOwnVersion(own);
        // The notice comes with the version answer, so its text shows that the answer has been
        // handled. Checked any earlier, the "equal" row would pass merely because no window had
        // been opened yet.
        QTRY_COMPARE_WITH_TIMEOUT(auth->noticeLabel()->text(), QStringLiteral("Draws every minute today"), 15000);
        QCOMPARE(auth->updateWindow()->shown(), offer);
    }

    // A wrong password and an unknown name must give the same alert. For the banned agent and the
    // wrong device the alert alone tells the reason, and the label under the form is left as it
    // was.
    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("serverText"); // errormsg carries the server's own text
        QTest::newRow("wrong password") << "ann" << "not-her-password" << Authentication::invalidText() << true;
        QTest::newRow("unknown agent") << "nobody" << "whatever" << Authentication::invalidText() << true;
        QTest::newRow("banned") << "cat" << "Cat-secret-1" << Authentication::bannedText() << false;
        QTest::newRow("wrong device") << "dan" << "Dan-secret-1" << Authentication::wrongDeviceText() << false;
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, alert);
        QFETCH(bool, serverText);
        Authentication *auth = openLogin();
        // A marker text: if it is still there after the refusal, the label was not touched, which
        // an empty label could not show.
        auth->errormsgLabel()->setText(QStringLiteral("before"));
        login(auth, user, pass, false);
        QTRY_VERIFY_WITH_TIMEOUT(auth->alertWindow()->shown(), 15000);
        QCOMPARE(auth->alertTextLabel()->text(), alert);
        QVERIFY(auth->loginBtn()->interactable());
        QCOMPARE(scenes()->sceneName(), QStringLiteral("Login"));
        if (serverText) {
            const QString text = auth->errormsgLabel()->text();
            QVERIFY(!text.isEmpty() && text != QLatin1String("before") && text != QLatin1String("success"));
        } else {
            QCOMPARE(auth->errormsgLabel()->text(), QStringLiteral("before"));
        }
    }

    // With remember on, the password goes to the keychain and fills the form next time.
    void rememberOn()
    {
        Authentication *auth = openLogin();
        login(auth, QStringLiteral("ann"), kAnnPass, true);
        QTRY_COMPARE_WITH_TIMEOUT(scenes()->sceneName(), QStringLiteral("Menu"), 15000);
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QStringLiteral("ann"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("5000"));
        // The lobby can open before the keychain has stored the password, so the entry is polled.
        // Each try may itself wait up to 10 s inside rememberedPassword, so a silent keychain can
        // hold the test longer than the limit given here.
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPassword(), kAnnPass, 10000);

        Authentication *again = openLogin();
        // The password arrives from the keychain some time after the scene has loaded, hence the
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(again->passwordField()->text(), kAnnPass, 10000);
        QCOMPARE(again->usernameField()->text(), QStringLiteral("ann"));
    }

    // With remember off, the earlier remembered password stays; after a logout the name
    // field is filled with the empty name.
    void rememberOffKeepsEarlier()
    {
        Authentication *auth = openLogin();
        login(auth, QStringLiteral("bob"), kBobPass, false);
        QTRY_COMPARE_WITH_TIMEOUT(scenes()->sceneName(), QStringLiteral("Menu"), 15000);
        QCOMPARE(rememberedPassword(), kAnnPass);

        scenes()->scene()->find<Menu>()->Exit();
        QCOMPARE(scenes()->sceneName(), QStringLiteral("Login"));
        // Exit has already changed the scene when it returns, so the new login controller is
        // looked up at once; the one from before the login belonged to an earlier scene.
        Authentication *after = scenes()->scene()->find<Authentication>();
        QTRY_COMPARE_WITH_TIMEOUT(after->passwordField()->text(), kAnnPass, 10000);
        QCOMPARE(after->usernameField()->text(), QString());
    }

    void gameSwitches()
    {
        Menu *menu = loginToLobby(QStringLiteral("bob"), kBobPass);
        QVERIFY(menu);
        QVERIFY(waitForGames(menu));
        QVERIFY(menu->cardBtn12()->shown());
        QVERIFY(!menu->cardBtn16()->shown());
        QVERIFY(menu->numberBtn()->shown());
    }

    void changePassword()
    {
        Menu *menu = loginToLobby(QStringLiteral("bob"), kBobPass);
        QVERIFY(menu);
        menu->oldPass()->setText(QStringLiteral("not-the-old-one"));
        menu->newPass()->setText(kBobNewPass);
        menu->Change();
        QTRY_VERIFY_WITH_TIMEOUT(!menu->passStatusLabel()->text().isEmpty(), 15000);
        QVERIFY(menu->passStatusLabel()->text() != QLatin1String("success"));

        // Only the old password is entered again. The new one is still in its field from the
        // refused try, and the login with kBobNewPass at the end confirms that it was the one
        // sent.
        menu->oldPass()->setText(kBobPass);
        menu->Change();
        // The label may still show the earlier refusal, so this waits for the exact word and not
        // just for some text.
        QTRY_COMPARE_WITH_TIMEOUT(menu->passStatusLabel()->text(), QStringLiteral("success"), 15000);

        menu->Exit();
        Authentication *auth = scenes()->scene()->find<Authentication>();
        // The old password has to be refused first: a login with the new one alone would not show
        // that the old one stopped working.
        login(auth, QStringLiteral("bob"), kBobPass, false);
        QTRY_VERIFY_WITH_TIMEOUT(auth->alertWindow()->shown(), 15000);
        auth->CloseAlert();
        login(auth, QStringLiteral("bob"), kBobNewPass, false);
        QTRY_COMPARE_WITH_TIMEOUT(scenes()->sceneName(), QStringLiteral("Menu"), 15000);
    }

    void logoutAndNewGreeting()
    {
        Menu *menu = loginToLobby(QStringLiteral("ann"), kAnnPass);
        QVERIFY(menu);
        QCOMPARE(menu->usernameLabel()->text(), QStringLiteral("Welcome ann"));
        menu->Exit();
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QString());
        menu = loginToLobby(QStringLiteral("bob"), kBobNewPass);
        QVERIFY(menu);
        QCOMPARE(menu->usernameLabel()->text(), QStringLiteral("Welcome bob"));
    }

    // A password change of the agent whose password is remembered keeps the vault in step,
    // so the next login screen does not fill in a password the server refuses.
    void changeKeepsRememberedPassword()
    {
        // The entry is still ann's although bob has changed his password since, so a change by
        // another agent did not overwrite it.
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPassword(), kAnnPass, 10000);
        // This logs in with remember off, so an update of the keychain can only come from the
        // password change.
        Menu *menu = loginToLobby(QStringLiteral("ann"), kAnnPass);
        QVERIFY(menu);
        menu->oldPass()->setText(kAnnPass);
        menu->newPass()->setText(kAnnNewPass);
        menu->Change();
        QTRY_COMPARE_WITH_TIMEOUT(menu->passStatusLabel()->text(), QStringLiteral("success"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPassword(), kAnnNewPass, 10000);
    }

    // No password that went through the screens is in the terminal's log or settings.
    void noPasswordInLogOrSettings()
    {
        // Writes out pending settings, so that the file read below is up to date.
        StoredSettings::sync();
        const QByteArray log = readFile(Log::logFilePath());
        const QByteArray settings = readFile(StoredSettings::filePath());
        // These checks keep the search below from passing on a missing or empty file.
        QVERIFY(log.contains("method=login"));
        QVERIFY(log.contains("method=change"));
        QVERIFY(settings.contains("uname"));
        for (const QString &secret : {kAnnPass, kAnnNewPass, kBobPass, kBobNewPass, QStringLiteral("not-her-password"),
                                      QStringLiteral("not-the-old-one"), QStringLiteral("Cat-secret-1")}) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!settings.contains(secret.toUtf8()), qPrintable(secret));
        }
    }

private:
    // The controller belongs to the scene just loaded, so callers fetch a new one after a scene
    // change.
    Authentication *openLogin()
    {
        scenes()->load(QStringLiteral("Login"));
        return scenes()->scene()->find<Authentication>();
    }

    // Returns as soon as the button is pressed; the caller waits for the lobby or the alert.
    void login(Authentication *auth, const QString &user, const QString &pass, bool remember)
    {
        auth->usernameField()->setText(user);
        auth->passwordField()->setText(pass);
        auth->remember()->setChecked(remember);
        auth->OnLoginButtonClicked();
    }

    // Loading the login screen first means that a lobby left open by an earlier test cannot
    // satisfy the wait. Returns null when the lobby does not open within 15 s, so callers check
    // the pointer before using it.
    Menu *loginToLobby(const QString &user, const QString &pass)
    {
        login(openLogin(), user, pass, false);
        if (!QTest::qWaitFor([] { return scenes()->sceneName() == QLatin1String("Menu"); }, 15000))
            return nullptr;
        return scenes()->scene()->find<Menu>();
    }

    // The opening sequence waits 3 s twice on the frame clock: run frames until it is done,
    // each once the answers the one before asked for are in.
    bool waitForGames(Menu *menu)
    {
        if (m_clock->runUntil([menu] { return menu->gamesChecked(); }, 30, 100))
            return true;
        // The caller only sees false, so the clock's reason is logged here.
        qWarning() << m_clock->lastError();
        return false;
    }

    QTemporaryDir m_data;
    GameServerFixture m_server;
    // Built on m_server and declared after it, so it is destroyed first.
    std::unique_ptr<LiveClock> m_clock;
};

int main(int argc, char **argv)
{
    // Run inside a private D-Bus session with an unlocked keyring of its own, so the
    // remembered password meets a real Secret Service and nobody else's keyring.
    if (qgetenv("TERMINAL_TEST_KEYRING_SESSION") != "1") {
        // The program started below inherits this variable and goes straight to the tests; without
        // it, it would start a new session again and again.
        setenv("TERMINAL_TEST_KEYRING_SESSION", "1", 1);
        std::vector<char *> args;
        args.push_back(const_cast<char *>("dbus-run-session"));
        args.push_back(const_cast<char *>("--"));
        args.push_back(const_cast<char *>("sh"));
        args.push_back(const_cast<char *>("-c"));
        // With sh -c, the first argument after the script becomes $0 and the rest become $@. A run
        // as "test -v2" thus unlocks the keyring and then executes "test" with "-v2". The exec
        // replaces the shell, so the exit code of the test is the one passed on.
        args.push_back(const_cast<char *>(
            "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\""));
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        // execvp needs a null pointer to end the argument list.
        args.push_back(nullptr);
        // Returns only on failure, for instance when dbus-run-session is not installed; the run
        // then ends with exit code 1 and is not skipped.
        execvp(args[0], args.data());
        perror("dbus-run-session");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestLoginIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_login_integration.moc"
