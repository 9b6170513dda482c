// The window and its scene loader: every registered scene's layout loads without QML
// errors, and leaving a scene ends it.
#include "GuiHarness.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QTemporaryDir>
#include <QtTest>

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        // Nothing listens here: every request fails in transfer, which the screens survive.
        StaticStrings::baseURL = QStringLiteral("https://127.0.0.1:9/cp/api/");
        StaticStrings::timeoutMs = 500;
    }

    void everySceneLoads_data()
    {
        QTest::addColumn<QString>("scene");
        for (const char *s : {"Login", "Menu", "12Card", "16Card", "52Card", "Number"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void everySceneLoads()
    {
        QFETCH(QString, scene);
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(scene));
        QCOMPARE(SceneManager::instance()->sceneName(), scene);
        QPointer<Scene> first = SceneManager::instance()->scene();
        QVERIFY(gui.load(QStringLiteral("Menu")));
        QTRY_VERIFY(first.isNull() || first->ended());
        gui.screenshot(QStringLiteral("window-") + scene);
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
