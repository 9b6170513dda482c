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
void later(std::function<void(bool, const QString &)> done, bool ok, const QString &error)
{
    if (!done)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [done, ok, error] { done(ok, error); });
}

#ifdef Q_OS_WIN
QString lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t *buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    const QString text = buf ? QString::fromWCharArray(buf).trimmed() : QStringLiteral("error %1").arg(code);
    if (buf)
        LocalFree(buf);
    return text;
}

void runWindows(SystemShell::Verb verb, const QString &path, std::function<void(bool, const QString &)> done)
{
    const bool print = verb == SystemShell::Verb::Print;
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = print ? L"print" : nullptr; // no verb: the type's default action
    info.lpFile = file.c_str();
    info.nShow = print ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        later(done, false, QStringLiteral("the %1 action could not be started: %2")
                               .arg(SystemShell::verbName(verb), lastErrorText()));
        return;
    }
    if (!info.hProcess) {
        // The system handed the file to an application that was already running and gives
        // no process to wait for: the job has been handed over, which is all we can know.
        qCInfo(lcPrint) << "print action handed to a running application";
        later(done, true, QString());
        return;
    }
    if (!print) {
        CloseHandle(info.hProcess);
        later(done, true, QString());
        return;
    }
    auto *notifier = new QWinEventNotifier(info.hProcess);
    QObject::connect(notifier, &QWinEventNotifier::activated, notifier, [notifier, done](HANDLE h) {
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        CloseHandle(h);
        notifier->setEnabled(false);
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
    return true;
#else
    return !program(verb).isEmpty();
#endif
}

void SystemShell::run(Verb verb, const QString &path, std::function<void(bool, const QString &)> done)
{
#ifdef Q_OS_WIN
    runWindows(verb, path, std::move(done));
#else
    const QString exe = program(verb);
    if (exe.isEmpty()) {
        later(done, false, QStringLiteral("no %1 action on this system").arg(verbName(verb)));
        return;
    }
    if (verb == Verb::Print) {
        runCups(exe, path, std::move(done));
        return;
    }
    qint64 pid = 0;
    const bool started = QProcess::startDetached(exe, {path}, QString(), &pid);
    later(done, started, started ? QString() : QStringLiteral("the open action could not be started"));
#endif
}
