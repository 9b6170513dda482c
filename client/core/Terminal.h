#pragma once
// Start-up of the terminal program: deployment settings, log, stored settings, the QML
// engine with the scene loader, the frame clock, and the login screen.
class QQmlApplicationEngine;
class QGuiApplication;

namespace Terminal {
int run(int argc, char **argv);
// Exposes the scene manager ("App") and frame clock ("Frames") to QML and loads Main.qml.
bool loadUi(QQmlApplicationEngine &engine);
int versionNumber();
}
