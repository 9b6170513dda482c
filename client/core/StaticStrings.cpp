/*
 * Works out the deployment settings once at startup and leaves them in static members for the rest
 * of the program. For each setting a command-line option wins over the config file, and a built-in
 * default fills in for the data folder and the two times. The base URL has no default, so load()
 * fails without one. The checks come last, when the members are already set, so a caller must not
 * go on after false.
 */
#include "core/StaticStrings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

QString StaticStrings::baseURL;
QString StaticStrings::updatePage;
QString StaticStrings::caFile;
QString StaticStrings::dataDir;
int StaticStrings::timeoutMs = 15000;
int StaticStrings::settleSeconds = 30;

namespace Deployment {

QString defaultConfigFile()
{
    // Qt builds this folder from the organization and application names, so both must be set
    // before the first call, as Terminal::run does.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("terminal.conf"));
}

QString defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool validBaseUrl(const QString &url, QString *error)
{
    const QUrl u(url, QUrl::StrictMode);
    if (url.isEmpty()) {
        *error = QStringLiteral("No game server is configured: set base_url in %1 or pass --base-url.")
                     .arg(defaultConfigFile());
        return false;
    }
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty()) {
        *error = QStringLiteral("The game server address \"%1\" is not an HTTPS URL.").arg(url);
        return false;
    }
    if (!url.endsWith(QLatin1String("/cp/api/")) || u.hasQuery() || u.hasFragment()) {
        *error = QStringLiteral("The game server address \"%1\" must end in \"/cp/api/\".").arg(url);
        return false;
    }
    return true;
}

bool load(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Retail betting terminal"));
    parser.addHelpOption();
    const QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("Configuration file."), QStringLiteral("file"));
    const QCommandLineOption baseOpt(QStringLiteral("base-url"), QStringLiteral("Game server API base URL (https://.../cp/api/)."), QStringLiteral("url"));
    const QCommandLineOption updateOpt(QStringLiteral("update-page"), QStringLiteral("Page opened when an update is offered."), QStringLiteral("url"));
    const QCommandLineOption caOpt(QStringLiteral("ca-file"), QStringLiteral("Extra CA certificate (PEM) to trust."), QStringLiteral("file"));
    const QCommandLineOption dataOpt(QStringLiteral("data-dir"), QStringLiteral("Folder for settings, log and documents."), QStringLiteral("dir"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Request time-out in seconds."), QStringLiteral("seconds"));
    const QCommandLineOption settleOpt(QStringLiteral("settle-seconds"),
                                       QStringLiteral("How long after a sale whose answer was lost the server is asked before it counts as not sold."),
                                       QStringLiteral("seconds"));
    parser.addOptions({configOpt, baseOpt, updateOpt, caOpt, dataOpt, timeoutOpt, settleOpt});
    // Unknown options (for example Qt's own -platform) are left to Qt.
    parser.parse(arguments);

    // Settled before the other settings, because the file it names supplies each one not given as
    // an option.
    const QString configFile = parser.isSet(configOpt) ? parser.value(configOpt) : defaultConfigFile();
    QSettings conf(configFile, QSettings::IniFormat);
    const QString confDir = QFileInfo(configFile).absolutePath();
    auto fromConf = [&](const char *key) { return conf.value(QLatin1String(key)).toString(); };

    StaticStrings::baseURL = parser.isSet(baseOpt) ? parser.value(baseOpt) : fromConf("base_url");
    StaticStrings::updatePage = parser.isSet(updateOpt) ? parser.value(updateOpt) : fromConf("update_page");
    QString ca = parser.isSet(caOpt) ? parser.value(caOpt) : fromConf("ca_file");
    // A relative path from the file counts from the file's folder: ca_file=extra.pem in
    // /etc/t/terminal.conf becomes /etc/t/extra.pem. One given as an option stays relative to the
    // working directory.
    if (!ca.isEmpty() && QFileInfo(ca).isRelative() && !parser.isSet(caOpt))
        ca = QDir(confDir).filePath(ca);
    StaticStrings::caFile = ca;
    StaticStrings::dataDir = parser.isSet(dataOpt) ? parser.value(dataOpt) : fromConf("data_dir");
    if (StaticStrings::dataDir.isEmpty())
        StaticStrings::dataDir = defaultDataDir();
    const QString timeout = parser.isSet(timeoutOpt) ? parser.value(timeoutOpt) : fromConf("timeout_seconds");
    bool ok = false;
    const int seconds = timeout.toInt(&ok);
    // "20" gives 20000 ms; an empty, non-numeric, zero or negative value keeps the default. A bad
    // option does not fall back to the file's value.
    if (ok && seconds > 0)
        StaticStrings::timeoutMs = seconds * 1000;
    const QString settle = parser.isSet(settleOpt) ? parser.value(settleOpt) : fromConf("settle_seconds");
    const int settleSeconds = settle.toInt(&ok);
    // Zero is accepted here, unlike for the time-out, and 3600 is the most; 3601 leaves the
    // default of 30 in place.
    if (ok && settleSeconds >= 0 && settleSeconds <= 3600)
        StaticStrings::settleSeconds = settleSeconds;

    if (!validBaseUrl(StaticStrings::baseURL, error))
        return false;
    // Having no CA file is fine, but a named one that is missing stops the start here with a
    // message for the operator.
    if (!StaticStrings::caFile.isEmpty() && !QFileInfo::exists(StaticStrings::caFile)) {
        *error = QStringLiteral("The CA file \"%1\" does not exist.").arg(StaticStrings::caFile);
        return false;
    }
    return true;
}
} // namespace Deployment
