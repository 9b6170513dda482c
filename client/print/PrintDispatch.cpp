#include "print/PrintDispatch.h"

#include "core/Log.h"
#include "print/SystemShell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QQueue>
#include <QTimer>

namespace {
struct Job
{
    QString path;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(bool, const QString &)> done;
};

QQueue<Job> g_queue;
bool g_busy = false;

void startNext();

void finish(const Job &job, bool ok, const QString &error)
{
    if (!ok)
        qCWarning(lcPrint).noquote() << "print of" << job.path << "failed:" << error;
    // Posted, so the caller's routine always resumes from the event loop, and in the order
    // the prints were asked for.
    QTimer::singleShot(0, QCoreApplication::instance(), [job, ok, error] {
        if (job.done && (!job.hasContext || job.context))
            job.done(ok, error);
    });
    g_busy = false;
    startNext();
}

void startNext()
{
    if (g_busy || g_queue.isEmpty())
        return;
    g_busy = true;
    const Job job = g_queue.dequeue();
    qCInfo(lcPrint).noquote() << job.path;
    if (job.path.isEmpty() || !QFileInfo(job.path).isFile()) {
        qCInfo(lcPrint).noquote() << "file not found";
        finish(job, true, QString());
        return;
    }
    qCInfo(lcPrint).noquote() << "file found";
    SystemShell::print(job.path,
                     [job](bool ok, const QString &error) { finish(job, ok, error); });
}
} // namespace

bool PrintDispatch::available()
{
    return SystemShell::available(SystemShell::Verb::Print);
}

void PrintDispatch::PrintFiles(const QString &path, QObject *context, std::function<void(bool, const QString &)> done)
{
    Job job;
    job.path = path;
    job.context = context;
    job.hasContext = context != nullptr;
    job.done = std::move(done);
    g_queue.enqueue(std::move(job));
    startNext();
}

int PrintDispatch::pending()
{
    return g_queue.size() + (g_busy ? 1 : 0);
}
