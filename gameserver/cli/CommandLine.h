#pragma once
// What serve and admin share of reading their command line: "--name value" options and
// bare words, a configuration file of the same options, and the one way of saying what
// went wrong ("gameserver: ..." on stderr).
#include <QHash>
#include <QString>
#include <QStringList>

namespace CommandLine {

struct Options
{
    QHash<QString, QString> values;
    QStringList words;
};

// "--name value" pairs and bare words, in order. A known option without its value, an
// unknown one, or one given twice is an error.
bool parse(const QStringList &args, const QStringList &known, Options *out, QString *error);

// A configuration file: one "name = value" per line (the option's name without "--"),
// blank lines and lines starting with # ignored. Every name must be one of known; a name
// twice is an error. *unreadable tells a file that could not be read from one that is
// malformed.
bool readFile(const QString &path, const QStringList &known, QHash<QString, QString> *out, QString *error,
              bool *unreadable = nullptr);

// Adds the file's values under the options given on the command line: the command line wins.
void addDefaults(Options *options, const QHash<QString, QString> &fromFile);

void fail(const QString &message);

} // namespace CommandLine
