#pragma once
// Deployment settings: where the game server is, where the update page is, which extra
// CA certificate to trust and where the terminal keeps its data. They come from
// <config folder>/terminal.conf and from command-line options; the host is never in the code.
#include <QString>
#include <QStringList>

class StaticStrings
{
public:
    static QString baseURL;    // https://host[:port]/.../cp/api/
    static QString updatePage; // opened in the browser when the server has a newer version
    static QString caFile;     // optional PEM file trusted in addition to the system CAs
    static QString dataDir;    // settings, log, Ticket.pdf; moved with StoredSettings::setDataDir
    static int timeoutMs;      // a transfer that takes longer than this has failed
    // After a sale or cancellation whose answer was lost, the server's ticket list is asked
    // until this long after the request left; only a list read after it settles "not made".
    // It covers the time-out plus the longest a server takes to commit.
    static int settleSeconds;
};

namespace Deployment {
// Reads the config file, then the options (--base-url, --update-page, --ca-file,
// --data-dir, --timeout, --settle-seconds, --config), into StaticStrings. Returns false with a message for the
// operator when the base URL is missing, not HTTPS or not ending in "/cp/api/".
bool load(const QStringList &arguments, QString *error);
// Just the base URL rule, for tests and for load().
bool validBaseUrl(const QString &url, QString *error);
QString defaultConfigFile();
QString defaultDataDir();
}
