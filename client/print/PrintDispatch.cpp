#include "print/PrintDispatch.h"

#include <QTimer>

// Placeholder until print dispatch lands.
bool PrintDispatch::available() { return false; }

void PrintDispatch::PrintFiles(const QString &, QObject *context, std::function<void(bool, const QString &)> done)
{
    QTimer::singleShot(0, context, [done] { if (done) done(false, QStringLiteral("printing is not built yet")); });
}
