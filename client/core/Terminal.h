#pragma once
// Start-up of the terminal program: deployment settings, log, stored settings, the QML
// engine with the scene loader, the frame clock, and the login screen.
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace Terminal {
// Runs the terminal. onWindow, when given, is called once the window shows the login
// screen, before the event loop starts (the start-up benchmark times the first frame so).
using WindowHook = void (*)(QQuickWindow *window);
int run(int argc, char **argv, WindowHook onWindow = nullptr);
// Lets an engine import the screens' module (Terminal), for an engine that loads one of
// its files on its own (a test's or a benchmark's view).
void prepareEngine(QQmlEngine &engine);
// Loads the window (Main.qml of the module) into the engine.
bool loadUi(QQmlApplicationEngine &engine);
inline int versionNumber() { return TERMINAL_VERSION_NUMBER; }
}
