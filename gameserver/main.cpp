/*
 * Hands the arguments after the first to serve or admin, whichever the first one names; otherwise
 * prints the usage to stderr and returns 2.
 */
#include "Commands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("serve"))
        return Commands::serve(args);
    if (command == QLatin1String("admin"))
        return Commands::admin(args);
    fprintf(stderr, "%s", qPrintable(Commands::usage()));
    return 2;
}
