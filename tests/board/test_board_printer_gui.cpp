// The board's printer indicator in the real window (offscreen) against a private CUPS
// scheduler whose default queue is disabled, enabled again and removed, and then whose
// scheduler stops: each state reaches the indicator's accessible name at the next check.
#include "CupsFixture.h"
#include "GuiHarness.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

// The test walks one print queue through its states and reads each one back as a screen reader
// would, from the accessible name of the indicator. A scene holding only the board is registered
// first, and its factory hands the board to the test when the window loads it. After that each
// step changes the scheduler with a CUPS command and polls until the indicator follows. The steps
// build on each other, so their order matters.
class TestBoardPrinterGui : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Null until the scene factory has run, so it may be read only after the scene is loaded; the
    // scene is the board's parent.
    Card12ButtonController *m_board = nullptr;

    // Returns a bracketed marker instead of failing when there is no visible item or no accessible
    // interface, so a comparison that times out reports which of these it met.
    static QString shown(GuiHarness &gui)
    {
        QQuickItem *item = gui.item(QStringLiteral("printerIndicator"));
        if (!item || !item->isVisible())
            return QStringLiteral("<not shown>");
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a ? a->text(QAccessible::Name) : QStringLiteral("<no accessible>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        Sound::setAudioEnabled(false);
        SceneManager::instance()->registerScene(QStringLiteral("BoardOnly"), QStringLiteral("qrc:/qml/BoardOnly.qml"), [this] {
            auto *scene = new Scene(QStringLiteral("BoardOnly"));
            m_board = new Card12ButtonController(scene, new TextLabel(scene, QStringLiteral("1700000000")));
            scene->setRole(QStringLiteral("board"), m_board);
            scene->setRole(QStringLiteral("bet"), new Button(scene, true));
            return scene;
        });
    }

    void queueDisabledEnabledRemoved()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        GuiHarness gui;
        QVERIFY(gui.ok());
        // Cleared before loading, so that the check at the end counts only warnings raised from
        // here on.
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("BoardOnly")));
        // The check at opening.
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: ready"), 15000);
        PrinterState *state = m_board->printerState();
        QCOMPARE(state->timer()->interval(), PrinterState::kIntervalMs);
        QVERIFY(state->timer()->isActive());
        // Changed only after the normal interval has been checked; setting it on a running timer
        // restarts it, so the new pace applies at once.
        state->timer()->setInterval(50); // the 30-second check, sooner

        QString out;
        QVERIFY2(cups.command(QStringLiteral("cupsdisable"), {QStringLiteral("PDF")}, &out), qPrintable(out));
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: paused"), 15000);
        gui.screenshot(QStringLiteral("board-printer-paused"));
        // Enabled again before jobs are rejected: a disabled queue still accepts jobs and a
        // rejecting one may still print, so each state has to be seen alone.
        QVERIFY2(cups.command(QStringLiteral("cupsenable"), {QStringLiteral("PDF")}, &out), qPrintable(out));
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: ready"), 15000);
        QVERIFY2(cups.command(QStringLiteral("cupsreject"), {QStringLiteral("PDF")}, &out), qPrintable(out));
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: not accepting jobs"), 15000);
        // Deletes the queue while the scheduler keeps running, which must read differently from
        // the scheduler being gone.
        QVERIFY2(cups.command(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("PDF")}, &out), qPrintable(out));
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: not found"), 15000);
        // The scheduler goes; the terminal still looks where it was (not at a system
        // scheduler this machine may run).
        const QByteArray gone = cups.server().toLocal8Bit();
        cups.stop();
        qputenv("CUPS_SERVER", gone);
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("Printer: no print service"), 15000);
        // The variable belongs to the whole process, so it is removed once the stopped scheduler
        // has been noticed.
        qunsetenv("CUPS_SERVER");

        // Printing switched off: nothing shown, nothing checked.
        m_board->Toggelprint(false);
        // Here the marker is the expected result, not an error.
        QTRY_COMPARE_WITH_TIMEOUT(shown(gui), QStringLiteral("<not shown>"), 5000);
        QVERIFY(!state->timer()->isActive());
        QVERIFY2(GuiHarness::qmlWarnings().isEmpty(), qPrintable(GuiHarness::qmlWarnings().join(QLatin1Char('\n'))));
        SceneManager::instance()->scene()->end();
    }
};

QTEST_MAIN(TestBoardPrinterGui)
#include "test_board_printer_gui.moc"
