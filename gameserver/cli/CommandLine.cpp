/*
 * Gathers options from two sources into hashes keyed by the name without its dashes. parse() takes
 * them from the arguments and readFile() from a file, both stopping at the first error with its
 * text in *error. addDefaults() then merges the two, so it has to run after both.
 */
#include "CommandLine.h"

#include <QFile>
#include <cstdio>

bool CommandLine::parse(const QStringList &args, const QStringList &known, Options *out, QString *error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            out->words.append(a);
            continue;
        }
        const QString name = a.mid(2);
        if (!known.contains(name)) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("option %1 needs a value").arg(a);
            return false;
        }
        if (out->values.contains(name)) {
            *error = QStringLiteral("option %1 given twice").arg(a);
            return false;
        }
        // The next argument is the value whatever it looks like, so "--a --b" gives a the value
        // "--b"; the increment keeps it from being read again as an option.
        out->values.insert(name, args[++i]);
    }
    return true;
}

bool CommandLine::readFile(const QString &path, const QStringList &known, QHash<QString, QString> *out,
                           QString *error, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    QFile f(path);
    // A configuration is a few dozen lines; anything far larger is not one.
    constexpr qint64 kMaxBytes = 256 * 1024;
    // A file still open here was refused for its size, which does not count as unreadable.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes) {
        *error = f.isOpen() ? QStringLiteral("%1 is larger than a configuration file can be").arg(path)
                            : QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        if (unreadable)
            *unreadable = !f.isOpen();
        return false;
    }
    // The read is bounded as well, in case the file grew after its size was taken.
    const QList<QByteArray> lines = f.read(kMaxBytes).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of a file with CRLF line ends.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1 line %2").arg(path).arg(i + 1);
        // The first "=" divides, so a value may itself contain one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            *error = QStringLiteral("%1: expected name = value").arg(where);
            return false;
        }
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!known.contains(name)) {
            *error = QStringLiteral("%1: unknown option %2").arg(where, name);
            return false;
        }
        if (value.isEmpty()) {
            *error = QStringLiteral("%1: %2 needs a value").arg(where, name);
            return false;
        }
        if (out->contains(name)) {
            *error = QStringLiteral("%1: %2 given twice").arg(where, name);
            return false;
        }
        out->insert(name, value);
    }
    return true;
}

void CommandLine::addDefaults(Options *options, const QHash<QString, QString> &fromFile)
{
    // An option present on the command line keeps its value, even an empty one.
    for (auto it = fromFile.cbegin(); it != fromFile.cend(); ++it)
        if (!options->values.contains(it.key()))
            options->values.insert(it.key(), it.value());
}

void CommandLine::fail(const QString &message)
{
    fprintf(stderr, "gameserver: %s\n", qPrintable(message));
}
