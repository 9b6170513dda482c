#pragma once
// A scene: one screen with its controllers. Controllers find one another in their scene
// (scene->find<Card12ButtonController>() returns the one board or nullptr, and every caller
// handles nullptr; find<T>(predicate) picks among several of a kind). The SceneManager loads scenes by name; loading one ends the previous
// scene entirely.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>

#include "core/Controller.h"

class Scene : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("scenes are made by the scene manager")
    Q_PROPERTY(QString name READ name CONSTANT)
    // The layout's controllers by role ("draw", "board", ...): the window hands them to the
    // scene's QML file as its required properties of the same names.
    Q_PROPERTY(QVariantMap roles READ roles CONSTANT)
public:
    explicit Scene(const QString &name, QObject *parent = nullptr);
    ~Scene() override;

    QString name() const { return m_name; }

    template<typename T> T *find() const
    {
        return find<T>([](const T *) { return true; });
    }
    // The first controller of kind T for which predicate(T *) holds, or nullptr.
    template<typename T, typename Predicate> T *find(Predicate predicate) const
    {
        for (Controller *c : m_controllers)
            if (auto *t = qobject_cast<T *>(c); t && predicate(t))
                return t;
        return nullptr;
    }
    // The controller registered under a role name ("draw", "board", ...).
    QObject *controller(const QString &role) const { return m_roles.value(role).value<QObject *>(); }
    void setRole(const QString &role, QObject *controller) { m_roles.insert(role, QVariant::fromValue(controller)); }
    QVariantMap roles() const { return m_roles; }

    const QVector<Controller *> &controllers() const { return m_controllers; }
    void addController(Controller *c);
    void removeController(Controller *c);

    void start(); // starts every controller, in the order they were created
    // Offers a key to the controllers, in the order they were created, until one takes it.
    bool offerKey(const QKeyEvent &event);
    void end();   // ends every routine of every controller
    bool ended() const { return m_ended; }

private:
    QString m_name;
    QVector<Controller *> m_controllers;
    QVariantMap m_roles;
    bool m_ended = false;
};

#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// In QML the singleton App.
class SceneManager : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(Scene *scene READ scene NOTIFY sceneChanged)
    Q_PROPERTY(QString sceneName READ sceneName NOTIFY sceneChanged)
    Q_PROPERTY(QString qmlFile READ qmlFile NOTIFY sceneChanged)
public:
    using Factory = std::function<Scene *()>;

    static SceneManager *instance();
    static SceneManager *create(QQmlEngine *, QJSEngine *);

    // name -> the QML file of its layout (a file of the QML module, or a full URL) and the
    // factory of its controllers.
    void registerScene(const QString &name, const QString &qmlFile, Factory factory);
    bool hasScene(const QString &name) const { return m_entries.contains(name); }

    Q_INVOKABLE void load(const QString &name);
    Scene *scene() const { return m_scene; }
    // While held, a loaded scene is shown but its routines do not start; release() starts
    // the scene that is open then (the terminal holds the login screen's routines until its
    // first frame is on screen).
    void holdStarts() { m_holdStarts = true; }
    void releaseStarts();
    QString sceneName() const { return m_scene ? m_scene->name() : QString(); }
    QString qmlFile() const;

    // The window the scenes are shown in: its keys go through the KeyRouter. Window mode and
    // quit are asked for by the lobby.
    void setWindow(QWindow *w);
    Q_INVOKABLE void setFullScreen(bool on);
    Q_INVOKABLE void quit();
    Q_INVOKABLE void openUrl(const QString &url);

signals:
    void sceneChanged();
    void aboutToLoad(const QString &name);
    void quitRequested();
    void urlOpenRequested(const QString &url);

private:
    SceneManager() = default;
    struct Entry { QString qml; Factory factory; };
    QHash<QString, Entry> m_entries;
    QPointer<Scene> m_scene;
    QPointer<Scene> m_heldStart;
    QPointer<QWindow> m_window;
    QObject *m_keyRouter = nullptr;
    bool m_holdStarts = false;
};
