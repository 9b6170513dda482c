/*
 * Runs print jobs strictly one after another. submit() queues an entry, startNext() writes the
 * oldest one and hands it to the output, and finish() reports the outcome and calls startNext()
 * again. m_busy marks the span from taking a job to the end of its reporting, and it keeps calls
 * made from callbacks from starting a second job.
 */
#include "print/PrintQueue.h"

#include "core/Controller.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
PrintOutput *g_output = nullptr;
QPointer<PrintQueue> g_queue;
} // namespace

QString PrintJob::what() const
{
    if (const TicketPrint *t = ticket())
        return (t->inputs.duplicate ? QStringLiteral("duplicate of ticket ") : QStringLiteral("ticket ")) + t->inputs.ticketId;
    return QStringLiteral("report");
}

PrintQueue *PrintQueue::instance()
{
    // The pointer clears itself when the application deletes the queue, so a later call makes a
    // new one instead of using a dead object.
    if (!g_queue)
        g_queue = new PrintQueue(QCoreApplication::instance());
    return g_queue;
}

void PrintQueue::setOutput(PrintOutput *output) { g_output = output; }

PrintOutput *PrintQueue::output()
{
    static PrintOutput real;
    return g_output ? g_output : &real;
}

PrintQueue::PrintQueue(QObject *parent) : QObject(parent)
{
    // Said while the log file is still written to; the application's teardown removes the
    // log handler before it deletes the queue.
    if (parent)
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PrintQueue::sayWhatIsLeft);
}

PrintQueue::~PrintQueue()
{
    sayWhatIsLeft();
}

void PrintQueue::sayWhatIsLeft()
{
    if (m_told)
        return;
    if (m_busy)
        qCWarning(lcPrint).noquote() << m_current << "may not have printed: the terminal closed while it was printing";
    for (const Entry &e : std::as_const(m_waiting))
        qCWarning(lcPrint).noquote() << e.job.what() << "not printed: the terminal closed before its turn";
    // Both aboutToQuit and the destructor lead here; the flag keeps the second call from logging
    // the same jobs again.
    m_told = true;
}

bool PrintQueue::Entry::heard() const
{
    if (!hasContext)
        return true;
    if (!context)
        return false;
    const auto *c = qobject_cast<const Controller *>(context.data());
    // A plain QObject only has to be alive, but a controller can outlive its scene, so it must
    // also not have ended.
    return !c || !c->ended();
}

bool PrintQueue::available() const { return output()->available(); }

void PrintQueue::submit(PrintJob job, Watch watch)
{
    Entry e;
    e.job = std::move(job);
    e.context = watch.context;
    e.hasContext = watch.context != nullptr;
    e.written = std::move(watch.written);
    e.done = std::move(watch.done);
    // Counted before this job joins the queue: with one job printing and two waiting, the message
    // says 3.
    if (m_busy)
        qCInfo(lcPrint).noquote() << e.job.what() << "waits for" << pending() << "print job(s) before it";
    m_waiting.enqueue(std::move(e));
    startNext();
}

void PrintQueue::submit(PrintJob job)
{
    submit(std::move(job), Watch());
}

void PrintQueue::startNext()
{
    if (m_busy || m_waiting.isEmpty())
        return;
    // Set before beforeWrite and the written callback run, because either may call submit(): the
    // nested startNext() then returns at once and leaves the shared file alone.
    m_busy = true;
    const Entry e = m_waiting.dequeue();
    m_current = e.job.what();
    if (e.job.beforeWrite)
        e.job.beforeWrite();
    PrintResult r;
    r.written = output()->write(e.job, &r.error);
    if (e.written && e.heard())
        e.written(r);
    if (!r.written) {
        // Nothing was handed to the printer, so the job ends here without jobStarted, and the next
        // one gets its turn.
        finish(e, r, false);
        return;
    }
    emit jobStarted(e.job.what());
    const QPointer<PrintQueue> self(this);
    output()->print(e.job.path, this, [self, e](bool ok, const QString &error) {
        PrintResult done;
        done.written = true;
        done.printed = ok;
        done.error = error;
        if (self)
            self->finish(e, done, true);
    });
}

void PrintQueue::finish(const Entry &e, const PrintResult &r, bool fromEventLoop)
{
    // Logged whether or not the screen that asked for it is still there.
    const QString closed = e.heard() ? QString() : QStringLiteral(" (its screen has closed)");
    if (r.printed)
        qCInfo(lcPrint).noquote() << e.job.what() + QStringLiteral(" printed") + closed;
    else
        qCWarning(lcPrint).noquote() << e.job.what() + QStringLiteral(" not printed: ") + r.error + closed;
    emit jobEnded(e.job.what(), r.printed, r.error);
    if (e.done && fromEventLoop) {
        if (e.heard())
            e.done(r);
    } else if (e.done) {
        // A write that failed inside submit: the caller hears of it from the event loop.
        QTimer::singleShot(0, this, [e, r] {
            if (e.heard())
                e.done(r);
        });
    }
    // Cleared only after the callbacks, so a job submitted from done or jobEnded waits its turn:
    // if A ends while B waits and A's done submits C, B still goes before C.
    m_busy = false;
    m_current.clear();
    startNext();
}
