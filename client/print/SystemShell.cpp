/*
 * Hands a document file to the operating system to be printed or opened, through the Windows shell
 * or a helper program looked up at the time of the call. Opening reports only whether something
 * could be started. Printing keeps watching: a failed start goes through later(), while a started
 * process is watched by a heap object that calls the callback when the process ends and then
 * deletes itself. The application's event loop must therefore keep running until then.
 */
#include "print/SystemShell.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {
// Queues done with a zero timer, so print() has returned before it runs; the captures are copies
// because the arguments are gone by then. An empty callback is dropped.
void later(std::function<void(bool, const QString &)> done, bool ok, const QString &error)
{
    if (!done)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [done, ok, error] { done(ok, error); });
}

#ifdef Q_OS_WIN
QString lastErrorText()
{
    // Read before anything else, since a later system call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t *buf = nullptr;
    // With the allocate flag the system takes the address of buf and stores its own buffer there,
    // hence the cast and the LocalFree below. A code without a message text leaves buf null and
    // yields, say, "error 1234".
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    const QString text = buf ? QString::fromWCharArray(buf).trimmed() : QStringLiteral("error %1").arg(code);
    if (buf)
        LocalFree(buf);
    return text;
}

// Runs the verb (none: the type's default action) through the shell; the process handle,
// if the system gives one, is left open in *process.
bool shellExecute(bool print, const QString &path, HANDLE *process, QString *error)
{
    // A named copy, because info.lpFile points into it until the call returns.
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // Asks for the process handle, which printing waits on, and suppresses the system's own error
    // box: the failure comes back as text instead.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = print ? L"print" : nullptr;
    info.lpFile = file.c_str();
    info.nShow = print ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        *error = QStringLiteral("the %1 action could not be started: %2")
                     .arg(print ? QStringLiteral("print") : QStringLiteral("open"), lastErrorText());
        return false;
    }
    *process = info.hProcess;
    return true;
}

void printWindows(const QString &path, std::function<void(bool, const QString &)> done)
{
    HANDLE process = nullptr;
    QString error;
    if (!shellExecute(true, path, &process, &error)) {
        later(done, false, error);
        return;
    }
    if (!process) {
        // The system handed the file to an application that was already running and gives
        // no process to wait for: the job has been handed over, which is all we can know.
        qCInfo(lcPrint) << "print action handed to a running application";
        later(done, true, QString());
        return;
    }
    // Fires when the process handle becomes signalled, which is when the process exits. From here
    // the lambda owns both the handle and the notifier.
    auto *notifier = new QWinEventNotifier(process);
    QObject::connect(notifier, &QWinEventNotifier::activated, notifier, [notifier, done](HANDLE h) {
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        CloseHandle(h);
        notifier->setEnabled(false);
        // Deferred, because this lambda is running inside the notifier's own signal.
        notifier->deleteLater();
        if (done)
            done(code == 0, code == 0 ? QString() : QStringLiteral("the print action ended with code %1").arg(code));
    });
}
#else
QString program(SystemShell::Verb verb)
{
    return QStandardPaths::findExecutable(verb == SystemShell::Verb::Print ? QStringLiteral("lp")
                                                                            : QStringLiteral("xdg-open"));
}

void runCups(const QString &lp, const QString &path, std::function<void(bool, const QString &)> done)
{
    auto *proc = new QProcess(QCoreApplication::instance());
    proc->setProgram(lp);
    // The default destination; "--" keeps a file name that starts with "-" a file name.
    proc->setArguments({QStringLiteral("--"), path});
    proc->setStandardInputFile(QProcess::nullDevice());
    // Shared by both handlers below, so whichever reports first keeps the other from calling done
    // a second time.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(proc, &QProcess::finished, proc, [proc, done, finished](int code, QProcess::ExitStatus status) {
        if (*finished)
            return;
        *finished = true;
        const QString out = QString::fromLocal8Bit(proc->readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(proc->readAllStandardError()).trimmed();
        proc->deleteLater();
        if (!out.isEmpty())
            qCInfo(lcPrint).noquote() << out;
        // The exit status is tested first: after a crash the exit code means nothing.
        if (status != QProcess::NormalExit)
            done(false, QStringLiteral("lp crashed"));
        else if (code != 0)
            done(false, err.isEmpty() ? QStringLiteral("lp ended with code %1").arg(code) : err);
        else
            done(true, QString());
    });
    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, done, finished](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || *finished)
            return; // other errors are followed by finished()
        *finished = true;
        const QString why = proc->errorString();
        proc->deleteLater();
        done(false, QStringLiteral("the print action could not be started: %1").arg(why));
    });
    proc->start();
}
#endif
} // namespace

QString SystemShell::verbName(Verb verb)
{
    return verb == Verb::Print ? QStringLiteral("print") : QStringLiteral("open");
}

bool SystemShell::available(Verb verb)
{
#ifdef Q_OS_WIN
    Q_UNUSED(verb);
    // No lookup here: a file type without a registered action shows up only when print() or open()
    // is tried.
    return true;
#else
    return !program(verb).isEmpty();
#endif
}

void SystemShell::print(const QString &path, std::function<void(bool, const QString &)> done)
{
#ifdef Q_OS_WIN
    printWindows(path, std::move(done));
#else
    const QString lp = program(Verb::Print);
    if (lp.isEmpty()) {
        later(done, false, QStringLiteral("no print action on this system"));
        return;
    }
    runCups(lp, path, std::move(done));
#endif
}

bool SystemShell::open(const QString &path, QString *error)
{
#ifdef Q_OS_WIN
    HANDLE process = nullptr;
    if (!shellExecute(false, path, &process, error))
        return false;
    // Gives up our handle only; the application keeps running.
    if (process)
        CloseHandle(process);
    return true;
#else
    const QString opener = program(Verb::Open);
    if (opener.isEmpty()) {
        *error = QStringLiteral("no open action on this system");
        return false;
    }
    // True means the opener was started; what it makes of the file is not reported.
    if (!QProcess::startDetached(opener, {path})) {
        *error = QStringLiteral("the open action could not be started");
        return false;
    }
    return true;
#endif
}
