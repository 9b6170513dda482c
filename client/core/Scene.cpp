/*
 * Runs one screen at a time: a scene starts, ends and deletes its controllers, and the manager
 * swaps scenes by registered name. A load ends the old scene, builds the next through its factory,
 * tells the layout, then starts the controllers or holds them for releaseStarts(). Ending is
 * one-way: an ended scene starts nothing more and takes no keys.
 */
#include "core/Scene.h"
#include "core/Controller.h"
#include "core/KeyRouter.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJSEngine>
#include <QUrl>
#include <QWindow>

Scene::Scene(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

Scene::~Scene()
{
    end();
    // A copy, so that a controller calling removeController() while it is deleted does not change
    // the list being walked.
    const QVector<Controller *> list = m_controllers;
    qDeleteAll(list); // while this scene's members still exist
    m_controllers.clear();
}

void Scene::addController(Controller *c) { m_controllers.append(c); }
void Scene::removeController(Controller *c) { m_controllers.removeAll(c); }

void Scene::start()
{
    const QVector<Controller *> list = m_controllers;
    // Should one controller's start load another scene, this one is ended and the rest stay
    // unstarted.
    for (Controller *c : list)
        if (!m_ended && !c->ended())
            c->start();
}

bool Scene::offerKey(const QKeyEvent &event)
{
    if (m_ended)
        return false;
    const QVector<Controller *> list = m_controllers;
    for (Controller *c : list)
        if (!c->ended() && c->keyPress(event))
            return true;
    return false;
}

void Scene::end()
{
    if (m_ended)
        return;
    // Set before the controllers end, so a call coming back here from one of them returns at once.
    m_ended = true;
    for (Controller *c : m_controllers)
        c->end();
}

SceneManager *SceneManager::instance()
{
    static SceneManager *m = new SceneManager;
    return m;
}

SceneManager *SceneManager::create(QQmlEngine *, QJSEngine *)
{
    // One manager for the whole program; an engine going away must not take it along.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void SceneManager::registerScene(const QString &name, const QString &qmlFile, Factory factory)
{
    m_entries.insert(name, Entry{qmlFile, std::move(factory)});
}

QString SceneManager::qmlFile() const
{
    if (!m_scene)
        return QString();
    // Looked up by the scene's own name, so a factory must give its scene the name it is
    // registered under.
    return m_entries.value(m_scene->name()).qml;
}

void SceneManager::load(const QString &name)
{
    if (!m_entries.contains(name)) {
        qCWarning(lcApp) << "no scene named" << name;
        return;
    }
    emit aboutToLoad(name);
    // The old scene's routines end before anything of the new one runs; its objects go
    // once the layout has let go of them.
    Scene *old = m_scene;
    if (old) {
        old->end();
        old->deleteLater();
    }
    Scene *next = m_entries.value(name).factory();
    m_scene = next;
    qCInfo(lcApp) << "scene" << name;
    emit sceneChanged();
    // A listener of sceneChanged may have loaded another scene by now; that load has seen to its
    // own start.
    if (m_scene != next)
        return;
    if (m_holdStarts)
        m_heldStart = next;
    else
        next->start();
}

void SceneManager::releaseStarts()
{
    m_holdStarts = false;
    Scene *held = m_heldStart;
    // Cleared first, so a second call (Terminal::run makes one on the first frame and one by
    // timer) starts nothing twice.
    m_heldStart = nullptr;
    if (held && held == m_scene)
        held->start();
}

void SceneManager::setWindow(QWindow *w)
{
    if (!m_keyRouter)
        m_keyRouter = new KeyRouter(this);
    if (m_window)
        m_window->removeEventFilter(m_keyRouter);
    m_window = w;
    if (w)
        w->installEventFilter(m_keyRouter);
}

void SceneManager::setFullScreen(bool on)
{
    if (!m_window)
        return;
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

void SceneManager::quit()
{
    emit quitRequested();
    QCoreApplication::quit();
}

void SceneManager::openUrl(const QString &url)
{
    emit urlOpenRequested(url);
    if (!QDesktopServices::openUrl(QUrl(url)))
        qCWarning(lcApp) << "could not open" << url;
}
