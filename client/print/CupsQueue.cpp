#include "print/CupsQueue.h"

#ifdef TERMINAL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {
// "media-empty-error" -> "media empty"; "offline-report" -> "offline".
QString plainReason(QString keyword)
{
    for (const char *suffix : {"-error", "-warning", "-report"}) {
        if (keyword.endsWith(QLatin1String(suffix))) {
            keyword.chop(int(qstrlen(suffix)));
            break;
        }
    }
    return keyword.replace(QLatin1Char('-'), QLatin1Char(' '));
}

bool stopsPrinting(const QString &keyword)
{
    return keyword.endsWith(QLatin1String("-error")) || keyword == QLatin1String("offline-report");
}
} // namespace

PrinterReading CupsQueue::interpret(const Destination &d)
{
    if (!d.serviceReached)
        return PrinterReading::notReady(QStringLiteral("no print service"));
    if (!d.found)
        return PrinterReading::notReady(QStringLiteral("not found"));
    if (!d.accepting)
        return PrinterReading::notReady(QStringLiteral("not accepting jobs"));
    if (d.reasons.contains(QLatin1String("paused")))
        return PrinterReading::notReady(QStringLiteral("paused"));
    for (const QString &r : d.reasons) {
        if (stopsPrinting(r))
            return PrinterReading::notReady(plainReason(r));
    }
    if (d.state == 5) {
        for (const QString &r : d.reasons) {
            if (r != QLatin1String("none") && !r.endsWith(QLatin1String("-warning")) && !r.endsWith(QLatin1String("-report")))
                return PrinterReading::notReady(plainReason(r));
        }
        return PrinterReading::notReady(QStringLiteral("stopped"));
    }
    return PrinterReading::readyNow();
}

#ifdef TERMINAL_HAVE_CUPS
namespace {
// A scheduler that does not take the connection, or does not answer, is given up on after
// this: the check never holds a worker for long.
constexpr int kConnectMs = 3000;
constexpr double kAnswerSeconds = 3.0;
} // namespace

CupsQueue::Destination CupsQueue::readDefault()
{
    Destination d;
    // libcups keeps the server per thread: this thread reads CUPS_SERVER and the client
    // configuration afresh, so a scheduler moved since the last check is found.
    cupsSetServer(nullptr);
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!http)
        return d;
    httpSetTimeout(http, kAnswerSeconds, nullptr, nullptr);
    // The default destination as lp finds it: LPDEST, PRINTER, lpoptions, then the server's.
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    const ipp_status_t status = cupsLastError();
    d.serviceReached = dest || (status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL);
    if (dest) {
        d.found = true;
        d.name = QString::fromUtf8(dest->name);
        if (const char *v = cupsGetOption("printer-state", dest->num_options, dest->options))
            d.state = atoi(v);
        if (const char *v = cupsGetOption("printer-state-reasons", dest->num_options, dest->options))
            d.reasons = QString::fromUtf8(v).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (const char *v = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options))
            d.accepting = qstrcmp(v, "false") != 0;
        cupsFreeDests(1, dest);
    }
    httpClose(http);
    return d;
}
#endif
