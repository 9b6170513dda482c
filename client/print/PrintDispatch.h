#pragma once
// How a written document reaches a printer: the file type's own "print" action through
// the system shell (ShellExecuteEx "print" on Windows, CUPS lp elsewhere), hidden, waited
// for without freezing the screen.
#include <QObject>
#include <QString>
#include <functional>

namespace PrintDispatch {
// Whether a shell print action exists on this system (Windows, or CUPS' lp).
bool available();

// Logs path; "file not found" and done(true, "") without printing when there is no file;
// else "file found", starts the print action and calls done when it has ended (ok false
// with the reason when it could not be started or failed). Runs asynchronously: frames
// keep running meanwhile. done runs only while context is alive.
//
// Prints are queued: a call made while another print is in flight starts when that one
// has ended, so calls end (and their done run) in the order they were made. done is never
// called from inside PrintFiles.
void PrintFiles(const QString &path, QObject *context, std::function<void(bool ok, const QString &error)> done);

// Prints queued or in flight (0 when idle).
int pending();
}
