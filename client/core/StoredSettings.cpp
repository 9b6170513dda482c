/*
 * Reads and writes settings through one shared store, opened on first use at the path the data
 * folder gives at that moment. Setters write the file at once unless a batch is open; a counter
 * tracks open batches.
 */
#include "core/StoredSettings.h"

#include "core/StaticStrings.h"

#include <QDir>
#include <QSettings>
#include <memory>

namespace {
int g_batches = 0;
std::unique_ptr<QSettings> g_settings;

QSettings &store()
{
    if (!g_settings) {
        QDir().mkpath(StaticStrings::dataDir);
        g_settings = std::make_unique<QSettings>(StoredSettings::filePath(), QSettings::IniFormat);
    }
    return *g_settings;
}
} // namespace

void StoredSettings::setDataDir(const QString &dir)
{
    // Pending values go to the old file before the store is dropped; the next access opens the
    // file in the new folder, and no values are carried over.
    if (g_settings)
        g_settings->sync();
    g_settings.reset();
    StaticStrings::dataDir = dir;
}

QString StoredSettings::dataDir() { return StaticStrings::dataDir; }
QString StoredSettings::filePath() { return QDir(StaticStrings::dataDir).filePath(QStringLiteral("settings.ini")); }

QString StoredSettings::getString(const QString &key)
{
    const QVariant v = store().value(key);
    return v.isValid() ? v.toString() : QString();
}

int StoredSettings::getInt(const QString &key)
{
    bool ok = false;
    const int v = store().value(key).toInt(&ok);
    // Text that is no integer reads as 0, like a missing key.
    return ok ? v : 0;
}

void StoredSettings::setString(const QString &key, const QString &value)
{
    store().setValue(key, value);
    if (g_batches == 0)
        store().sync();
}

void StoredSettings::setInt(const QString &key, int value)
{
    store().setValue(key, value);
    if (g_batches == 0)
        store().sync();
}

StoredSettings::Batch::Batch() { ++g_batches; }

StoredSettings::Batch::~Batch()
{
    // Batches nest: with two open, the inner end takes the count from 2 to 1 and writes nothing.
    if (--g_batches == 0)
        store().sync();
}

bool StoredSettings::hasKey(const QString &key) { return store().contains(key); }
void StoredSettings::sync() { store().sync(); }
