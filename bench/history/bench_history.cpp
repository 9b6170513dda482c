// How long the history lists take to rebuild from an answer, what a row costs in memory,
// what finding a scanned ticket adds to that, and how the ticket list scrolls in a real
// (offscreen) window.
// Run: QT_QPA_PLATFORM=offscreen build/bench/history/bench_history
#include "FakeTransport.h"
#include "core/Scene.h"
#include "core/Terminal.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card52/Card52HistoryController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {
// Times the ticket history against made-up answers, with no server involved. ticketsAnswer builds
// the JSON, FakeTransport hands it to a history controller, and the clock covers the delivery, in
// which the rows are built. Three measurements follow one another: plain rebuilds for both card
// games, finding a ticket by id beside a rebuild of the same answer, and scrolling a filled list
// in a QML window. Each makes its own transport, scene and controller, while the stored settings
// set at the start serve them all. A failed check ends the program with 1, so that no figure is
// printed for work that was not done.
QByteArray ticketsAnswer(int n, int stakes)
{
    QJsonArray tickets;
    for (int i = 0; i < n; ++i) {
        // Ids count up from 100000, so the last of n tickets is 100000 + n - 1; the find
        // measurement relies on this. Results run from 1 to 12 and start over.
        QJsonObject t{{"id", QString::number(100000 + i)}, {"total", "250"}, {"win_amount", "0"},
                      {"game_id", QString::number(1669057500 + 60 * i)}, {"xratio", 2}, {"result", 1 + i % 12}};
        // Every seventh stake is 50 and the others 0: with 12 stakes only no7 is set, with 52 it
        // is no7, no14 and so on up to no49.
        for (int k = 1; k <= stakes; ++k)
            t.insert(QStringLiteral("no%1").arg(k), QString::number(k % 7 == 0 ? 50 : 0));
        tickets.append(t);
    }
    return QJsonDocument(QJsonObject{{"tickets", tickets}}).toJson(QJsonDocument::Compact);
}

// Reads the resident memory of this process from /proc. From a line such as "VmRSS:   51234 kB",
// mid(6) drops the label, trimming removes the padding and the first word gives 51234. Without the
// file or the line the result is 0.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before uname is stored, so that the bench's settings go to the temporary directory,
    // which is removed when main returns.
    StoredSettings::setDataDir(dir.path());
    StaticStrings::baseURL = QStringLiteral("https://bench.invalid/cp/api/");
    StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("bench"));
    qputenv("QT_LOGGING_RULES", "terminal.*.info=false");
    QLoggingCategory::setFilterRules(QStringLiteral("terminal.*.info=false"));

    std::printf("list rebuild (answer read, rows built), median of 9 runs\n");
    for (bool c52 : {false, true}) {
        for (int n : {100, 500, 2000}) {
            FakeTransport net;
            Scene scene(QStringLiteral("bench"));
            HistoryController *h = c52 ? static_cast<HistoryController *>(new Card52HistoryController(&scene))
                                       : new Card12HistoryController(&scene);
            const QByteArray body = ticketsAnswer(n, c52 ? 52 : 12);
            QVector<double> ms;
            long rssBefore = 0, rssAfter = 0;
            for (int run = 0; run < 9; ++run) {
                // The request goes out before the clock starts and before the first memory
                // reading, so neither figure includes the cost of asking.
                h->GetTickets();
                if (run == 0)
                    rssBefore = rssKiB();
                QElapsedTimer t;
                t.start();
                net.respond(QStringLiteral("getusertickets"), body);
                ms.append(t.nsecsElapsed() / 1e6);
                if (run == 0)
                    rssAfter = rssKiB(); // the first fill: later ones reuse the freed memory
            }
            // Sorting puts the median of the nine runs at index 4. A median of 10 ms for 500
            // tickets is printed as 10 * 1000 / 500 = 20 us per row.
            std::sort(ms.begin(), ms.end());
            std::printf("  %s %5d tickets (%6d bytes): %8.2f ms, %6.1f us/row, ~%ld KiB RSS for the rows\n",
                        c52 ? "52-card" : "12-card", n, int(body.size()), ms[4], ms[4] * 1000 / n, rssAfter - rssBefore);
        }
    }

    // A scanned ticket found: the find's answer replaces the list and names the row of the
    // last ticket in it (the farthest a match can be), beside the plain rebuild above as floor.
    std::printf("find by id (answer read, rows built, ticket matched), median of 9 runs, beside the rebuild\n");
    for (int n : {100, 2000}) {
        FakeTransport net;
        Scene scene(QStringLiteral("bench"));
        auto *h = new Card12HistoryController(&scene);
        const QByteArray body = ticketsAnswer(n, 12);
        // With n = 100 this is 100099, the id of the last ticket ticketsAnswer makes.
        const QString last = QString::number(100000 + n - 1);
        QVector<double> find, rebuild;
        for (int run = 0; run < 9; ++run) {
            h->FindTicket(last);
            QElapsedTimer t;
            t.start();
            net.respond(QStringLiteral("getusertickets"), body);
            find.append(t.nsecsElapsed() / 1e6);
            // Without a match the time would not be that of a find, so the bench stops here.
            if (!h->foundTicket())
                return 1;
            // The rebuild takes turns with the find on the same controller and the same body, so
            // both lists of times come from like conditions and their ratio shows what the
            // matching adds.
            h->GetTickets();
            t.restart();
            net.respond(QStringLiteral("getusertickets"), body);
            rebuild.append(t.nsecsElapsed() / 1e6);
        }
        std::sort(find.begin(), find.end());
        std::sort(rebuild.begin(), rebuild.end());
        std::printf("  12-card %5d tickets: find %8.2f ms, rebuild %8.2f ms, ratio %.2f\n", n, find[4], rebuild[4],
                    find[4] / rebuild[4]);
    }

    // Scrolling: 500 52-card rows in a 1280x720 window, the view moved a screen at a time.
    {
        FakeTransport net;
        Scene scene(QStringLiteral("bench"));
        auto *h = new Card52HistoryController(&scene);
        auto *panel = new Panel(h, true);
        h->setHistoryWindow(panel);
        net.answer(QStringLiteral("getusertickets"), ticketsAnswer(500, 52));
        h->GetTickets();
        net.deliverAll();
        // The list is filled before any window exists, so row building stays out of the frame
        // times; a count other than 500 would make the scroll figures meaningless.
        if (h->ticketlistitemHolder()->count() != 500)
            return 1;
        QQuickView view;
        // The engine and the initial properties must be ready before setSource, which loads the
        // QML and creates the root object with them.
        Terminal::prepareEngine(*view.engine());
        view.setInitialProperties({{QStringLiteral("history"), QVariant::fromValue<QObject *>(h)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
        view.setSource(QUrl(QStringLiteral("qrc:/Terminal/HistoryWindow.qml")));
        QQuickItem *root = view.rootObject();
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return 1;
        QQuickItem *list = root->findChild<QQuickItem *>(QStringLiteral("history_ticketList"));
        // The list has laid out its rows once its content has a height.
        if (!list || !QTest::qWaitFor([list] { return list->property("contentHeight").toDouble() > 0; }))
            return 1;
        const double contentHeight = list->property("contentHeight").toDouble();
        QVector<double> frames;
        QElapsedTimer total;
        total.start();
        double y = 0;
        const double step = 180;
        // The furthest contentY is the content height less the visible height. If all rows fit, it
        // is 0, the loop does not run and no scroll line is printed.
        const double end = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
        while (y < end) {
            // The last step is cut short to land on the end: with an end of 1000 the view stops at
            // 180, 360, 540, 720, 900 and 1000.
            y = std::min(end, y + step);
            QElapsedTimer t;
            t.start();
            list->setProperty("contentY", y);
            view.grabWindow(); // forces a full frame: polish, sync, render
            frames.append(t.nsecsElapsed() / 1e6);
        }
        // Median and p95 are read by index from the sorted times: with 50 frames they are at 25
        // and 47.
        std::sort(frames.begin(), frames.end());
        if (!frames.isEmpty())
            std::printf("scroll 500 52-card rows (content %.0f px), %d steps of %.0f px, software frame incl. readback:"
                        " median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                        contentHeight, int(frames.size()), step, frames[frames.size() / 2],
                        frames[int(frames.size() * 0.95)], frames.last());
        // The scene is ended while the window still stands. On leaving the block the view is
        // destroyed first, then the scene, then the transport, in reverse order of their
        // declaration.
        scene.end();
    }
    return 0;
}
