// The terminal's own share of a sale: from the buy press to the request handed to the
// network, and from the answer to the print job accepted, without the server's round trip
// (the answer is given by hand the moment the request is out).
//
//   bench_board [sales] [--print]
// --print writes the real ticket document and prints it through a private CUPS queue
// (needs root and the cups packages); without it the document step is measured up to the
// hand-over only.
#include "CupsFixture.h"
#include "FakeTransport.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

// Times two stretches of each sale: the buy press until BuyTicket returns, and the canned answer
// until printing reports its end. TimedOutput stands in as the print queue's output: it times the
// document write and raises a flag when the print callback comes, and main waits on that flag
// before starting the next sale. Without --print it reports success at once and touches neither
// disk nor printer. Each sale lays its stakes, buys, is answered by hand and then lets the frame
// clock move on before the next.
class TimedOutput : public PrintOutput
{
public:
    bool real = false;
    bool done = false;
    qint64 writeNs = 0;
    QElapsedTimer clock;
    bool available() const override { return true; }
    bool write(const PrintJob &job, QString *error) override
    {
        if (!real)
            return true;
        QElapsedTimer t;
        t.start();
        const bool ok = PrintOutput::write(job, error);
        writeNs = t.nsecsElapsed();
        return ok;
    }
    void print(const QString &path, QObject *context, std::function<void(bool, const QString &)> cb) override
    {
        // The flag goes up before the caller's callback runs, and on failure as well as success,
        // so a failed print also ends the wait in main.
        auto finish = [this, cb](bool ok, const QString &e) { done = true; cb(ok, e); };
        if (real)
            PrintOutput::print(path, context, finish);
        else
            finish(true, QString());
    }
};

static double pct(QVector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // Nearest-rank pick on a sorted copy, leaving the caller's samples in order. With 2000 values
    // and p = 0.5 the index is 1000, the upper of the two middle ones; the min keeps p = 1 inside
    // the list.
    return v.isEmpty() ? 0 : v.at(std::min<int>(v.size() - 1, int(p * v.size())));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number converts to 0, so a lone --print still gives 2000 sales.
    const int sales = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 2000;
    QLoggingCategory::setFilterRules(QStringLiteral("terminal.*=false"));

    QTemporaryDir dir;
    StoredSettings::setDataDir(dir.path());
    StaticStrings::baseURL = QStringLiteral("https://127.0.0.1:1/cp/api/");
    StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("bench agent"));
    StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("2000000000"));
    Sound::setAudioEnabled(false);

    FakeTransport net;
    TimedOutput out;
    out.real = args.contains(QStringLiteral("--print"));
    PrintQueue::setOutput(&out);
    CupsFixture cups;
    if (out.real) {
        QString why;
        if (cups.start(&why) != CupsFixture::Start::Started) {
            std::printf("no CUPS queue: %s\n", qPrintable(why));
            return 1;
        }
    }

    auto *scene = new Scene(QStringLiteral("12Card"));
    auto *gameid = new TextLabel(scene, QStringLiteral("1700000000"));
    auto *board = new Card12ButtonController(scene, gameid);
    scene->start();

    QVector<double> pressToSend, answerToPrint, writes;
    QElapsedTimer t;
    for (int i = 0; i < sales; ++i) {
        board->setchipvalue(10);
        board->AllKings();
        board->DQCardClick();
        board->HJCardClick();
        // Cleared before the press, because without --print the callback runs inside print()
        // itself; clearing it after respond() could wipe out a finished print and leave the loop
        // below waiting.
        out.done = false;
        t.start();
        board->BuyTicket();
        pressToSend.append(t.nsecsElapsed() / 1e3);
        const QByteArray body = QByteArrayLiteral("{\"message\":\"success\",\"ticketid\":\"T") + QByteArray::number(i)
            + QByteArrayLiteral("\",\"balance\":1000}");
        t.start();
        net.respond(QStringLiteral("buyticket"), body);
        while (!out.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        answerToPrint.append(t.nsecsElapsed() / 1e3);
        writes.append(out.writeNs / 1e3);
        // Eleven steps of 0.1 s move the frame clock 1.1 s between sales, outside both timed
        // stretches.
        for (int f = 0; f < 11; ++f)
            FrameClock::instance()->advance(0.1);
    }
    std::printf("sales %d%s\n", sales, out.real ? " (real document and print action)" : "");
    std::printf("press -> request out   median %8.1f us   p99 %8.1f us\n", pct(pressToSend, 0.5), pct(pressToSend, 0.99));
    std::printf("answer -> print ended  median %8.1f us   p99 %8.1f us\n", pct(answerToPrint, 0.5), pct(answerToPrint, 0.99));
    if (out.real)
        std::printf("  of it document write median %8.1f us   p99 %8.1f us\n", pct(writes, 0.5), pct(writes, 0.99));
    scene->end();
    delete scene;
    // The queue holds a pointer to a local object, so it is detached before that object goes out
    // of scope.
    PrintQueue::setOutput(nullptr);
    return 0;
}
