// The floor for the start-up benchmark: a QML engine showing one empty window of the
// terminal's size. Prints "first-frame <CLOCK_MONOTONIC ns>" at its first frame and exits.
// With --text the window shows one line of text: the price of the first text on screen
// (the fonts found and loaded), which every screen of the terminal pays.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <ctime>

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
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("first-frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    return app.exec();
}
