// The connection indicator in the real window (offscreen) against a real gameserver that
// is stopped and started again: on the login screen, with the cause in its accessible
// description and the screen's own texts untouched, then on the lobby; on the 12-card
// screen, where the board also says that a sale may not go through, and on its history
// window. Nothing but the screens' own requests moves it.
#include "../draw/LiveSession.h"
#include "GuiHarness.h"
#include "LiveClock.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/ConnectionState.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/init12card.h"
#include "history/HistoryController.h"
#include "login/Authentication.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kAgent = QStringLiteral("nia");
const QString kPass = QStringLiteral("Conn-pass-4410");

QString accessible(QQuickItem *item, QAccessible::Text what)
{
    QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->text(what) : QStringLiteral("<no item>");
}

bool effectivelyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return item != nullptr;
}
} // namespace

class TestConnectionGui : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    GameServerFixture m_server;

    QString indicatorName(GuiHarness &gui) { return accessible(gui.item(QStringLiteral("connectionIndicator")), QAccessible::Name); }
    QString indicatorReason(GuiHarness &gui) { return accessible(gui.item(QStringLiteral("connectionIndicator")), QAccessible::Description); }

private slots:
    void initTestCase()
    {
        if (GameServerFixture::serverBinary().isEmpty())
            QSKIP("the gameserver is not part of this build");
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        Sound::setAudioEnabled(false);
        QString why;
        QVERIFY2(live::serveAgent(m_server, 600, kAgent, kPass, 1000, &why), qPrintable(why));
        QVERIFY2(m_server.placeNextDraw(300), qPrintable(m_server.lastError()));
    }

    void cleanup()
    {
        if (m_server.port() == 0 || !live::ask(Protocol::version()).success()) {
            QString why;
            QVERIFY2(m_server.restart(&why), qPrintable(why));
        }
        StaticStrings::caFile = m_server.caFile();
    }

    // The version check at opening and a login that get no answer show nothing of their
    // own (the form stays as it was): the indicator says offline and why. The login that
    // gets through shows the lobby online.
    void loginScreen_data()
    {
        QTest::addColumn<bool>("stopServer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server stopped") << true << "refused";
        QTest::newRow("certificate not trusted") << false << "certificate";
    }
    void loginScreen()
    {
        QFETCH(bool, stopServer);
        QFETCH(QString, reason);
        QVERIFY(ConnectionState::instance()->online());
        if (stopServer)
            m_server.stop();
        else
            StaticStrings::caFile.clear(); // the system's CAs do not know the test CA
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("Login")));
        auto *auth = SceneManager::instance()->scene()->find<Authentication>();
        QVERIFY(auth);
        QTRY_COMPARE_WITH_TIMEOUT(indicatorName(gui), QStringLiteral("Connection: offline"), 15000);
        QCOMPARE(indicatorReason(gui), reason);

        auth->usernameField()->setText(kAgent);
        auth->passwordField()->setText(kPass);
        QVERIFY(gui.click(QStringLiteral("LoginBtn")));
        QVERIFY(!auth->loginBtn()->interactable());
        QTRY_VERIFY_WITH_TIMEOUT(auth->loginBtn()->interactable(), 15000);
        QCOMPARE(indicatorName(gui), QStringLiteral("Connection: offline"));
        QCOMPARE(indicatorReason(gui), reason);
        QVERIFY(!auth->alertWindow()->shown());
        QCOMPARE(auth->errormsgLabel()->text(), QString());
        QCOMPARE(SceneManager::instance()->sceneName(), QStringLiteral("Login"));
        gui.screenshot(QStringLiteral("login-offline-") + reason);

        if (stopServer) {
            QString why;
            QVERIFY2(m_server.restart(&why), qPrintable(why));
        } else {
            StaticStrings::caFile = m_server.caFile();
        }
        QVERIFY(gui.click(QStringLiteral("LoginBtn")));
        QTRY_COMPARE_WITH_TIMEOUT(SceneManager::instance()->sceneName(), QStringLiteral("Menu"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(gui.item(QStringLiteral("menuScreen")), 5000);
        QCOMPARE(indicatorName(gui), QStringLiteral("Connection: online"));
        QCOMPARE(indicatorReason(gui), QString());
        QVERIFY2(GuiHarness::qmlWarnings().isEmpty(), qPrintable(GuiHarness::qmlWarnings().join(QLatin1Char('\n'))));
        SceneManager::instance()->scene()->end();
    }

    // The server goes while the agent sells: the failed purchase turns the indicator
    // offline and the board warns; the sale after the restart turns it online again.
    void drawScreen()
    {
        QString why;
        QVERIFY2(live::login(kAgent, kPass, &why), qPrintable(why));
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        LiveClock clock(m_server);
        QVERIFY(gui.load(QStringLiteral("12Card")));
        Scene *scene = SceneManager::instance()->scene();
        auto *draw = scene->find<init12card>();
        auto *board = scene->find<Card12ButtonController>();
        QVERIFY(draw && board);
        LIVE_TRY_VERIFY(clock, !draw->LoadingWindoww->shown() && draw->BetBtn->interactable(), 15);
        QCOMPARE(indicatorName(gui), QStringLiteral("Connection: online"));
        QVERIFY(!effectivelyVisible(gui.item(QStringLiteral("offlineNotice"))));
        board->Toggelprint(false);
        board->setchipvalue(10);
        board->SJCardClick();

        m_server.stop();
        QSignalSpy ended(board, &StakeBoard::purchaseEnded);
        QVERIFY(gui.click(QStringLiteral("buyButton")));
        LIVE_TRY_VERIFY(clock, ended.size() == 1, 15);
        LIVE_RUN(clock, 0.1); // the bindings follow in the next frames
        QCOMPARE(indicatorName(gui), QStringLiteral("Connection: offline"));
        QCOMPARE(indicatorReason(gui), QStringLiteral("refused"));
        QQuickItem *notice = gui.item(QStringLiteral("offlineNotice"));
        QVERIFY(effectivelyVisible(notice));
        QCOMPARE(accessible(notice, QAccessible::Name), QStringLiteral("No connection to the game server: a sale may not go through."));
        QCOMPARE(SceneManager::instance()->sceneName(), QStringLiteral("12Card"));
        gui.screenshot(QStringLiteral("12card-offline"));
        // The history window covers the top bar and shows the state itself.
        auto *history = qobject_cast<HistoryController *>(scene->controller(QStringLiteral("history")));
        QVERIFY(history);
        QVERIFY(gui.click(QStringLiteral("historyButton")));
        LIVE_TRY_VERIFY(clock, history->historyWindow()->shown(), 5);
        LIVE_RUN(clock, 0.1);
        QQuickItem *inHistory = gui.item(QStringLiteral("historyConnectionIndicator"));
        QVERIFY(effectivelyVisible(inHistory));
        QCOMPARE(accessible(inHistory, QAccessible::Name), QStringLiteral("Connection: offline"));
        QVERIFY(gui.click(QStringLiteral("history_close")));
        LIVE_TRY_VERIFY(clock, !history->historyWindow()->shown(), 5);

        QVERIFY2(m_server.restart(&why), qPrintable(why));
        QVERIFY(board->BuyBtn()->interactable());
        QVERIFY(gui.click(QStringLiteral("buyButton")));
        LIVE_TRY_VERIFY(clock, ended.size() == 2, 15);
        QVERIFY2(board->TicketIDText()->text().startsWith(QStringLiteral("Ticket ID:")), qPrintable(board->ticketpriceText()->text()));
        LIVE_RUN(clock, 0.1);
        QCOMPARE(indicatorName(gui), QStringLiteral("Connection: online"));
        QVERIFY(!effectivelyVisible(gui.item(QStringLiteral("offlineNotice"))));
        QVERIFY2(GuiHarness::qmlWarnings().isEmpty(), qPrintable(GuiHarness::qmlWarnings().join(QLatin1Char('\n'))));
        scene->end();
    }
};

QTEST_MAIN(TestConnectionGui)
#include "test_connection_gui.moc"
