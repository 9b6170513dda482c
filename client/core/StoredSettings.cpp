#include "core/StoredSettings.h"

#include <QDir>
#include <QSettings>
#include <memory>

namespace {
QString g_dir;
int g_batches = 0;
std::unique_ptr<QSettings> g_settings;

QSettings &store()
{
    if (!g_settings) {
        QDir().mkpath(g_dir);
        g_settings = std::make_unique<QSettings>(QDir(g_dir).filePath(QStringLiteral("settings.ini")),
                                                 QSettings::IniFormat);
    }
    return *g_settings;
}
} // namespace

void StoredSettings::setDataDir(const QString &dir)
{
    if (g_settings)
        g_settings->sync();
    g_settings.reset();
    g_dir = dir;
}

QString StoredSettings::dataDir() { return g_dir; }
QString StoredSettings::filePath() { return QDir(g_dir).filePath(QStringLiteral("settings.ini")); }

QString StoredSettings::getString(const QString &key)
{
    const QVariant v = store().value(key);
    return v.isValid() ? v.toString() : QString();
}

int StoredSettings::getInt(const QString &key)
{
    bool ok = false;
    const int v = store().value(key).toInt(&ok);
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
    if (--g_batches == 0)
        store().sync();
}

bool StoredSettings::hasKey(const QString &key) { return store().contains(key); }
void StoredSettings::sync() { store().sync(); }
