/*
 * Masks passwords in each Qt message and writes it to stderr and, while a path is set, to a file
 * that is rotated by size. install() sets path and limit before it hands handler() to Qt;
 * uninstall() goes the other way round, so a call of handler() still running on another thread
 * writes to stderr only once the path is cleared.
 */
#include "core/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

Q_LOGGING_CATEGORY(lcNet, "terminal.net")
Q_LOGGING_CATEGORY(lcLogin, "terminal.login")
Q_LOGGING_CATEGORY(lcDraw, "terminal.draw")
Q_LOGGING_CATEGORY(lcWheel, "terminal.wheel")
Q_LOGGING_CATEGORY(lcBoard, "terminal.board")
Q_LOGGING_CATEGORY(lcHistory, "terminal.history")
Q_LOGGING_CATEGORY(lcPrint, "terminal.print")
Q_LOGGING_CATEGORY(lcPrinter, "terminal.printer")
Q_LOGGING_CATEGORY(lcApp, "terminal.app")

namespace {
// Guards g_path and g_maxBytes, and keeps the lines of several threads from mixing. It is not
// recursive, so code that holds it must not call logFilePath().
QMutex g_mutex;
QString g_path;
qint64 g_maxBytes = 0;
QtMessageHandler g_previous = nullptr;
bool g_installed = false;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    // Redaction happens here as well as at the call sites, so that no code path can
    // write a password to the log by mistake.
    QString text = Log::redact(msg);
    QMutexLocker lock(&g_mutex);
    // One huge message would otherwise go whole into a fresh file, past the cap.
    const qint64 longest = g_maxBytes > 0 ? std::max<qint64>(g_maxBytes / 16, 256) : 64 * 1024;
    // With the default limit of 2 MiB a message is cut after 131072 characters.
    if (text.size() > longest) {
        const qsizetype whole = text.size();
        text.truncate(longest);
        text += QStringLiteral(" ... [%1 characters in all]").arg(whole);
    }
    // All four values go into one arg() call: chained calls would replace a %1 that the message
    // itself contains.
    const QString line = QStringLiteral("%1 %2 %3: %4\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                  QLatin1String(levelName(type)),
                                  QLatin1String(ctx.category ? ctx.category : "default"),
                                  text);
    const QByteArray bytes = line.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    fflush(stderr);
    if (!g_path.isEmpty()) {
        QFile f(g_path);
        // Checked before writing: at 2097000 bytes a 200-byte line would pass 2097152, so the file
        // is moved first. The old .1 goes beforehand because QFile::rename() does not overwrite.
        if (f.size() + bytes.size() > g_maxBytes) {
            QFile::remove(g_path + QStringLiteral(".1"));
            QFile::rename(g_path, g_path + QStringLiteral(".1"));
        }
        if (f.open(QIODevice::Append | QIODevice::WriteOnly))
            f.write(bytes);
    }
    if (type == QtFatalMsg)
        abort();
}
} // namespace

namespace Log {
void install(const QString &dataDir, qint64 maxBytes)
{
    QDir().mkpath(dataDir);
    {
        QMutexLocker lock(&g_mutex);
        g_path = QDir(dataDir).filePath(QStringLiteral("terminal.log"));
        g_maxBytes = maxBytes;
    }
    // A second call only changes the path and limit; installing again would make handler() its own
    // g_previous.
    if (!g_installed) {
        g_previous = qInstallMessageHandler(handler);
        g_installed = true;
        // Messages printed while static objects are torn down go to Qt's own handler.
        qAddPostRoutine(uninstall);
    }
}

void uninstall()
{
    if (g_installed) {
        qInstallMessageHandler(g_previous);
        g_installed = false;
    }
    QMutexLocker lock(&g_mutex);
    g_path.clear();
}

QString logFilePath()
{
    QMutexLocker lock(&g_mutex);
    return g_path;
}

QString shortened(const QByteArray &body)
{
    if (body.size() <= kLoggedBodyBytes)
        return QString::fromUtf8(body);
    // The cut counts bytes, so a character split at its end decodes to a replacement character.
    return QString::fromUtf8(body.left(kLoggedBodyBytes))
           + QStringLiteral(" ... [%1 bytes in all]").arg(body.size());
}

QString redact(const QString &text)
{
    // The leading ? or & keeps names such as compass= out, and a value ends at &, #, white space
    // or a quote: ?pass=ab&x=1 becomes ?pass=***&x=1.
    static const QRegularExpression secret(
        QStringLiteral("([?&](?:pass|oldpass|newpass|password)=)[^&#\\s\"]*"));
    QString out = text;
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}
} // namespace Log
