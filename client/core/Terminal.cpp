#include "core/Terminal.h"
#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/SceneCatalog.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

// Generated with the QML module: registers its C++ types. Being referenced here links it
// out of the static library into every program that loads the screens.
void qml_register_types_Terminal();

namespace Terminal {

void prepareEngine(QQmlEngine &engine)
{
    // The registration runs when the module is first imported; this reference only keeps
    // it in the program.
    static void (*volatile const registration)() = &qml_register_types_Terminal;
    Q_UNUSED(registration);
    // Qt 6.4 puts a module's files under qrc:/<URI>/ and does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    Sound::setEngine(&engine);
}

bool loadUi(QQmlApplicationEngine &engine)
{
    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Terminal/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    if (auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
        SceneManager::instance()->setWindow(w);
    return true;
}

int run(int argc, char **argv, WindowHook onWindow)
{
    QGuiApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("RetailTerminal"));
    app.setApplicationName(QStringLiteral("terminal"));
    app.setApplicationVersion(QStringLiteral(TERMINAL_VERSION_TEXT));

    QString error;
    if (!Deployment::load(app.arguments(), &error)) {
        fprintf(stderr, "terminal: %s\n", qPrintable(error));
        return 2;
    }
    Log::install(StaticStrings::dataDir);
    StoredSettings::setDataDir(StaticStrings::dataDir);
    qCInfo(lcApp).noquote() << "terminal" << TERMINAL_VERSION_TEXT << "server" << StaticStrings::baseURL;

    SceneCatalog::registerAll();
    QQmlApplicationEngine engine;
    if (!loadUi(engine)) {
        fprintf(stderr, "terminal: the screens could not be loaded\n");
        return 3;
    }
    FrameClock::instance()->startRealTime(16);
    SceneManager::instance()->load(QStringLiteral("Login"));
    if (onWindow)
        if (auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
            onWindow(w);
    return app.exec();
}
} // namespace Terminal
