#include "print/PrinterState.h"

#include "core/Controller.h"
#include "core/Log.h"
#include "print/PrintQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

namespace {
// Checks have workers of their own, so a print service that hangs never holds a thread
// other work waits for. The pool belongs to the application and waits for its last check
// (bounded by the probe's own time-outs) as the application ends.
QThreadPool *checkPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return pool;
}
} // namespace

PrinterState::PrinterState(Controller *owner) : QObject(owner), m_owner(owner)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PrinterState::check);
    connect(&m_watcher, &QFutureWatcher<PrinterReading>::finished, this, [this] {
        m_running = false;
        const QFuture<PrinterReading> f = m_watcher.future();
        if (f.resultCount() > 0 && live())
            readingIn(f.result());
        if (m_again) {
            m_again = false;
            check();
        }
    });
}

bool PrinterState::live() const { return m_open && m_owner && !m_owner->ended(); }

QString PrinterState::accessibleName() const
{
    return m_reading.ready ? QStringLiteral("Printer: ready") : QStringLiteral("Printer: ") + m_reading.reason;
}

void PrinterState::open()
{
    if (m_open)
        return;
    m_open = true;
    // Whatever printed, from this screen or another: the printer may have changed with it.
    connect(PrintQueue::instance(), &PrintQueue::jobEnded, this, [this] { check(); });
    if (m_on) {
        m_timer.start();
        check();
    }
}

void PrinterState::setPrintingOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    emit changed();
    if (!m_open)
        return;
    if (on) {
        m_timer.start();
        check();
    } else {
        m_timer.stop();
    }
}

void PrinterState::check()
{
    if (!m_on || !live()) {
        m_timer.stop();
        return;
    }
    if (m_running) {
        m_again = true;
        return;
    }
    const std::shared_ptr<PrinterProbe> probe = PrinterProbe::instance();
    if (!probe)
        return; // no print service this system lets us ask: the state stays untold
    m_running = true;
    auto promise = std::make_shared<QPromise<PrinterReading>>();
    promise->start();
    m_watcher.setFuture(promise->future());
    // The worker holds only the probe and the promise: nothing of this object, which may
    // be gone when the reading comes in.
    checkPool()->start([probe, promise] {
        promise->addResult(probe->read());
        promise->finish();
    });
}

void PrinterState::readingIn(const PrinterReading &reading)
{
    const bool first = !m_known;
    m_known = true;
    if (first || !(reading == m_reading)) {
        m_reading = reading;
        qCInfo(lcPrinter).noquote() << accessibleName();
        emit changed();
    }
    emit checked();
}
