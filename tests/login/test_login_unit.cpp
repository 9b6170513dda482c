// The login screen and the lobby against canned server answers: refusal texts, the version
// check, the login button's two states, the game switches, the opening sequence and its
// waits, password change, logout, opening a game, and the device id.
// This process has no credential vault on purpose (see main): the remember function must
// then log why it remembers nothing and still log the agent in.
#include "FakeTransport.h"
#include "core/CredentialStore.h"
#include "core/FrameClock.h"
#include "core/Log.h"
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
#include <QUrlQuery>
#include <QtTest>
#include <memory>

namespace {
// Fetched anew on each call and not kept, since loading replaces the current scene behind this one
// manager.
SceneManager *scenes() { return SceneManager::instance(); }

QString currentScene() { return scenes()->sceneName(); }

// Runs frames of 0.1 s for the given seconds, the canned answers they asked for delivered
// after each.
void runFrames(FakeTransport &net, double seconds)
{
    // The slack of 1e-9 absorbs rounding in the repeated addition: ten steps of 0.1 add up to
    // slightly less than 1.0, so without it runFrames(net, 1) would run an eleventh frame. With it
    // 2.8 gives 28 frames and 0.3 gives 3.
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
        FrameClock::instance()->advance(0.1);
        // openingSequence relies on a request without a canned answer staying pending here, so
        // that the test can answer it by hand afterwards.
        net.deliverAll();
    }
}

// Splits the query as a server would: an & left unencoded in a typed value would end that value
// early, and a # would cut off the rest of the URL. Comparing the decoded items therefore also
// tests the encoding.
QUrlQuery queryOf(const QString &url) { return QUrlQuery(QUrl(url).query()); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty. A check that some text is absent would then
    // pass for the wrong reason, so callers first check that the file has the content they expect.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the newest request containing the text, by searching from the back. With no match the null
// string makes queryOf return an empty query, and the comparisons that follow fail.
QString lastRequest(const FakeTransport &net, const QString &contains)
{
    for (auto it = net.requests.crbegin(); it != net.requests.crend(); ++it)
        if (it->contains(contains))
            return *it;
    return QString();
}
} // namespace

// QtTest runs the private slots in order of declaration and calls a test once per row of its _data
// function. init and cleanup surround each of those runs, so no row sees the settings or requests
// of another. The helpers at the end bring the screens to the state a test starts from.
class TestLoginUnit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The tests load scenes by name, so registration has to come before the first openLogin or
        // openMenu.
        SceneCatalog::registerAll();
        // The slash at the end matters: script names are appended directly, and openingSequence
        // compares a whole URL built that way.
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        CredentialStore::setService(QStringLiteral("terminal-unit-test"));
    }

    void init()
    {
        // The new directory is created first, then the assignment destroys the previous one and
        // removes its files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // An empty directory means no stored keys, which is why tests can expect "uname" to be
        // empty after a refused login.
        StoredSettings::setDataDir(m_dir->path());
        DeviceId::reset();
        // Has to exist before a scene is loaded, because loading alone sends requests: the version
        // check on the login screen and the first getresult in the lobby.
        m_net = std::make_unique<FakeTransport>();
    }

    void cleanup()
    {
        // The scene ends while the transport it sent requests through still exists. The pointer is
        // null if nothing has been loaded yet.
        if (Scene *s = scenes()->scene())
            s->end();
        m_net.reset();
        // Objects released with deleteLater would otherwise wait for an event loop and could live
        // on into the next test. Naming the DeferredDelete type makes Qt delete them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- login screen -------------------------------------------------------------

    void refusalTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("error");
        // Has to equal the text refusalTexts puts in the label before the login; finding it again
        // afterwards shows that the label was not touched.
        const QString earlier = QStringLiteral("earlier text");
        QTest::newRow("banned keeps the error label")
            << QByteArray(R"({"message":"banned"})") << Authentication::bannedText() << earlier;
        QTest::newRow("wrong device keeps the error label")
            << QByteArray(R"({"message":"wrong_device"})") << Authentication::wrongDeviceText() << earlier;
        // The alert shows the general text, while the server's wording goes to the error label.
        QTest::newRow("server's own text")
            << QByteArray(R"({"message":"Wrong password"})") << Authentication::invalidText() << "Wrong password";
        // The comparison with "success" is case-sensitive, so this answer is a refusal and its
        // message is shown like any other.
        QTest::newRow("Success is not success")
            << QByteArray(R"({"message":"Success"})") << Authentication::invalidText() << "Success";
        // Without a message there is nothing to show, and the earlier text is cleared, not kept.
        QTest::newRow("no message")
            << QByteArray(R"({"name":"agent"})") << Authentication::invalidText() << QString();
        // A page that is no JSON at all is handled as a refusal with an alert. JSON that is cut
        // off, as in loginButtonInFlight, brings no alert.
        QTest::newRow("error page")
            << QByteArray("<html>502 Bad Gateway</html>") << Authentication::invalidText() << QString();
    }
    void refusalTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, alert);
        QFETCH(QString, error);
        Authentication *auth = openLogin();
        auth->errormsgLabel()->setText(QStringLiteral("earlier text"));
        m_net->answer(QStringLiteral("method=login"), body);
        auth->usernameField()->setText(QStringLiteral("agent"));
        auth->passwordField()->setText(QStringLiteral("pw"));
        auth->OnLoginButtonClicked();
        // The press only sends the request. The alert may appear no earlier than the delivery in
        // the next step.
        QVERIFY(!auth->alertWindow()->shown());
        QCOMPARE(m_net->deliver(QStringLiteral("method=login")), true);
        QVERIFY(auth->alertWindow()->shown());
        QCOMPARE(auth->alertTextLabel()->text(), alert);
        QCOMPARE(auth->errormsgLabel()->text(), error);
        QVERIFY(auth->loginBtn()->interactable());
        QCOMPARE(currentScene(), QStringLiteral("Login"));
        // A refused login must not leave an agent name behind in the settings.
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QString());

        auth->CloseAlert();
        QVERIFY(!auth->alertWindow()->shown());
    }

    // The button is unusable while one login is in flight, a second press sends nothing,
    // and every kind of outcome brings it back.
    void loginButtonInFlight_data()
    {
        QTest::addColumn<int>("outcome"); // 0 refusal, 1 transfer failure, 2 rejected JSON
        QTest::addColumn<bool>("alert");
        // Only a refusal opens the alert; the other two outcomes just bring the button back.
        QTest::newRow("refusal") << 0 << true;
        QTest::newRow("transfer failure") << 1 << false;
        QTest::newRow("rejected JSON") << 2 << false;
    }
    void loginButtonInFlight()
    {
        QFETCH(int, outcome);
        QFETCH(bool, alert);
        Authentication *auth = openLogin();
        // Both fields are still empty here and the request is sent all the same; the screen leaves
        // judging them to the server.
        auth->OnLoginButtonClicked();
        QVERIFY(!auth->loginBtn()->interactable());
        // Calls the handler directly, past the disabled button, so the handler itself has to
        // ignore the second press.
        auth->OnLoginButtonClicked();
        QCOMPARE(m_net->count(QStringLiteral("method=login")), 1);

        const QString login = QStringLiteral("method=login");
        if (outcome == 0)
            QVERIFY(m_net->respond(login, R"({"message":"banned"})"));
        else if (outcome == 1)
            QVERIFY(m_net->respondFailure(login, QStringLiteral("Connection refused")));
        else
            QVERIFY(m_net->respond(login, R"({"message":"success", "name": )"));
        QVERIFY(auth->loginBtn()->interactable());
        QCOMPARE(auth->alertWindow()->shown(), alert);
        QCOMPARE(currentScene(), QStringLiteral("Login"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QString());
        // An outcome without an alert must not leave a text in the hidden window either.
        if (!alert)
            QCOMPARE(auth->alertTextLabel()->text(), QString());

        // And the agent can try again.
        auth->OnLoginButtonClicked();
        // count includes requests already answered, so 2 means the first login plus the retry.
        QCOMPARE(m_net->count(login), 2);
    }

    void loginSuccess()
    {
        // A name from an earlier login, so that the check at the end proves it was overwritten and
        // not merely set.
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("someone before"));
        Authentication *auth = openLogin();
        QCOMPARE(auth->deviceType(), QStringLiteral("Phone"));
        auth->usernameField()->setText(QStringLiteral("Agent Smith"));
        // Each special character would do harm if sent as typed: the & would end the value after
        // "p", and the % would look like the start of an escape.
        auth->passwordField()->setText(QStringLiteral("p&ss=w rd%"));
        auth->remember()->setChecked(true);
        m_net->answer(QStringLiteral("method=login"),
                      R"({"message":"success","name":"agent7","balance":"1500"})");
        auth->OnLoginButtonClicked();
        QVERIFY(m_net->deliver(QStringLiteral("method=login")));
        QCOMPARE(currentScene(), QStringLiteral("Menu"));

        // Typed values travel percent-encoded, so each arrives whole.
        const QUrlQuery q = queryOf(lastRequest(*m_net, QStringLiteral("method=login")));
        QCOMPARE(q.queryItemValue(QStringLiteral("uname"), QUrl::FullyDecoded), QStringLiteral("Agent Smith"));
        QCOMPARE(q.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded), QStringLiteral("p&ss=w rd%"));
        QCOMPARE(q.queryItemValue(QStringLiteral("devicetype")), QStringLiteral("Phone"));
        QCOMPARE(q.queryItemValue(QStringLiteral("deviceid")), DeviceId::get());
        // Two empty ids would also compare equal in the check before, so the id must be shown to
        // have a value.
        QVERIFY(!DeviceId::get().isEmpty());

        // The name the server gave, not the one typed.
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QStringLiteral("agent7"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), QStringLiteral("1500"));
        // Remember was ticked for this login, and still the settings must hold no password key.
        QVERIFY(!StoredSettings::hasKey(QStringLiteral("password")));
    }

    // Without a credential vault the login still works; the log tells why nothing was
    // remembered, and no password reaches the log or the settings file.
    void rememberWithoutVault()
    {
        // Logs into this test's own directory, so the lines searched below can only come from this
        // run.
        Log::install(m_dir->path());
        Authentication *auth = openLogin();
        auth->usernameField()->setText(QStringLiteral("agent"));
        auth->passwordField()->setText(QStringLiteral("SecretNoVault42"));
        auth->remember()->setChecked(true);
        m_net->answer(QStringLiteral("method=login"), R"({"message":"success","name":"agent","balance":"10"})");
        auth->OnLoginButtonClicked();
        QVERIFY(m_net->deliver(QStringLiteral("method=login")));
        QCOMPARE(currentScene(), QStringLiteral("Menu"));
        const QString logFile = Log::logFilePath();
        // The vault reports its failure later, through the event loop. QTRY_VERIFY keeps
        // processing events and reading the file again until the line appears or its time runs
        // out.
        QTRY_VERIFY(readFile(logFile).contains("password not remembered"));

        // Back on the login screen, nothing is filled in, once the screen's own look in the
        // vault has ended (the vault's jobs run one after the other: ours ends after it).
        Authentication *again = openLogin();
        bool looked = false;
        QObject context;
        CredentialStore::readPassword(&context, [&](const QString &) { looked = true; });
        QTRY_VERIFY(looked);
        QCOMPARE(again->passwordField()->text(), QString());
        QCOMPARE(again->usernameField()->text(), QString());
        Log::uninstall();

        // Proves that the request was logged with the password masked. Without it, the absence of
        // the password in the next check could simply mean that no request was logged.
        QVERIFY(readFile(logFile).contains("pass=***"));
        QVERIFY(!readFile(logFile).contains("SecretNoVault42"));
        // A missing settings file reads as empty and would pass the next check without testing
        // anything.
        QVERIFY(!readFile(StoredSettings::filePath()).isEmpty());
        QVERIFY(!readFile(StoredSettings::filePath()).contains("SecretNoVault42"));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("offer");
        QTest::newRow("older") << "4" << QByteArray(R"({"message":"success","notice":"Hello","version":5})") << "Hello" << true;
        QTest::newRow("equal") << "5" << QByteArray(R"({"message":"success","notice":"Hello","version":5})") << "Hello" << false;
        QTest::newRow("newer") << "6" << QByteArray(R"({"message":"success","notice":"Hello","version":5})") << "Hello" << false;
        // A version sent as a string of digits counts as the number: 4 is below 5, so the update
        // is offered.
        QTest::newRow("server version as digits") << "4" << QByteArray(R"({"message":"success","notice":"N","version":"5"})") << "N" << true;
        // 4.1 is below 5, yet no update is offered, because an own version that is not a whole
        // number is not compared. The notice appears regardless.
        QTest::newRow("own version not whole") << "4.1" << QByteArray(R"({"message":"success","notice":"N","version":5})") << "N" << false;
        QTest::newRow("own version not a number") << "beta" << QByteArray(R"({"message":"success","notice":"N","version":5})") << "N" << false;
        // With an own version of 0, a server version of 1 or more would bring the offer, so this
        // row shows that a missing key is not taken for a newer version.
        QTest::newRow("no version key") << "0" << QByteArray(R"({"message":"success","notice":"N"})") << "N" << false;
        // Without "success" the rest of the answer is ignored: no notice, and no offer although 9
        // is above 1.
        QTest::newRow("refusal") << "1" << QByteArray(R"({"message":"maintenance","notice":"N","version":9})") << QString() << false;
        QTest::newRow("rejected JSON") << "1" << QByteArray(R"({"message":)") << QString() << false;
    }
    void versionCheck()
    {
        QFETCH(QString, own);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QFETCH(bool, offer);
        Authentication *auth = openLogin();
        // The request went out when the scene loaded, but the versions are compared when the
        // answer arrives, so setting the own version at this point is early enough.
        auth->setOwnVersion(own);
        QCOMPARE(m_net->count(QStringLiteral("method=version")), 1);
        QVERIFY(m_net->respond(QStringLiteral("method=version"), body));
        QCOMPARE(auth->noticeLabel()->text(), notice);
        QCOMPARE(auth->updateWindow()->shown(), offer);
    }

    void versionTransferFailureLeavesLoginWorking()
    {
        Authentication *auth = openLogin();
        // The check is optional for the agent: its failure shows nothing, and the login that
        // follows must reach the lobby as usual.
        QVERIFY(m_net->respondFailure(QStringLiteral("method=version")));
        QVERIFY(!auth->updateWindow()->shown());
        QCOMPARE(auth->noticeLabel()->text(), QString());
        m_net->answer(QStringLiteral("method=login"), R"({"message":"success","name":"a","balance":"1"})");
        auth->OnLoginButtonClicked();
        QVERIFY(m_net->deliver(QStringLiteral("method=login")));
        QCOMPARE(currentScene(), QStringLiteral("Menu"));
    }

    void updateButtonOpensUpdatePage()
    {
        StaticStrings::updatePage = QStringLiteral("https://updates.test/terminal");
        Authentication *auth = openLogin();
        // The spy has to be connected before the press, since it records only signals emitted
        // after its creation.
        QSignalSpy opened(scenes(), &SceneManager::urlOpenRequested);
        auth->OnUpdateButtonClicked();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), StaticStrings::updatePage);
        // This is a static value that init does not reset, so it is cleared here for the tests
        // that follow.
        StaticStrings::updatePage.clear();
    }

    // --- lobby -------------------------------------------------------------------

    // Steps 1 and 2 follow each other at once, then 3 s, step 3, 3 s, the game switches;
    // a failed step does not stop the sequence.
    void openingSequence()
    {
        // The blank in the name shows up as %20 in the checkgame request at the end.
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent 7"));
        Menu *menu = openMenu();
        QCOMPARE(menu->usernameLabel()->text(), QStringLiteral("Welcome agent 7"));
        QCOMPARE(m_net->requests, QStringList{StaticStrings::baseURL + QStringLiteral("12cardapi.php?method=getresult")});

        // The failure itself sends step 2; no frame has to run in between.
        QVERIFY(m_net->respondFailure(QStringLiteral("12cardapi.php")));
        QCOMPARE(m_net->requests.size(), 2);
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("16cardapi.php?method=getresult")));

        QVERIFY(m_net->respond(QStringLiteral("16cardapi.php"), R"({"message":"success","r1":3})"));
        // 28 frames make 2.8 s, still short of the wait. The 3 frames after that bring it to 3.1 s
        // and step 3 goes out, so the pair pins the wait between those two times.
        runFrames(*m_net, 2.8);
        QCOMPARE(m_net->requests.size(), 2);
        runFrames(*m_net, 0.3);
        QCOMPARE(m_net->requests.size(), 3);
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("numberapi.php?method=getresult")));

        // An unreadable answer also counts as the end of the step and starts the next wait.
        QVERIFY(m_net->respond(QStringLiteral("numberapi.php"), "not json at all"));
        runFrames(*m_net, 2.8);
        QCOMPARE(m_net->requests.size(), 3);
        QVERIFY(!menu->gamesChecked());
        runFrames(*m_net, 0.3);
        QCOMPARE(m_net->requests.size(), 4);
        QVERIFY(m_net->requests.last().endsWith(QStringLiteral("login.php?method=checkgame&uname=agent%207")));
    }

    void gameSwitches_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Chosen so that the answer has something to change, or, in the last two rows, something
        // it must leave alone.
        QTest::addColumn<bool>("before"); // the buttons' visibility before the answer
        QTest::addColumn<bool>("show12");
        QTest::addColumn<bool>("show16");
        QTest::addColumn<bool>("showNumber");
        // The number 0 shows a button and anything else hides it: 12card 0 is shown, 16card 1 is
        // hidden, number_game 0 is shown.
        QTest::newRow("mixed") << QByteArray(R"({"message":"success","12card":0,"16card":1,"number_game":0})")
                               << false << true << false << true;
        // "0" in quotes is a string and not the number 0, so the 12-card button is hidden although
        // it was visible before.
        QTest::newRow("digit string 0 hides") << QByteArray(R"({"message":"success","12card":"0","16card":0,"number_game":0})")
                                              << true << false << true << true;
        QTest::newRow("missing key hides") << QByteArray(R"({"message":"success","12card":0,"16card":0})")
                                           << true << true << true << false;
        // Only the value counts, not how it is written, so 0.0 shows the button. null and false
        // are not numbers and hide theirs.
        QTest::newRow("0.0 is the number 0") << QByteArray(R"({"message":"success","12card":0.0,"16card":null,"number_game":false})")
                                             << true << true << false << false;
        // The other two keys are missing, which would hide their buttons if this answer were
        // applied. That they stay visible shows it was ignored.
        QTest::newRow("refusal keeps them") << QByteArray(R"({"message":"no_user","12card":0})")
                                            << true << true << true << true;
        QTest::newRow("rejected keeps them") << QByteArray(R"({"message":"success","12card":0,)")
                                             << true << true << true << true;
    }
    void gameSwitches()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, before);
        QFETCH(bool, show12);
        QFETCH(bool, show16);
        QFETCH(bool, showNumber);
        Menu *menu = openMenuAtCheckgame();
        // The helper returns null when the opening sequence did not arrive at checkgame; the test
        // stops here instead of using the pointer.
        QVERIFY(menu);
        for (Panel *p : {menu->cardBtn12(), menu->cardBtn16(), menu->numberBtn()})
            p->setShown(before);
        QVERIFY(m_net->respond(QStringLiteral("method=checkgame"), body));
        QCOMPARE(menu->cardBtn12()->shown(), show12);
        QCOMPARE(menu->cardBtn16()->shown(), show16);
        QCOMPARE(menu->numberBtn()->shown(), showNumber);
        // Set after every row, including the refusal and the rejected JSON: it says that the check
        // has ended, not that it succeeded.
        QVERIFY(menu->gamesChecked());
    }

    void gameSwitchesTransferFailureKeepsButtons()
    {
        Menu *menu = openMenuAtCheckgame();
        QVERIFY(menu);
        // One button is made visible and the other left hidden, so that a change in either
        // direction would be noticed.
        menu->cardBtn16()->setShown(true);
        QVERIFY(m_net->respondFailure(QStringLiteral("method=checkgame")));
        QVERIFY(menu->cardBtn16()->shown());
        QVERIFY(!menu->cardBtn12()->shown());
    }

    // Leaving the lobby ends the opening sequence wherever it is.
    void leavingEndsTheSequence()
    {
        Menu *menu = openMenu();
        QVERIFY(m_net->respond(QStringLiteral("12cardapi.php"), R"({"message":"success"})"));
        QVERIFY(m_net->respond(QStringLiteral("16cardapi.php"), R"({"message":"success"})"));
        QPointer<Menu> guard(menu);
        // Leaves while the first 3 s wait is running, as steps 1 and 2 have just been answered.
        menu->Card52();
        // 8 s is longer than both waits together, so a sequence still alive would have sent step 3
        // and checkgame by now.
        runFrames(*m_net, 8);
        QCOMPARE(m_net->count(QStringLiteral("numberapi.php")), 0);
        QCOMPARE(m_net->count(QStringLiteral("checkgame")), 0);
    }

    void openGame_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("scene");
        QTest::newRow("12") << "Card12" << "12Card";
        QTest::newRow("16") << "Card16" << "16Card";
        QTest::newRow("52") << "Card52" << "52Card";
        QTest::newRow("number") << "Number" << "Number";
    }
    void openGame()
    {
        QFETCH(QString, operation);
        QFETCH(QString, scene);
        // Starts from 1, so that the 0 expected below proves the lobby wrote it when opening the
        // game.
        StoredSettings::setInt(QStringLiteral("Show"), 1);
        Menu *menu = openMenu();
        // Calls the operation by its name through the meta-object. If Menu has no invokable method
        // of that name, invokeMethod returns false and the row fails.
        QVERIFY(QMetaObject::invokeMethod(menu, operation.toLatin1().constData()));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("Show")), 0);
        QCOMPARE(currentScene(), scene);
    }

    void changePassword_data()
    {
        QTest::addColumn<int>("outcome"); // 0 answer, 1 transfer failure, 2 rejected JSON
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("color"); // decided by the lobby, not by the layout reading the text
        QTest::newRow("success") << 0 << QByteArray(R"({"message":"success"})") << "success" << StatusColor::done();
        QTest::newRow("refusal shown as is") << 0 << QByteArray(R"({"message":"Old password is wrong"})") << "Old password is wrong"
                                             << StatusColor::refused();
        // Text and blue color are what changePassword sets before the request, so finding both
        // again means the failure touched neither.
        QTest::newRow("transfer failure keeps the text") << 1 << QByteArray() << "earlier" << QColor(Qt::blue);
        QTest::newRow("rejected keeps the text") << 2 << QByteArray("{\"mess") << "earlier" << QColor(Qt::blue);
    }
    void changePassword()
    {
        QFETCH(int, outcome);
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(QColor, color);
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
        Menu *menu = openMenu();
        menu->passStatusLabel()->setText(QStringLiteral("earlier"));
        menu->passStatusLabel()->setColor(Qt::blue);
        menu->oldPass()->setText(QStringLiteral("old&one"));
        // An unencoded # would begin the URL's fragment, and the server would receive "new one"
        // without it.
        menu->newPass()->setText(QStringLiteral("new one#"));
        menu->Change();
        const QString change = QStringLiteral("method=change");
        // Change sends its request at once, so it is the last one, after the getresult that
        // loading the lobby sent.
        const QUrlQuery q = queryOf(m_net->requests.last());
        QCOMPARE(q.queryItemValue(QStringLiteral("uname")), QStringLiteral("agent7"));
        QCOMPARE(q.queryItemValue(QStringLiteral("oldpass"), QUrl::FullyDecoded), QStringLiteral("old&one"));
        QCOMPARE(q.queryItemValue(QStringLiteral("newpass"), QUrl::FullyDecoded), QStringLiteral("new one#"));
        // Rejected JSON also goes through respond, since the transfer itself succeeds; only its
        // body differs from a normal answer.
        if (outcome == 1)
            QVERIFY(m_net->respondFailure(change));
        else
            QVERIFY(m_net->respond(change, body));
        QCOMPARE(menu->passStatusLabel()->text(), status);
        QCOMPARE(menu->passStatusLabel()->color(), color);
        // The fields are left as typed.
        QCOMPARE(menu->oldPass()->text(), QStringLiteral("old&one"));
    }

    void logout()
    {
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
        Menu *menu = openMenu();
        menu->Exit();
        // An empty string equals a null one in this comparison, so it would pass for a removed key
        // too. The hasKey check after it shows that the key is kept with an empty value.
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QString(""));
        QVERIFY(StoredSettings::hasKey(QStringLiteral("uname")));
        QCOMPARE(currentScene(), QStringLiteral("Login"));
    }

    void quitAndWindowMode()
    {
        Menu *menu = openMenu();
        QSignalSpy quit(scenes(), &SceneManager::quitRequested);
        menu->Minimize();
        menu->Maximized();
        menu->ExitNow();
        // One signal for the three calls together: changing the window mode must not add a request
        // to quit.
        QCOMPARE(quit.size(), 1);
    }

    // --- device id -----------------------------------------------------------------

    void deviceId()
    {
        // The subdirectory does not exist yet, so resolve has to create it before it can save an
        // id.
        const QString dir = m_dir->path() + QStringLiteral("/sub");
        // An id handed in takes precedence; its line end is trimmed and nothing is written to
        // disk.
        QCOMPARE(DeviceId::resolve("abc123\n", dir), QStringLiteral("abc123"));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/device-id")));

        // With no id handed in, a new one of 32 characters is made and saved, and the repeated
        // call below has to read the same one back.
        const QString made = DeviceId::resolve(QByteArray(), dir);
        QCOMPARE(made.size(), 32);
        QVERIFY(QFile::exists(dir + QStringLiteral("/device-id")));
        QCOMPARE(DeviceId::resolve(QByteArray(), dir), made);

        // A damaged file is replaced, not sent.
        QFile f(dir + QStringLiteral("/device-id"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The id travels in the login request's query, where this content would add a second uname
        // parameter.
        f.write("&uname=x\n");
        f.close();
        const QString fresh = DeviceId::resolve(QByteArray(), dir);
        QVERIFY(fresh != made);
        QCOMPARE(fresh.size(), 32);
        // The replacement was saved as well; otherwise each call would make yet another id.
        QCOMPARE(DeviceId::resolve(QByteArray(), dir), fresh);
        QVERIFY(!StoredSettings::hasKey(QStringLiteral("device-id")));
    }

private:
    // Loads the scene again even if it is already the current one, which gives a fresh screen and
    // a new version request. The pointer belongs to the scene just loaded, so fetch a new one
    // after another load.
    Authentication *openLogin()
    {
        scenes()->load(QStringLiteral("Login"));
        return scenes()->scene()->find<Authentication>();
    }
    Menu *openMenu()
    {
        scenes()->load(QStringLiteral("Menu"));
        return scenes()->scene()->find<Menu>();
    }
    // Brings the lobby to the point where checkgame has been sent and awaits its answer. Returns
    // null if the sequence is anywhere else.
    Menu *openMenuAtCheckgame()
    {
        // One canned answer serves all three getresult steps, since it matches on the method and
        // not on the script name.
        m_net->answer(QStringLiteral("method=getresult"), R"({"message":"success"})");
        Menu *menu = openMenu();
        m_net->deliverAll();
        // The first 3.1 s pass the wait before step 3, which is answered in the same run; the
        // second 3.1 s pass the wait before checkgame. That request has no canned answer and so
        // stays pending.
        runFrames(*m_net, 3.1);
        runFrames(*m_net, 3.1);
        if (m_net->pendingCount() != 1 || m_net->count(QStringLiteral("checkgame")) != 1)
            return nullptr;
        return menu;
    }

    // Replaced only in the next init, so the directory is still there while cleanup ends the
    // scene.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeTransport> m_net;
};

int main(int argc, char **argv)
{
    // No credential vault in this process: every keychain job fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/terminal-unit-test-bus");
    // Created after the bus address is set, because Qt takes the address from the environment when
    // it connects to the session bus.
    QGuiApplication app(argc, argv);
    TestLoginUnit test;
    // qExec returns the number of failed tests, so the process exits with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_login_unit.moc"
