#include "core/Terminal.h"
#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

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

Renderer pickRenderer(const QByteArray &wanted, const QString &deviceDir)
{
    if (wanted == "software")
        return Renderer::Software;
    if (wanted == "gpu")
        return Renderer::Gpu;
    const QStringList devices = QDir(deviceDir).entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                                                          QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return devices.isEmpty() ? Renderer::Software : Renderer::Gpu;
}

Renderer chooseRenderer()
{
    const bool operatorChose = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE");
    const Renderer r = operatorChose ? (qgetenv("QT_QUICK_BACKEND") == "software" || qgetenv("QMLSCENE_DEVICE") == "software"
                                            ? Renderer::Software
                                            : Renderer::Gpu)
                                     : pickRenderer(qgetenv("TERMINAL_RENDERER"), QStringLiteral("/dev/dri"));
    const QByteArray wanted = qgetenv("TERMINAL_RENDERER");
    if (!wanted.isEmpty() && wanted != "software" && wanted != "gpu" && wanted != "auto")
        fprintf(stderr, "terminal: TERMINAL_RENDERER=%s is none of software, gpu, auto: chosen by the machine's devices\n",
                wanted.constData());
    if (r == Renderer::Software && !operatorChose)
        qputenv("QT_QUICK_BACKEND", "software");
    return r;
}

int run(int argc, char **argv, void (*registerScenes)(), WindowHook onWindow)
{
    const Renderer renderer = chooseRenderer();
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
    qCInfo(lcApp).noquote() << "terminal" << TERMINAL_VERSION_TEXT << "server" << StaticStrings::baseURL << "renderer"
                            << (renderer == Renderer::Software ? "software" : "gpu");

    registerScenes();
    QQmlApplicationEngine engine;
    if (!loadUi(engine)) {
        fprintf(stderr, "terminal: the screens could not be loaded\n");
        return 3;
    }
    FrameClock::instance()->startRealTime(16);
    // The login screen's routines (the version check, the remembered password) bring in the
    // TLS library and the credential vault's client; the screen is on show before they start.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    SceneManager *scenes = SceneManager::instance();
    if (window)
        scenes->holdStarts();
    scenes->load(QStringLiteral("Login"));
    if (window) {
        if (onWindow)
            onWindow(window);
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(window, &QQuickWindow::frameSwapped, &app, [once] {
            QObject::disconnect(*once);
            SceneManager::instance()->releaseStarts();
        }, Qt::QueuedConnection);
        // A window that is never drawn (hidden, or on a platform that shows nothing) still
        // gets its routines.
        QTimer::singleShot(1000, &app, [] { SceneManager::instance()->releaseStarts(); });
    }
    return app.exec();
}
} // namespace Terminal
