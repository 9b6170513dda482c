/*
 * Settles on one identifier for this device from three sources, tried in order. The system's
 * machine id comes first, then a well-formed id kept on disk, then a fresh random one saved for
 * the next start. get() keeps the answer in g_cached, so the sources are consulted again only
 * after reset().
 */
#include "login/DeviceId.h"
#include "core/Log.h"
#include "core/StoredSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

namespace {
QString g_cached;

const QString kFileName = QStringLiteral("device-id");

// A kept id is only trusted when it looks like one we wrote: a damaged file gets a new id
// rather than sending its contents to the server.
bool plausible(const QString &id)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    return shape.match(id).hasMatch();
}
} // namespace

namespace DeviceId {

QString resolve(const QByteArray &machineId, const QString &dataDir)
{
    // An id of nothing but whitespace trims to empty and falls through to the kept file; the shape
    // test below applies only to that file.
    const QString fromSystem = QString::fromLatin1(machineId).trimmed();
    if (!fromSystem.isEmpty())
        return fromSystem;

    const QString path = QDir(dataDir).filePath(kFileName);
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QString kept = QString::fromLatin1(in.read(256)).trimmed();
        if (plausible(kept))
            return kept;
        qCWarning(lcLogin) << "the kept device id in" << path << "is unreadable; making a new one";
    }

    // Id128 gives 32 lowercase hex digits without braces or dashes, the shape plausible() demands;
    // any other format would be replaced at every start.
    const QString made = QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dataDir);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(made.toLatin1() + '\n');
        if (!out.commit())
            qCWarning(lcLogin) << "the device id could not be kept in" << path << ":" << out.errorString();
    } else {
        qCWarning(lcLogin) << "the device id could not be kept in" << path << ":" << out.errorString();
    }
    // Returned even when saving failed, so the id then lasts only as long as the cache.
    return made;
}

QString get()
{
    if (g_cached.isEmpty())
        g_cached = resolve(QSysInfo::machineUniqueId(), StoredSettings::dataDir());
    return g_cached;
}

void reset() { g_cached.clear(); }
} // namespace DeviceId
