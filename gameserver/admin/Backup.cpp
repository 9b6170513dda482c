/*
 * Makes a checked copy of a live SQLite database, or writes out the shell commands that do the
 * same job for PostgreSQL. The SQLite path runs in a fixed order: refuse a taken name, write to a
 * partial file beside the target, open that file as a Store of its own and check it, then sync and
 * rename it. The database being served is only read. The PostgreSQL path touches no database: it
 * checks the URL and builds text from it. Both report failure by returning false with a message in
 * *error.
 */
#include "Backup.h"

#include "api/Accounts.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Durable before it is named: the data, the new name, then the folder that holds the name.
bool syncPath(const QString &path, bool folder)
{
    // O_DIRECTORY makes the open fail if the path is not a folder. Read access is enough here,
    // since nothing is written through this descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Removes the database file together with the side files SQLite may keep next to it. Files that
// are not there are passed over, so this can be called at any stage.
void removeCopy(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Opens the copy on its own and checks it as `admin check` would, and the file itself.
bool checkCopy(const QString &path, Backup::Copied *copied, QString *error)
{
    Store copy;
    if (!copy.open(path, error))
        return false;
    QList<Row> rows;
    if (!copy.run(QStringLiteral("PRAGMA integrity_check"), {}, &rows)) {
        *error = copy.lastError();
        return false;
    }
    // A sound database answers with the single row "ok"; otherwise the rows describe problems, and
    // the first one goes into the message.
    if (rows.size() != 1 || rows.first().value(0).toString() != QLatin1String("ok")) {
        *error = QStringLiteral("the copy fails SQLite's integrity check: %1")
                     .arg(rows.isEmpty() ? QStringLiteral("no answer") : rows.first().value(0).toString());
        return false;
    }
    Accounts accounts(copy);
    QStringList faults;
    // check() returns false both for a failed query and for faults found, and only the first sets
    // *error. An empty *error therefore means faults, which is why the caller must pass it in
    // empty.
    if (!accounts.check(&faults, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("the copy's ledger does not balance: %1").arg(faults.join(QLatin1String("; ")));
        return false;
    }
    bool ok = false;
    copied->agents = copy.value(QStringLiteral("SELECT COUNT(*) FROM agents"), {}, &ok).toLongLong();
    // The second count runs only if the first succeeded, so ok speaks for both afterwards.
    if (ok)
        copied->tickets = copy.value(QStringLiteral("SELECT COUNT(*) FROM tickets"), {}, &ok).toLongLong();
    if (!ok) {
        *error = copy.lastError();
        return false;
    }
    // Closed before the caller measures, syncs and renames the file, so that this connection no
    // longer holds it under its partial name.
    copy.close();
    return true;
}

// Makes text one literal word for a POSIX shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}
} // namespace

bool Backup::sqlite(Store &store, const QString &file, Copied *copied, QString *error)
{
    const QFileInfo target(file);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (target.exists() || target.isSymLink()) {
        *error = QStringLiteral("%1 exists already: a backup never replaces a file").arg(file);
        return false;
    }
    if (!target.absoluteDir().exists()) {
        *error = QStringLiteral("the folder %1 does not exist").arg(target.absolutePath());
        return false;
    }
    // Written under a name of its own, and named only once it is whole and checked.
    const QString partial = target.absoluteFilePath()
        + QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    // A run that ended early under the same process id may have left this file, and VACUUM INTO
    // refuses a target that already has content.
    removeCopy(partial);
    // The copy holds password hashes: readable by its owner only, from its first byte.
    const mode_t before = ::umask(077);
    // The umask belongs to the whole process, so it is narrowed for this one statement and put
    // back before the result is looked at, on success and failure alike.
    const bool written = store.run(QStringLiteral("VACUUM INTO ?"), {partial});
    ::umask(before);
    if (!written) {
        *error = QStringLiteral("cannot write the copy: %1").arg(store.lastError());
        removeCopy(partial);
        return false;
    }
    if (!checkCopy(partial, copied, error)) {
        removeCopy(partial);
        return false;
    }
    copied->bytes = QFileInfo(partial).size();
    // The order matters: syncing the data first keeps a crash from leaving the final name on a
    // half-written file. QFile::rename does not overwrite, so a file that took the name since the
    // first test is not replaced either.
    if (!syncPath(partial, false) || !QFile::rename(partial, target.absoluteFilePath())
        || !syncPath(target.absolutePath(), true)) {
        *error = QStringLiteral("cannot put the copy in place as %1").arg(file);
        removeCopy(partial);
        return false;
    }
    return true;
}

bool Backup::postgresSteps(const QString &url, const QString &file, QString *steps, QString *error)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // The path includes its leading slash: "/" has size 1 and names no database, while "/a" is the
    // shortest that does.
    if (!parsed.isValid() || parsed.path().size() < 2) {
        *error = QStringLiteral("the database URL must name one database: postgresql://user@host:5432/games");
        return false;
    }
    // A password can stand before the host (user:password@host) or in the query (?password=...),
    // so both places are tested.
    if (!parsed.password().isEmpty() || QUrlQuery(parsed).hasQueryItem(QStringLiteral("password"))) {
        *error = QStringLiteral("the database URL must not hold a password: give it in PGPASSWORD or a password file");
        return false;
    }
    QUrl restored(url);
    // Only the path changes, "/games" to "/games_restored"; user, host, port and query stay as
    // given.
    const QString database = restored.path().mid(1);
    restored.setPath(QLatin1Char('/') + database + QLatin1String("_restored"));
    const QString restoredUrl = restored.toString();
    const QString owner = QUrl(url).userName();
    QString out;
    out += QStringLiteral("A PostgreSQL database is backed up with PostgreSQL's own tools; gameserver writes no copy of it.\n");
    out += QStringLiteral("Back up (one consistent snapshot, while the servers go on serving):\n");
    // Both values go in through one arg() call, so a percent-encoded character in the URL, such as
    // %20, is not taken for a placeholder.
    out += QStringLiteral("  pg_dump --format=custom --file=%1 --dbname=%2\n").arg(shellQuoted(file), shellQuoted(url));
    out += QStringLiteral("Restore into a new, empty database and check it:\n");
    // The new database does not exist yet, so createdb connects through the existing one. Without
    // a user in the URL the --owner option is left out altogether.
    out += QStringLiteral("  createdb --maintenance-db=%1%2 %3\n")
               .arg(shellQuoted(url), owner.isEmpty() ? QString() : QStringLiteral(" --owner=") + shellQuoted(owner),
                    shellQuoted(database + QLatin1String("_restored")));
    // In a single transaction a failed restore leaves the new database empty, and the command can
    // be run again.
    out += QStringLiteral("  pg_restore --single-transaction --exit-on-error --no-owner --dbname=%1 %2\n")
               .arg(shellQuoted(restoredUrl), shellQuoted(file));
    out += QStringLiteral("  gameserver admin --db %1 check\n").arg(shellQuoted(restoredUrl));
    out += QStringLiteral("Then stop the servers, point their --db at the restored database and start them "
                          "(docs/operations.md).\n");
    *steps = out;
    return true;
}
