#pragma once
// How a written document reaches a printer: the file type's own "print" action through
// the system shell (ShellExecuteEx "print" on Windows, CUPS lp elsewhere), hidden, waited
// for without freezing the screen. Documents reach it only through PrintQueue, which
// starts one print at a time.
#include <QObject>
#include <QString>
#include <functional>

namespace PrintDispatch {
// Whether a shell print action exists on this system (Windows, or CUPS' lp).
bool available();

// Logs path; "file not found" and done(true, "") without printing when there is no file;
// else "file found", starts the print action and calls done when it has ended (ok false
// with the reason when it could not be started or failed). Runs asynchronously: frames
// keep running meanwhile. done runs only while context is alive (a null context: always),
// and never from inside PrintFiles.
void PrintFiles(const QString &path, QObject *context, std::function<void(bool ok, const QString &error)> done);
}
