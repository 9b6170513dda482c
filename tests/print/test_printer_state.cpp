// The printer state a board shows: what CUPS' and the Windows spooler's answers mean (the
// spooler's calls replaced by a fake, so that layer is built and run here), and when the
// state is checked: at opening, every 30 s, after each print, only while printing is on,
// never on the user-interface thread, and never once its scene has ended.
#include "RecordingOutput.h"
#include "core/Controller.h"
#include "core/Scene.h"
#include "print/CupsQueue.h"
#include "print/PrintQueue.h"
#include "print/PrinterState.h"
#include "print/Spooler.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>

Q_DECLARE_METATYPE(CupsQueue::Destination)
Q_DECLARE_METATYPE(Spooler::Printer)

namespace {
// A probe whose reading the test sets; it can hold a check until the test lets it go.
class FakeProbe : public PrinterProbe
{
public:
    PrinterReading read() override
    {
        ++reads;
        thread = QThread::currentThread();
        if (hold)
            gate.acquire();
        QMutexLocker lock(&mutex);
        ++returned;
        return next;
    }
    void set(const PrinterReading &r)
    {
        QMutexLocker lock(&mutex);
        next = r;
    }
    std::atomic<int> reads{0};
    std::atomic<int> returned{0};
    std::atomic<bool> hold{false};
    std::atomic<QThread *> thread{nullptr};
    QSemaphore gate;
    QMutex mutex;
    PrinterReading next = PrinterReading::readyNow();
};

class FakeSpooler : public Spooler::Api
{
public:
    explicit FakeSpooler(const Spooler::Printer &p) : printer(p) {}
    Spooler::Printer defaultPrinter() override { return printer; }
    Spooler::Printer printer;
};

class Owner : public Controller
{
public:
    using Controller::Controller;
};

CupsQueue::Destination dest(int state, const QStringList &reasons, bool accepting = true)
{
    CupsQueue::Destination d;
    d.serviceReached = true;
    d.found = true;
    d.name = QStringLiteral("PDF");
    d.state = state;
    d.reasons = reasons;
    d.accepting = accepting;
    return d;
}

Spooler::Printer printer(quint32 status, quint32 attributes = 0)
{
    Spooler::Printer p;
    p.hasDefault = true;
    p.opened = true;
    p.name = QStringLiteral("Counter printer");
    p.status = status;
    p.attributes = attributes;
    return p;
}
} // namespace

class TestPrinterState : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeProbe> m_probe;

private slots:
    void init()
    {
        m_probe = std::make_shared<FakeProbe>();
        PrinterProbe::setInstance(m_probe);
    }
    void cleanup()
    {
        m_probe->hold = false;
        m_probe->gate.release(100);
        PrinterProbe::setInstance(nullptr);
    }

    void cupsReadings_data()
    {
        QTest::addColumn<CupsQueue::Destination>("d");
        QTest::addColumn<QString>("name");
        CupsQueue::Destination none;
        CupsQueue::Destination missing;
        missing.serviceReached = true;
        QTest::newRow("idle") << dest(3, {"none"}) << "Printer: ready";
        QTest::newRow("printing") << dest(4, {"none"}) << "Printer: ready";
        QTest::newRow("a warning only") << dest(3, {"toner-low-warning"}) << "Printer: ready";
        QTest::newRow("disabled") << dest(5, {"paused"}) << "Printer: paused";
        QTest::newRow("rejecting jobs") << dest(3, {"none"}, false) << "Printer: not accepting jobs";
        QTest::newRow("out of paper") << dest(4, {"media-empty-error"}) << "Printer: media empty";
        QTest::newRow("offline") << dest(3, {"offline-report"}) << "Printer: offline";
        QTest::newRow("stopped with no error") << dest(5, {"none"}) << "Printer: stopped";
        QTest::newRow("stopped by a filter") << dest(5, {"cups-missing-filter-warning", "door-open"}) << "Printer: door open";
        QTest::newRow("no default destination") << missing << "Printer: not found";
        QTest::newRow("no scheduler") << none << "Printer: no print service";
    }
    void cupsReadings()
    {
        QFETCH(CupsQueue::Destination, d);
        QFETCH(QString, name);
        const PrinterReading r = CupsQueue::interpret(d);
        QCOMPARE(r.ready ? QStringLiteral("Printer: ready") : QStringLiteral("Printer: ") + r.reason, name);
        QCOMPARE(r.ready, r.reason.isEmpty());
    }

    // The spooler layer as the terminal runs it on Windows, its four calls faked.
    void spoolerReadings_data()
    {
        QTest::addColumn<Spooler::Printer>("p");
        QTest::addColumn<QString>("name");
        Spooler::Printer noDefault;
        Spooler::Printer unopened = printer(0);
        unopened.opened = false;
        QTest::newRow("ready") << printer(0) << "Printer: ready";
        QTest::newRow("busy printing") << printer(0x400 | 0x200) << "Printer: ready"; // PRINTING | BUSY
        QTest::newRow("toner low") << printer(0x20000) << "Printer: ready";
        QTest::newRow("paused") << printer(Spooler::Paused) << "Printer: paused";
        QTest::newRow("paused and jammed") << printer(Spooler::Paused | Spooler::PaperJam) << "Printer: paused";
        QTest::newRow("offline") << printer(Spooler::Offline) << "Printer: offline";
        QTest::newRow("used offline") << printer(0, Spooler::kAttributeWorkOffline) << "Printer: offline";
        QTest::newRow("paper jam") << printer(Spooler::PaperJam) << "Printer: paper jam";
        QTest::newRow("out of paper") << printer(Spooler::PaperOut | Spooler::Error) << "Printer: out of paper";
        QTest::newRow("error only") << printer(Spooler::Error) << "Printer: error";
        QTest::newRow("no default printer") << noDefault << "Printer: not found";
        QTest::newRow("default cannot be opened") << unopened << "Printer: not found";
    }
    void spoolerReadings()
    {
        QFETCH(Spooler::Printer, p);
        QFETCH(QString, name);
        Spooler::Probe probe(std::make_shared<FakeSpooler>(p));
        const PrinterReading r = probe.read();
        QCOMPARE(r.ready ? QStringLiteral("Printer: ready") : QStringLiteral("Printer: ") + r.reason, name);
    }

    // Opening checks once; the 30-second timer checks again; a new state reaches the name.
    void checkedAtOpeningAndOnTheTimer()
    {
        Scene scene(QStringLiteral("A"));
        PrinterState state(new Owner(&scene));
        state.setPrintingOn(true);
        QVERIFY(!state.shown());
        QCOMPARE(m_probe->reads.load(), 0); // nothing before the screen opens
        QSignalSpy checked(&state, &PrinterState::checked);
        state.open();
        QVERIFY(checked.wait(10000));
        QCOMPARE(m_probe->reads.load(), 1);
        QVERIFY(state.shown());
        QCOMPARE(state.accessibleName(), QStringLiteral("Printer: ready"));
        QVERIFY(m_probe->thread.load() != QThread::currentThread());
        QCOMPARE(state.timer()->interval(), 30000);
        QVERIFY(state.timer()->isActive());

        m_probe->set(PrinterReading::notReady(QStringLiteral("paused")));
        state.timer()->setInterval(1); // the 30 s, sooner
        QVERIFY(checked.wait(10000));
        QCOMPARE(state.accessibleName(), QStringLiteral("Printer: paused"));
        QVERIFY(!state.ready());
    }

    // While printing is off nothing is checked or shown; switching it on checks at once.
    void onlyWhilePrintingIsOn()
    {
        Scene scene(QStringLiteral("A"));
        PrinterState state(new Owner(&scene));
        QSignalSpy checked(&state, &PrinterState::checked);
        state.open();
        QCoreApplication::processEvents();
        QCOMPARE(m_probe->reads.load(), 0);
        QVERIFY(!state.timer()->isActive());
        state.setPrintingOn(true);
        QVERIFY(checked.wait(10000));
        QVERIFY(state.shown());
        state.setPrintingOn(false);
        QVERIFY(!state.shown());
        QVERIFY(!state.timer()->isActive());
    }

    // A check that hangs in the print service leaves the screen running; checks asked
    // meanwhile make one more, not a pile.
    void aSlowServiceNeverHoldsTheScreen()
    {
        Scene scene(QStringLiteral("A"));
        PrinterState state(new Owner(&scene));
        m_probe->hold = true;
        QSignalSpy checked(&state, &PrinterState::checked);
        state.setPrintingOn(true);
        state.open();
        QVERIFY(QTest::qWaitFor([&] { return m_probe->reads.load() == 1; }, 10000));
        bool turned = false;
        QTimer::singleShot(0, &state, [&] { turned = true; });
        QVERIFY(QTest::qWaitFor([&] { return turned; }, 5000)); // the event loop runs on
        QVERIFY(state.checking());
        state.check();
        state.check();
        state.check();
        QCOMPARE(m_probe->reads.load(), 1);
        m_probe->hold = false;
        m_probe->gate.release();
        QVERIFY(QTest::qWaitFor([&] { return checked.size() == 2; }, 10000));
        QCOMPARE(m_probe->reads.load(), 2);
        QVERIFY(!state.checking());
    }

    // Every print the queue finishes is followed by a check.
    void checkedAfterEachPrint()
    {
        RecordingOutput output;
        Scene scene(QStringLiteral("A"));
        PrinterState state(new Owner(&scene));
        QSignalSpy checked(&state, &PrinterState::checked);
        state.setPrintingOn(true);
        state.open();
        QVERIFY(checked.wait(10000));
        m_probe->set(PrinterReading::notReady(QStringLiteral("not found")));
        PrintJob job;
        job.path = QStringLiteral("/nonexistent/Ticket.pdf");
        TicketPrint t;
        t.inputs.ticketId = QStringLiteral("T-1");
        job.document = t;
        PrintQueue::instance()->submit(job);
        QVERIFY(QTest::qWaitFor([&] { return output.prints == 1; }, 5000));
        QCOMPARE(checked.size(), 1); // still printing: no check yet
        output.finishPrints();
        QVERIFY(checked.wait(10000));
        QCOMPARE(state.accessibleName(), QStringLiteral("Printer: not found"));
    }

    // Once its scene has ended the state checks no more; one whose owner goes while a check
    // is out hears nothing of it.
    void endsWithItsScene()
    {
        auto *scene = new Scene(QStringLiteral("A"));
        auto *state = new PrinterState(new Owner(scene));
        QPointer<PrinterState> alive(state);
        state->setPrintingOn(true);
        state->open();
        QVERIFY(QTest::qWaitFor([&] { return state->shown(); }, 10000));
        scene->end();
        state->timer()->setInterval(1);
        state->timer()->start();
        QVERIFY(QTest::qWaitFor([&] { return !state->timer()->isActive(); }, 5000));
        QCOMPARE(m_probe->reads.load(), 1);

        auto *second = new Scene(QStringLiteral("B"));
        auto *other = new PrinterState(new Owner(second));
        m_probe->hold = true;
        other->setPrintingOn(true);
        other->open();
        QVERIFY(QTest::qWaitFor([&] { return m_probe->reads.load() == 2; }, 10000));
        delete second; // the check is still out
        m_probe->hold = false;
        m_probe->gate.release();
        QVERIFY(QTest::qWaitFor([&] { return m_probe->returned.load() == 2; }, 10000));
        QCoreApplication::processEvents();
        QVERIFY(alive); // the first scene's state is untouched by all this
        delete scene;
        QVERIFY(!alive);
    }
};

QTEST_GUILESS_MAIN(TestPrinterState)
#include "test_printer_state.moc"
