#pragma once
// Named logging categories, the log handler (stderr plus a size-capped file in the data
// folder) and the redaction that keeps passwords out of every logged line.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcNet)      // terminal.net
Q_DECLARE_LOGGING_CATEGORY(lcLogin)    // terminal.login
Q_DECLARE_LOGGING_CATEGORY(lcDraw)     // terminal.draw
Q_DECLARE_LOGGING_CATEGORY(lcWheel)    // terminal.wheel
Q_DECLARE_LOGGING_CATEGORY(lcBoard)    // terminal.board
Q_DECLARE_LOGGING_CATEGORY(lcHistory)  // terminal.history
Q_DECLARE_LOGGING_CATEGORY(lcPrint)    // terminal.print
Q_DECLARE_LOGGING_CATEGORY(lcPrinter)  // terminal.printer
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // terminal.app

namespace Log {
// Installs the handler: every message goes to stderr and to <dataDir>/terminal.log.
// When the file grows past maxBytes it is moved to terminal.log.1 and a new one starts;
// a single message longer than a sixteenth of maxBytes is cut, so the cap always holds.
void install(const QString &dataDir, qint64 maxBytes = 2 * 1024 * 1024);
void uninstall();
QString logFilePath();

// A body as it goes into the log: whole up to kLoggedBodyBytes, else its start and its
// length ("... [1048576 bytes in all]"), so one answer cannot fill the log.
constexpr int kLoggedBodyBytes = 4096;
QString shortened(const QByteArray &body);

// Masks the values of the query parameters that carry secrets ("pass", "oldpass",
// "newpass", "password") in a URL or a query text. Everything else stays as it is.
QString redact(const QString &urlOrQuery);
}
