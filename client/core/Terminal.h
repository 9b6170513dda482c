#pragma once
// Start-up of the terminal program: deployment settings, log, stored settings, the QML
// engine with the scene loader, the frame clock, and the login screen.
class QByteArray;
class QString;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace Terminal {
// Runs the terminal with the scenes registerScenes registers with the scene manager (the
// scene floor's SceneCatalog::registerAll). onWindow, when given, is called once the window
// shows the login screen, before the event loop starts (the start-up benchmark times the
// first frame so).
using WindowHook = void (*)(QQuickWindow *window);
int run(int argc, char **argv, void (*registerScenes)(), WindowHook onWindow = nullptr);
// How the screens are drawn. Where the machine has no graphics device, OpenGL is drawn by
// the CPU and every frame repaints the whole window, so Qt Quick's software renderer is
// used, which repaints only what changed. wanted is TERMINAL_RENDERER: "software" or "gpu"
// decide, empty or "auto" guesses from the devices in deviceDir.
enum class Renderer { Gpu, Software };
Renderer pickRenderer(const QByteArray &wanted, const QString &deviceDir);
// Sets the renderer up for this run; call before the application object. A QT_QUICK_BACKEND
// of the operator's own wins over TERMINAL_RENDERER. Returns the renderer in use.
Renderer chooseRenderer();
// Lets an engine import the screens' module (Terminal), for an engine that loads one of
// its files on its own (a test's or a benchmark's view).
void prepareEngine(QQmlEngine &engine);
// Loads the window (Main.qml of the module) into the engine.
bool loadUi(QQmlApplicationEngine &engine);
inline int versionNumber() { return TERMINAL_VERSION_NUMBER; }
}
