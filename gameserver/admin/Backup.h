#pragma once
// Backups of a live database. SQLite: VACUUM INTO writes a consistent copy (one read
// snapshot: the servers go on writing meanwhile), which is checked (integrity, and the
// ledger as `admin check` checks it) before it takes its name, so a file of that name is
// always a whole, sound copy. PostgreSQL: pg_dump's own snapshot does the same; the steps
// are given, not run.
#include <QString>

class Store;

namespace Backup {

struct Copied
{
    qint64 agents = 0;
    qint64 tickets = 0;
    qint64 bytes = 0;
};

// Copies the open SQLite database to file, which must not exist yet. False with *error
// when it cannot be written or the copy is not sound (nothing is left under file then).
bool sqlite(Store &store, const QString &file, Copied *copied, QString *error);

// The commands that back up the PostgreSQL database at url into file and restore it; false
// for a URL that holds a password (it would be printed).
bool postgresSteps(const QString &url, const QString &file, QString *steps, QString *error);

} // namespace Backup
