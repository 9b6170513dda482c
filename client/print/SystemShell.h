#pragma once
// The operating system's own actions on a document file: "print" prints it on the default
// printer with whatever the system has registered for the file type; "open" shows it with
// the type's default application. On Windows this is the shell (ShellExecuteEx); elsewhere
// CUPS' lp prints and xdg-open opens.
#include <QString>
#include <functional>

namespace SystemShell {
enum class Verb { Print, Open };

QString verbName(Verb verb); // "print", "open"

// Whether the action exists on this system.
bool available(Verb verb);

// Starts the "print" action on path, hidden and without a console window; done runs once
// the process started for it has ended (ok false with the reason when it could not be
// started or reported a failure). done always runs later from the event loop, never
// inside print().
void print(const QString &path, std::function<void(bool ok, const QString &error)> done);

// Starts the "open" action on path in a normal window and returns at once without
// waiting; false with the reason when it could not be started.
bool open(const QString &path, QString *error);
}
