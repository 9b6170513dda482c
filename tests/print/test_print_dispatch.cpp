// Print dispatch through a real CUPS scheduler with a cups-pdf queue: what reaches the
// printer, frames running meanwhile, the failure answers, and two tickets through the
// print queue printed one after the other from the one document file.
#include "CupsFixture.h"
#include "PdfTools.h"
#include "PrintLog.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "print/PrintDispatch.h"
#include "print/PrintQueue.h"
#include "print/TicketDocument.h"
#include "games/Card12Game.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What a done callback delivered. `called` is kept apart from `ok` because an answer that never
// came and a failed print both leave `ok` false.
struct Outcome
{
    bool called = false;
    bool ok = false;
    QString error;
};

// Runs frames until every outcome has arrived (or time runs out); returns the frames run.
int runFramesUntil(const QList<Outcome *> &outcomes, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    int frames = 0;
    // Reads the flags afresh on each pass, since the callbacks overwrite the structs from inside
    // the event loop. An empty list counts as done, so no frame would run.
    auto allDone = [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](Outcome *o) { return o->called; }); };
    // Running out of time only ends the loop and reports nothing, so callers check `called` or
    // `ok` themselves.
    while (!allDone() && t.elapsed() < timeoutMs) {
        // The game clock moves by a fixed 16 ms a pass, whatever the real time spent, while the
        // timeout is measured in real time.
        FrameClock::instance()->advance(0.016);
        ++frames;
        // Answers can only arrive here: without this call the loop would spin until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return frames;
}

// Returns an empty string on success and the error text otherwise, so a caller's QCOMPARE with
// QString() prints the reason when writing fails. The total of 15 is the sum of the two bets, 10
// and 5.
QString writeTicket(const QString &path, const QString &id)
{
    TicketInputs in;
    in.ticketId = id;
    in.agent = QStringLiteral("agent7");
    in.gameId = QStringLiteral("1700000000");
    in.total = 15;
    in.betLines = QStringLiteral(" JS  Pt : 10,  KS  Pt : 5,");
    QString error;
    const bool ok = TicketDocument::write(path, in, Card12Game::definition().ticket, &error);
    PrintLog::lines().clear(); // only what dispatch logs is looked at
    return ok ? QString() : error;
}
} // namespace

// Slots run in the order they are declared and share one temporary folder, so each case picks its
// file name with the others in mind.
class TestPrintDispatch : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Installed once for the whole run: a second install without an uninstall would store
        // `capture` as its own previous handler, and the next message would recurse without end.
        PrintLog::install();
    }
    // Runs before every case and every data row, so the expected log lists start from nothing.
    void init() { PrintLog::lines().clear(); }
    void cleanupTestCase() { PrintLog::uninstall(); }

    void missingFileStartsNothing()
    {
        // A scheduler that is not there: had anything been started, it would have failed.
        qputenv("CUPS_SERVER", m_dir.filePath(QStringLiteral("nothing.sock")).toLocal8Bit());
        const QString path = m_dir.filePath(QStringLiteral("absent/Ticket.pdf"));
        Outcome o;
        // A missing file is answered with ok = true; only the log tells it from a real print.
        PrintDispatch::PrintFiles(path, this, [&](bool ok, const QString &e) { o = {true, ok, e}; });
        QVERIFY(!o.called); // the routine resumes from the event loop, never inside the call
        runFramesUntil({&o});
        QVERIFY(o.called);
        QVERIFY(o.ok);
        // The whole log is compared, not just its start, so any further line from dispatch fails
        // the case.
        QCOMPARE(PrintLog::lines(), (QStringList{path, QStringLiteral("file not found")}));
        qunsetenv("CUPS_SERVER");
    }

    void failuresGoToTheCaller_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no scheduler answers") << "dead-server";
        QTest::newRow("no print action on this system") << "no-lp";
    }
    void failuresGoToTheCaller()
    {
        QFETCH(QString, situation);
        const QString path = m_dir.filePath(QStringLiteral("fail.pdf"));
        QCOMPARE(writeTicket(path, QStringLiteral("5550001")), QString());
        const QByteArray oldPath = qgetenv("PATH");
        // With PATH reduced to the temporary folder no lp can be found; the other row keeps lp but
        // points it at a socket nobody listens on.
        if (situation == QLatin1String("no-lp"))
            qputenv("PATH", m_dir.path().toLocal8Bit());
        else
            qputenv("CUPS_SERVER", m_dir.filePath(QStringLiteral("nothing.sock")).toLocal8Bit());
        // Availability depends on the print action being present, not on a scheduler answering:
        // true for dead-server, false for no-lp.
        QCOMPARE(PrintDispatch::available(), situation != QLatin1String("no-lp"));
        Outcome o;
        PrintDispatch::PrintFiles(path, this, [&](bool ok, const QString &e) { o = {true, ok, e}; });
        runFramesUntil({&o});
        // Restored before the checks, because a failing QVERIFY leaves the function at once and
        // later cases would inherit the broken environment.
        qputenv("PATH", oldPath);
        qunsetenv("CUPS_SERVER");
        QVERIFY(o.called);
        QVERIFY(!o.ok);
        QVERIFY(!o.error.isEmpty());
        // Both rows get past the file check and fail after it. Lines after the first two are left
        // uncompared.
        QCOMPARE(PrintLog::lines().mid(0, 2), (QStringList{path, QStringLiteral("file found")}));
    }

    void doneIsDroppedWithItsContext()
    {
        auto *owner = new QObject;
        bool called = false;
        PrintDispatch::PrintFiles(m_dir.filePath(QStringLiteral("absent.pdf")), owner, [&](bool, const QString &) { called = true; });
        // Deleted before the event loop has turned, so the first answer is still outstanding when
        // its context goes.
        delete owner;
        Outcome after;
        // Acts as a fence: this later request for the same missing file has been answered by the
        // time `called` is checked, so the earlier one has had its turn. It also shows that a null
        // context still gets its answer.
        PrintDispatch::PrintFiles(m_dir.filePath(QStringLiteral("absent.pdf")), nullptr, [&](bool ok, const QString &e) { after = {true, ok, e}; });
        runFramesUntil({&after});
        QVERIFY(after.called);
        QVERIFY(!called);
    }

    void printsThroughCups()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        QVERIFY(PrintDispatch::available());
        const QString path = m_dir.filePath(QStringLiteral("Ticket.pdf"));
        QCOMPARE(writeTicket(path, QStringLiteral("918273645546")), QString());

        Outcome o;
        const quint64 framesBefore = FrameClock::instance()->frameCount();
        PrintDispatch::PrintFiles(path, this, [&](bool ok, const QString &e) { o = {true, ok, e}; });
        QVERIFY(!o.called);
        const int frames = runFramesUntil({&o});
        QVERIFY2(o.ok, qPrintable(o.error));
        // The screen went on while lp ran: frames were drawn before the answer came.
        QVERIFY(frames >= 1);
        // Checks the clock's own counter as well as the loop's count, so the frames are known to
        // have reached FrameClock.
        QVERIFY(FrameClock::instance()->frameCount() > framesBefore);
        QCOMPARE(PrintLog::lines().mid(0, 2), (QStringList{path, QStringLiteral("file found")}));

        // A good answer means lp handed the job over; the scheduler writes the PDF afterwards,
        // hence a separate wait.
        const QString printed = cups.waitForPrintedFile(60000);
        QVERIFY2(!printed.isEmpty(), "cups-pdf wrote nothing");
        QVERIFY(PdfTools::textLines(printed).join('\n').contains(QLatin1String("TID : 918273645546")));
        // Comparing the whole list demands exactly one readable barcode, carrying the same number
        // as the printed text.
        QCOMPARE(PdfTools::decodeBarcodes(printed, 300), QStringList{QStringLiteral("918273645546")});
    }

    // Two tickets sold one after the other share Ticket.pdf: the second document is
    // written only once the first print action has ended, so each prints its own.
    void twoTicketsInARowPrintInOrder()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        const QString path = m_dir.filePath(QStringLiteral("Ticket.pdf"));
        // Both jobs differ only in ticket id and share the path, so a document written too early
        // would show up as the wrong id in a printout.
        auto job = [&](const QString &id) {
            TicketPrint t;
            t.inputs.ticketId = id;
            t.inputs.agent = QStringLiteral("agent7");
            t.inputs.gameId = QStringLiteral("1700000000");
            t.inputs.total = 15;
            t.inputs.betLines = QStringLiteral(" JS  Pt : 10,  KS  Pt : 5,");
            t.values = Card12Game::definition().ticket;
            PrintJob j;
            j.path = path;
            j.document = t;
            return j;
        };
        // Filled by the callbacks in the order they fire, which the two outcomes alone could not
        // show.
        QStringList order;
        Outcome a, b;
        PrintQueue *queue = PrintQueue::instance();
        PrintQueue::Watch first{this, nullptr, [&](const PrintResult &r) { a = {true, r.printed, r.error}; order << "first"; }};
        PrintQueue::Watch second{this, nullptr, [&](const PrintResult &r) { b = {true, r.printed, r.error}; order << "second"; }};
        queue->submit(job(QStringLiteral("1000000001")), first);
        queue->submit(job(QStringLiteral("2000000002")), second);
        // The event loop has not run since the submits, so neither job can have ended and both
        // still count.
        QCOMPARE(queue->pending(), 2);
        // One 30-second limit covers both prints together.
        runFramesUntil({&a, &b});
        QVERIFY2(a.ok && b.ok, qPrintable(a.error + b.error));
        QCOMPARE(order, (QStringList{"first", "second"}));
        QCOMPARE(queue->pending(), 0);
        // The second document was written only after the first print had ended.
        const QString written = QStringLiteral("ticket document written: ") + path;
        // Keeps four kinds of line and drops other chatter; the bare path matches through its
        // leading slash. Each ticket must give written, path, found, printed, so a second
        // "written" before "ticket 1000000001 printed" would break the match.
        QCOMPARE(PrintLog::lines().filter(QRegularExpression(QStringLiteral("^(/|file found|ticket document written|ticket \\d+ printed)"))),
                 (QStringList{written, path, QStringLiteral("file found"), QStringLiteral("ticket 1000000001 printed"),
                              written, path, QStringLiteral("file found"), QStringLiteral("ticket 2000000002 printed")}));

        QVERIFY(!cups.waitForPrintedFile(60000, 2).isEmpty());
        const QStringList printed = cups.printedFiles();
        // Exactly two files, so neither ticket was lost or printed twice; the checks by index
        // below also need them listed in print order.
        QCOMPARE(printed.size(), 2);
        QVERIFY(PdfTools::textLines(printed.at(0)).join('\n').contains(QLatin1String("TID : 1000000001")));
        QVERIFY(PdfTools::textLines(printed.at(1)).join('\n').contains(QLatin1String("TID : 2000000002")));
    }
};

QTEST_MAIN(TestPrintDispatch)
#include "test_print_dispatch.moc"
