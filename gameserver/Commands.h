#pragma once
// The two faces of the gameserver binary: "serve" runs the HTTPS API, "admin" changes
// agents in the database (also while a server runs on it).
#include <QStringList>

namespace Commands {
// arguments start after the command word.
int serve(const QStringList &arguments);
int admin(const QStringList &arguments);
QString usage();
// The options serve takes (without "--"), which its configuration file may hold too.
QStringList serveOptions();
}
