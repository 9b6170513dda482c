// How long a ticket document takes to write, how long the print action takes from the
// call of PrintFiles until CUPS has accepted the job (lp has exited), and how long an
// agent's press takes to become an accepted job: the history's report print and the
// board's reprint, each from the press until its print action has ended.
#include "CupsFixture.h"
#include "FakeTransport.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "print/PrintDispatch.h"
#include "print/TicketDocument.h"
#include "games/Card12Game.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>

namespace {
// Measures printing in stages: writing the ticket PDF, handing it to CUPS, and the whole way from
// an agent's press. Each stage collects milliseconds in a list, which stats sorts and report
// prints as one line. The document stage needs no printer and comes first, so its figure is there
// even when the CUPS fixture cannot start. The later stages run the event loop by hand until a
// callback, a signal or a button's state tells that the print action has ended.
struct Stats { double median, p90, min, max; };
// Takes its own copy to sort and picks the nearest rank: for 30 values the median is index 15
// (14.5 + 0.5) and p90 is index 26 (26.1 + 0.5, cut off). The list must hold at least one value.
Stats stats(QList<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v.at(qMin<qsizetype>(v.size() - 1, qsizetype(q * (v.size() - 1) + 0.5))); };
    return {at(0.5), at(0.9), v.first(), v.last()};
}
void report(const char *what, const QList<double> &ms)
{
    const Stats s = stats(ms);
    std::printf("%-34s n=%-4lld median %8.2f ms  p90 %8.2f ms  min %8.2f ms  max %8.2f ms\n", what,
                static_cast<long long>(ms.size()), s.median, s.p90, s.min, s.max);
}
// Only the ticket id changes with i, so every document asks for nearly the same work. The LL is
// there because the id does not fit in 32 bits.
TicketInputs ticket(int i)
{
    TicketInputs in;
    in.ticketId = QString::number(483920175512LL + i);
    in.agent = QStringLiteral("agent7");
    in.gameId = QStringLiteral("1700000000");
    in.total = 85;
    in.betLines = QStringLiteral(" JS  Pt : 10,  KS  Pt : 5,  QD  Pt : 20,\n KH  Pt : 50,  JH  Pt : 5,  QC  Pt : 100,");
    return in;
}
} // namespace

int main(int argc, char **argv)
{
    // The platform has to be chosen before QGuiApplication is constructed, which reads it; a value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TERMINAL_SOURCE_DIR"))
        qputenv("TERMINAL_SOURCE_DIR", BENCH_SOURCE_DIR);
    qputenv("QT_LOGGING_RULES", "terminal.*.info=false");
    QGuiApplication app(argc, argv);
    const int writes = argc > 1 ? std::atoi(argv[1]) : 300;
    const int prints = argc > 2 ? std::atoi(argv[2]) : 30;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ticket.pdf"));
    const TicketGameValues game = Card12Game::definition().ticket;
    QString error;
    for (int i = 0; i < 5; ++i) // fonts and zint warmed up, as after the first ticket of the day
        TicketDocument::write(path, ticket(i), game, &error);
    QList<double> writeMs;
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer t;
        t.start();
        if (!TicketDocument::write(path, ticket(i), game, &error)) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
            return 1;
        }
        writeMs << t.nsecsElapsed() / 1e6;
    }
    report("ticket document write", writeMs);

    CupsFixture cups;
    QString why;
    // Without a running CUPS the remaining stages cannot be measured. That counts as a normal end,
    // with exit code 0, and the document figures are already printed.
    if (cups.start(&why) != CupsFixture::Start::Started) {
        std::printf("print hand-over: not measured (%s)\n", qPrintable(why));
        return 0;
    }
    QList<double> printMs, arriveMs;
    for (int i = 0; i < prints; ++i) {
        TicketDocument::write(path, ticket(i), game, &error);
        // Counted before the print, so that waiting for before + 1 files below waits for this
        // job's output and is not satisfied by earlier ones.
        const int before = cups.printedFiles().size();
        QElapsedTimer t;
        t.start();
        bool done = false, ok = false;
        // The callback writes to locals of this round by reference, so the loop below must not be
        // left before it has run. It has no time limit of its own.
        PrintDispatch::PrintFiles(path, nullptr, [&](bool o, const QString &e) { done = true; ok = o; error = e; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        printMs << t.nsecsElapsed() / 1e6;
        if (!ok) {
            std::fprintf(stderr, "print failed: %s\n", qPrintable(error));
            return 1;
        }
        if (cups.waitForPrintedFile(60000, before + 1).isEmpty()) {
            std::fprintf(stderr, "cups-pdf wrote nothing\n");
            return 1;
        }
        // The clock has not been restarted since PrintFiles was called, so this time includes the
        // one in printMs.
        arriveMs << t.nsecsElapsed() / 1e6;
    }
    report("PrintFiles to lp exit (accepted)", printMs);
    report("PrintFiles to cups-pdf output", arriveMs);

    // A press on a screen: the report of the history window and the board's duplicate.
    StoredSettings::setDataDir(dir.path());
    StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
    FakeTransport net; // the history's start-up requests stay unanswered
    SoldTicket sold;
    sold.agent = QStringLiteral("agent7");
    sold.ticketId = QStringLiteral("483920175512");
    sold.gameId = QStringLiteral("1700000000");
    // The stakes add up to the total below: 10 + 5 + 20 + 50 = 85.
    sold.stakes = {10, 0, 5, 0, 20, 0, 0, 0, 0, 0, 0, 50};
    sold.total = 85;
    // Stored before the board is created, so that there is a sold ticket for RePrint.
    sold.store();
    auto *scene = new Scene(QStringLiteral("12Card"));
    auto *board = new Card12ButtonController(scene);
    auto *history = new Card12HistoryController(scene);
    scene->start();
    auto waitFor = [](const std::function<bool()> &cond) {
        while (!cond())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    };
    QList<double> reportMs, reprintMs;
    for (int i = 0; i < prints; ++i) {
        bool ended = false;
        // Connected anew in each round because the lambda refers to this round's ended; the
        // disconnect below keeps a later signal from writing to a variable that is gone. A failed
        // report also ends the wait and is told on stderr.
        const auto c = QObject::connect(history, &HistoryController::reportPrinted, [&](bool o, const QString &e) {
            ended = true;
            if (!o)
                std::fprintf(stderr, "report print failed: %s\n", qPrintable(e));
        });
        QElapsedTimer t;
        t.start();
        history->PrintReport();
        waitFor([&] { return ended; });
        reportMs << t.nsecsElapsed() / 1e6;
        QObject::disconnect(c);

        // Restarts the same timer, so the reprint's time does not include the report's.
        t.start();
        board->RePrint();
        // The reprint's end is read from its button becoming interactable again. This holds only
        // as long as RePrint makes the button non-interactable before it returns; otherwise the
        // wait would end at once.
        waitFor([&] { return board->RePrintBtn()->interactable(); });
        reprintMs << t.nsecsElapsed() / 1e6;
    }
    report("report press to lp exit", reportMs);
    report("reprint press to lp exit", reprintMs);
    // Each round of the two loops makes three jobs: the direct print, the report and the reprint.
    // With 30 prints this waits for up to a minute for 90 files before the scene and the fixture
    // are taken down.
    cups.waitForPrintedFile(60000, 3 * prints);
    scene->end();
    delete scene;
    return 0;
}
