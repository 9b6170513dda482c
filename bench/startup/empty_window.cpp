// The floor for the start-up benchmark: a QML engine showing one empty window of the
// terminal's size. Prints "first-frame <CLOCK_MONOTONIC ns> <peak KiB>" at its first frame and exits.
// With --text the window shows one line of text: the price of the first text on screen
// (the fonts found and loaded), which every screen of the terminal pays.
#include "FirstFrame.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const bool text = argc > 1 && QByteArray(argv[1]) == "--text";
    engine.loadData(text ? "import QtQuick\nWindow { width: 1280; height: 720; visible: true; color: \"#0f1a2b\"\n"
                           "  Text { text: \"Retail Terminal\"; font.pixelSize: 24; color: \"white\" } }\n"
                         : "import QtQuick\nWindow { width: 1280; height: 720; visible: true; color: \"#0f1a2b\" }\n");
    if (engine.rootObjects().isEmpty())
        return 3;
    auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject::connect(w, &QQuickWindow::frameSwapped, &app, [] {
        printFirstFrame();
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    return app.exec();
}
