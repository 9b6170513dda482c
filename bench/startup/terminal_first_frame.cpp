// The terminal as its start-up benchmark runs it: the program itself (Terminal::run, the
// same library as the terminal's), with a hook that prints "first-frame <CLOCK_MONOTONIC
// ns> <peak KiB>" when the login screen's first frame is on screen, and leaves.
#include "FirstFrame.h"
#include "core/Terminal.h"
#include "scenes/SceneCatalog.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace {
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        printFirstFrame();
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
}
} // namespace

int main(int argc, char **argv)
{
    return Terminal::run(argc, argv, &SceneCatalog::registerAll, &reportFirstFrame);
}
