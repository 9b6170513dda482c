/*
 * Runs the terminal's real window inside a test, where scenes can be loaded, items found and
 * clicked, and pictures saved. The constructor does the process-wide setup once, then builds an
 * engine and window for each harness. If that fails, m_window stays null and lookups, clicks and
 * screenshots return null, false or an empty path. QML warnings gather in one list shared by all
 * harnesses until a test clears it.
 */
#include "GuiHarness.h"

#include "core/Scene.h"
#include "scenes/SceneCatalog.h"
#include "core/Terminal.h"

#include <QAccessible>
#include <QDir>
#include <QTest>

namespace {
QStringList g_qmlWarnings;
QtMessageHandler g_previous = nullptr;

void recordQmlWarnings(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    // The screens' module, the layouts tests bring along under qrc:/qml, and the engine's
    // own complaints that name no file ("QQmlContext: ...").
    const bool fromQml = msg.contains(QLatin1String("qrc:/Terminal/")) || msg.contains(QLatin1String("qrc:/qml/"))
                         || msg.startsWith(QLatin1String("QQml"));
    // Both a severity above info and a QML origin are needed; other messages are passed on below
    // but not kept.
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        g_qmlWarnings.append(msg);
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

QStringList GuiHarness::qmlWarnings() { return g_qmlWarnings; }
void GuiHarness::clearQmlWarnings() { g_qmlWarnings.clear(); }

GuiHarness::GuiHarness()
{
    // Installing the handler twice would make g_previous point back at recordQmlWarnings, which
    // would then call itself without end.
    static bool once = false;
    if (!once) {
        SceneCatalog::registerAll();
        g_previous = qInstallMessageHandler(recordQmlWarnings);
        once = true;
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    if (Terminal::loadUi(*m_engine))
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (m_window) {
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            qWarning("the window was not exposed");
    }
}

GuiHarness::~GuiHarness()
{
    // The scene ends while the window and its items still exist; resetting the engine destroys
    // them, m_window included.
    if (SceneManager::instance()->scene())
        SceneManager::instance()->scene()->end();
    m_engine.reset();
}

bool GuiHarness::load(const QString &sceneName)
{
    SceneManager::instance()->load(sceneName);
    auto *loader = m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("sceneLoader")) : nullptr;
    if (!loader)
        return false;
    return QTest::qWaitFor([&] {
        return loader->property("status").toInt() == 1 /* Loader.Ready */
            && loader->property("item").value<QObject *>() != nullptr;
    }, 5000);
}

// Depth first, parent before children: an item matching by either name wins over everything
// beneath it, and an earlier sibling's subtree is searched before the next sibling.
static QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(root)) {
        if (a->text(QAccessible::Name) == name)
            return root;
    }
    const auto kids = root->childItems();
    for (QQuickItem *c : kids)
        if (QQuickItem *f = findItem(c, name))
            return f;
    return nullptr;
}

QQuickItem *GuiHarness::item(const QString &name) const
{
    return m_window ? findItem(m_window->contentItem(), name) : nullptr;
}

QString GuiHarness::screenshotDir()
{
    const QString dir = qEnvironmentVariable("TERMINAL_TEST_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QString GuiHarness::screenshot(const QString &name) const
{
    if (!m_window)
        return QString();
    const QImage img = m_window->grabWindow();
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return img.save(path) ? path : QString();
}

bool GuiHarness::click(const QString &name, Qt::MouseButton button) const
{
    QQuickItem *it = item(name);
    if (!it || !it->isVisible())
        return false;
    // Scene coordinates are the window's own: an unscaled 100 x 40 item at (20, 10) is clicked at
    // (70, 30).
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre.toPoint());
    return true;
}
