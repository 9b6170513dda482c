// The terminal as its start-up benchmark runs it: the program itself (Terminal::run, the
// same library as the terminal's), with a hook that prints "first-frame <CLOCK_MONOTONIC
// ns>" when the login screen's first frame is on screen, and leaves.
#include "core/Terminal.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <cstdio>
#include <ctime>

namespace {
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("first-frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
}
} // namespace

int main(int argc, char **argv)
{
    return Terminal::run(argc, argv, &reportFirstFrame);
}
