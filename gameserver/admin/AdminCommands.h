#pragma once
// `gameserver admin`: the operator's commands on a database, also while servers run on it.
// One table holds them all: each row's name, its arguments and its line of help (which is
// what the usage and `admin help` print) and its action. Test databases only: the rows
// marked so exist only with GAMESERVER_TEST_COMMANDS=1.
//
// Exit status 0 on success; 2 for a wrong command line, 1 for a refused change or a
// database that cannot be used, each with a line "gameserver: ..." on stderr.
#include <QString>
#include <QStringList>

namespace AdminCommands {

// What the admin takes from the binary it is part of: the whole usage (what help and a wrong
// command line print) and the options serve's configuration file may hold (for --config).
struct Binary
{
    QString usage;
    QStringList serveOptions;
};

// arguments: everything after the word "admin".
int run(const QStringList &arguments, const Binary &binary);
// The admin lines of the usage.
QString usage();

} // namespace AdminCommands
