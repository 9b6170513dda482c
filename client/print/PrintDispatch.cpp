/*
 * Passes a file to the system shell's print action and routes the outcome, or the early answer for
 * a missing file, through one guarded callback.
 */
#include "print/PrintDispatch.h"

#include "core/Log.h"
#include "print/SystemShell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

bool PrintDispatch::available()
{
    return SystemShell::available(SystemShell::Verb::Print);
}

void PrintDispatch::PrintFiles(const QString &path, QObject *context, std::function<void(bool, const QString &)> done)
{
    const QPointer<QObject> guard(context);
    // The guard is null both when no context was given and when the context has since died. This
    // flag tells the two apart: without it, a caller passing null would never hear the result.
    const bool hasContext = context != nullptr;
    auto deliver = [guard, hasContext, done](bool ok, const QString &error) {
        if (done && (!hasContext || guard))
            done(ok, error);
    };
    qCInfo(lcPrint).noquote() << path;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCInfo(lcPrint).noquote() << "file not found";
        // The caller's routine always resumes from the event loop.
        QTimer::singleShot(0, QCoreApplication::instance(), [deliver] { deliver(true, QString()); });
        return;
    }
    qCInfo(lcPrint).noquote() << "file found";
    // SystemShell reports from the event loop, never from inside print().
    SystemShell::print(path, [path, deliver](bool ok, const QString &error) {
        if (!ok)
            qCWarning(lcPrint).noquote() << "print of" << path << "failed:" << error;
        deliver(ok, error);
    });
}
