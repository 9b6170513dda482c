// The login screen and the lobby in the real window (offscreen), driven the way an agent
// drives them: typing into the fields, clicking the buttons found by their accessible
// names. Screenshots go to <build>/screenshots/.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "core/CredentialStore.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "login/Authentication.h"
#include "login/Menu.h"

#include <QAccessible>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
    return a ? a->text(QAccessible::Name) : QString();
}

bool effectivelyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0)
            return false;
    return true;
}

// Every visible control (button, check box, scroll bar, text entry) the agent can reach,
// found by what it is to a screen reader, whatever it is drawn from.
bool isControl(QQuickItem *item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput"))
        return true;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
    if (!a)
        return false;
    const QAccessible::Role role = a->role();
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::ScrollBar;
}

void collectControls(QQuickItem *root, QList<QQuickItem *> *out)
{
    for (QQuickItem *c : root->childItems()) {
        if (!effectivelyVisible(c))
            continue;
        if (isControl(c))
            out->append(c);
        collectControls(c, out);
    }
}

void typeText(QWindow *w, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

// Frames of 0.1 s, the canned answers they asked for delivered after each, the window
// rendering between them.
void runFrames(FakeTransport &net, double seconds)
{
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
        FrameClock::instance()->advance(0.1);
        net.deliverAll();
        QCoreApplication::processEvents();
    }
}
} // namespace

class TestLoginGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        // This process has no credential vault; nothing is remembered or filled in.
        CredentialStore::setService(QStringLiteral("terminal-gui-test"));
    }

    void cleanup()
    {
        if (Scene *s = SceneManager::instance()->scene())
            s->end();
    }

    // The login screen at the sizes a terminal meets, from a landscape phone to full HD:
    // the form is reachable, the password echoes as dots, every control is named.
    void loginLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone-landscape") << QSize(800, 360);
        QTest::newRow("720p") << QSize(1280, 720);
        QTest::newRow("1080p") << QSize(1920, 1080);
    }
    void loginLayout()
    {
        QFETCH(QSize, size);
        FakeTransport net;
        net.answer(QStringLiteral("method=version"),
                   R"({"message":"success","notice":"Draws run every 3 minutes. Cash desk closes at 22:00.","version":99})");
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        gui.window()->resize(size);
        QTRY_COMPARE(gui.window()->size(), size);
        QVERIFY(gui.load(QStringLiteral("Login")));
        QCOMPARE(net.deliverAll(), 1); // the version check
        QTRY_VERIFY(gui.item(QStringLiteral("update_window")) && gui.item(QStringLiteral("update_window"))->isVisible());

        QQuickItem *pass = gui.item(QStringLiteral("passwordInput"));
        QVERIFY(pass);
        QCOMPARE(pass->property("echoMode").toInt(), 2 /* TextInput.Password */);
        QCOMPARE(accessibleName(pass), QStringLiteral("Password"));
        QVERIFY(gui.item(QStringLiteral("appVersion"))->property("text").toString().contains(QLatin1String(TERMINAL_VERSION_TEXT)));
        QCOMPARE(gui.item(QStringLiteral("notice"))->property("text").toString(),
                 QStringLiteral("Draws run every 3 minutes. Cash desk closes at 22:00."));

        // The whole width of the form is on the screen; the login button can be reached
        // (once laid out at the window's size, which comes with a frame).
        const auto misplaced = [&] {
            for (const char *name : {"usernameInput", "passwordInput", "LoginBtn", "rem", "updateButton"}) {
                QQuickItem *it = gui.item(QLatin1String(name));
                if (!it)
                    return QStringLiteral("%1 missing").arg(QLatin1String(name));
                const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
                if (r.left() < 0 || r.right() > size.width() + 0.5 || r.height() < 28) // big enough for a finger
                    return QStringLiteral("%1 at %2,%3 %4x%5").arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            }
            return QString();
        };
        QTRY_COMPARE(misplaced(), QString());

        QList<QQuickItem *> controls;
        collectControls(gui.window()->contentItem(), &controls);
        QVERIFY(controls.size() >= 5);
        for (QQuickItem *c : controls) {
            QVERIFY2(!c->objectName().isEmpty(), c->metaObject()->className());
            QVERIFY2(!accessibleName(c).isEmpty(), qPrintable(c->objectName()));
        }
        QVERIFY(!gui.screenshot(QStringLiteral("login-") + QLatin1String(QTest::currentDataTag())).isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // Typing and clicking: a refusal shows the alert window with its text and the server's
    // text under the form; closing it gives the form back.
    void loginRefusedThroughTheWindow()
    {
        FakeTransport net;
        net.answer(QStringLiteral("method=version"), R"({"message":"success","notice":"","version":0})");
        net.answer(QStringLiteral("method=login"), R"({"message":"Unknown user"})");
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("Login")));
        net.deliverAll();
        gui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(gui.window()));
        auto *auth = SceneManager::instance()->scene()->find<Authentication>();

        QVERIFY(gui.click(QStringLiteral("usernameInput")));
        typeText(gui.window(), QStringLiteral("agent7"));
        QVERIFY(gui.click(QStringLiteral("passwordInput")));
        typeText(gui.window(), QStringLiteral("hunter2"));
        QCOMPARE(auth->usernameField()->text(), QStringLiteral("agent7"));
        QCOMPARE(auth->passwordField()->text(), QStringLiteral("hunter2"));
        QVERIFY(gui.click(QStringLiteral("Remember password")));
        QVERIFY(auth->remember()->checked());

        QVERIFY(gui.click(QStringLiteral("Log in")));
        QCOMPARE(net.deliverAll(), 1);
        QTRY_VERIFY(gui.item(QStringLiteral("alertwindow"))->isVisible());
        QCOMPARE(gui.item(QStringLiteral("alertText"))->property("text").toString(), QStringLiteral("Invalid Id or Password..!"));
        QCOMPARE(gui.item(QStringLiteral("errormsg"))->property("text").toString(), QStringLiteral("Unknown user"));
        QCOMPARE(net.count(QStringLiteral("method=login")), 1);
        gui.screenshot(QStringLiteral("login-alert"));

        // The alert holds the screen: the login button under it does not react.
        QVERIFY(gui.click(QStringLiteral("Log in")));
        QCOMPARE(net.count(QStringLiteral("method=login")), 1);

        QVERIFY(gui.click(QStringLiteral("Close the alert")));
        QTRY_VERIFY(!gui.item(QStringLiteral("alertwindow"))->isVisible());
        gui.screenshot(QStringLiteral("login-error-label"));

        // Enter in the password field logs in too.
        QVERIFY(gui.click(QStringLiteral("passwordInput")));
        QTest::keyClick(gui.window(), Qt::Key_Return);
        QTRY_COMPARE(net.count(QStringLiteral("method=login")), 2);
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // The alert shows the refusal texts exactly, leading blank included.
    void alertTextsExactly_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("alert");
        QTest::newRow("banned") << QByteArray(R"({"message":"banned"})") << " Your Account is banned..!";
        QTest::newRow("wrong device") << QByteArray(R"({"message":"wrong_device"})") << " Device Mismatched ..!!";
    }
    void alertTextsExactly()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, alert);
        FakeTransport net;
        net.answer(QStringLiteral("method=version"), R"({"message":"success","notice":"","version":0})");
        net.answer(QStringLiteral("method=login"), answer);
        GuiHarness gui;
        QVERIFY(gui.ok());
        QVERIFY(gui.load(QStringLiteral("Login")));
        auto *auth = SceneManager::instance()->scene()->find<Authentication>();
        net.deliverAll();
        auth->OnLoginButtonClicked();
        net.deliverAll();
        QTRY_VERIFY(gui.item(QStringLiteral("alertwindow"))->isVisible());
        QCOMPARE(gui.item(QStringLiteral("alertText"))->property("text").toString(), alert);
    }

    // A notice longer than the screen is shown whole: no line is cut, and the panel
    // scrolls to its last line.
    void longNoticeShownWhole()
    {
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines << QStringLiteral("Line %1 of the notice.").arg(i);
        const QString notice = lines.join(QLatin1Char('\n'));
        FakeTransport net;
        net.answer(QStringLiteral("method=version"),
                   QJsonDocument(QJsonObject{{"message", "success"}, {"notice", notice}, {"version", 0}}).toJson());
        GuiHarness gui;
        QVERIFY(gui.ok());
        gui.window()->resize(QSize(1280, 720));
        QTRY_COMPARE(gui.window()->size(), QSize(1280, 720));
        QVERIFY(gui.load(QStringLiteral("Login")));
        QCOMPARE(net.deliverAll(), 1); // the version check
        QQuickItem *text = gui.item(QStringLiteral("notice"));
        QTRY_COMPARE(text->property("text").toString(), notice);
        QVERIFY(!text->property("truncated").toBool());
        QCOMPARE(text->property("lineCount").toInt(), 40);
        QQuickItem *area = gui.item(QStringLiteral("brandArea"));
        QVERIFY(area);
        // taller than the screen: it scrolls (once the layout has taken the new text)
        QTRY_VERIFY(area->property("contentHeight").toReal() > area->height());
        const qreal content = area->property("contentHeight").toReal();
        area->setProperty("contentY", content - area->height());
        const QRectF inView = text->mapRectToItem(area, QRectF(0, 0, text->width(), text->height()));
        QVERIFY2(inView.bottom() <= area->height() + 0.5, qPrintable(QString::number(inView.bottom())));
        gui.screenshot(QStringLiteral("login-long-notice"));
    }

    // Login, the lobby with the games the switches allow, a password change, a game, and
    // logout, all through the window.
    void lobbyThroughTheWindow()
    {
        FakeTransport net;
        net.answer(QStringLiteral("method=version"), R"({"message":"success","notice":"","version":0})");
        net.answer(QStringLiteral("method=login"), R"({"message":"success","name":"Counter 7","balance":"2500"})");
        net.answer(QStringLiteral("method=getresult"), R"({"message":"success","r1":2})");
        net.answer(QStringLiteral("method=checkgame"), R"({"message":"success","12card":0,"16card":1,"number_game":0})");
        net.answer(QStringLiteral("method=change"), R"({"message":"success"})");
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("Login")));
        net.deliverAll();
        gui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(gui.window()));
        QVERIFY(gui.click(QStringLiteral("usernameInput")));
        typeText(gui.window(), QStringLiteral("counter7"));
        QVERIFY(gui.click(QStringLiteral("passwordInput")));
        typeText(gui.window(), QStringLiteral("pw"));
        QVERIFY(gui.click(QStringLiteral("Log in")));
        QVERIFY(net.deliver(QStringLiteral("method=login")));
        QCOMPARE(SceneManager::instance()->sceneName(), QStringLiteral("Menu"));
        QTRY_VERIFY(gui.item(QStringLiteral("menuScreen")));

        QCOMPARE(gui.item(QStringLiteral("username"))->property("text").toString(), QStringLiteral("Welcome Counter 7"));
        QVERIFY(gui.item(QStringLiteral("gamesChecking"))->isVisible());
        QVERIFY(!gui.item(QStringLiteral("cardbtn12"))->isVisible());
        QVERIFY(gui.item(QStringLiteral("cardbtn52"))->isVisible());
        gui.screenshot(QStringLiteral("lobby-checking"));

        runFrames(net, 6.5);
        QTRY_VERIFY(gui.item(QStringLiteral("cardbtn12"))->isVisible());
        QVERIFY(!gui.item(QStringLiteral("cardbtn16"))->isVisible());
        QVERIFY(gui.item(QStringLiteral("numberbtn"))->isVisible());
        QVERIFY(!gui.item(QStringLiteral("gamesChecking"))->isVisible());

        QVERIFY(gui.click(QStringLiteral("oldpassInput")));
        typeText(gui.window(), QStringLiteral("pw"));
        QVERIFY(gui.click(QStringLiteral("newpassInput")));
        typeText(gui.window(), QStringLiteral("pw2"));
        QCOMPARE(gui.item(QStringLiteral("newpassInput"))->property("echoMode").toInt(), 2);
        QVERIFY(gui.click(QStringLiteral("changeButton")));
        QCOMPARE(net.deliverAll(), 1);
        QTRY_COMPARE(gui.item(QStringLiteral("passStatus"))->property("text").toString(), QStringLiteral("success"));

        QList<QQuickItem *> controls;
        collectControls(gui.window()->contentItem(), &controls);
        for (QQuickItem *c : controls) {
            QVERIFY2(!c->objectName().isEmpty(), c->metaObject()->className());
            QVERIFY2(!accessibleName(c).isEmpty(), qPrintable(c->objectName()));
        }
        gui.screenshot(QStringLiteral("lobby-720p"));
        for (const QSize size : {QSize(1920, 1080), QSize(800, 360)}) {
            gui.window()->resize(size);
            QTRY_COMPARE(gui.item(QStringLiteral("menuScreen"))->size(), QSizeF(size));
            // Laid out at the new size (the layouts follow in the next frame).
            QQuickItem *bar = gui.item(QStringLiteral("quitButton"));
            QTRY_VERIFY(bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).right() <= size.width());
            gui.screenshot(size.height() == 360 ? QStringLiteral("lobby-phone-landscape") : QStringLiteral("lobby-1080p"));
        }
        gui.window()->resize(1280, 720);
        QTRY_COMPARE(gui.item(QStringLiteral("menuScreen"))->width(), 1280.0);

        StoredSettings::setInt(QStringLiteral("Show"), 1);
        QVERIFY(gui.click(QStringLiteral("Number")));
        QTRY_COMPARE(SceneManager::instance()->sceneName(), QStringLiteral("Number"));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("Show")), 0);

        QVERIFY(gui.load(QStringLiteral("Menu")));
        QVERIFY(gui.click(QStringLiteral("Log out")));
        QTRY_COMPARE(SceneManager::instance()->sceneName(), QStringLiteral("Login"));
        QCOMPARE(StoredSettings::getString(QStringLiteral("uname")), QString());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/terminal-gui-test-bus");
    // QtTest's mouse helpers take the application for a QApplication when widgets are
    // linked (they are, through print support), as QTEST_MAIN would make it.
#ifdef QT_WIDGETS_LIB
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    TestLoginGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_login_gui.moc"
