#pragma once
// Start-up of the terminal program: deployment settings, log, stored settings, the QML
// engine with the scene loader, the frame clock, and the login screen.
class QQmlApplicationEngine;
class QQmlEngine;
class QGuiApplication;

namespace Terminal {
int run(int argc, char **argv);
// Lets an engine import the screens' module (Terminal), for an engine that loads one of
// its files on its own (a test's or a benchmark's view).
void prepareEngine(QQmlEngine &engine);
// Loads the window (Main.qml of the module) into the engine.
bool loadUi(QQmlApplicationEngine &engine);
int versionNumber();
}
