#pragma once
// CUPS' default destination, the one `lp` prints to without -d: read through libcups
// (cupsGetNamedDest and the printer-state, printer-state-reasons and
// printer-is-accepting-jobs attributes) and told as a PrinterReading.
#include "print/PrinterProbe.h"

#include <QStringList>

namespace CupsQueue {
// What the print service said of its default destination.
struct Destination
{
    bool serviceReached = false; // the scheduler answered
    bool found = false;          // it has a default destination
    QString name;
    int state = 3;               // printer-state: 3 idle, 4 processing, 5 stopped
    QStringList reasons;         // printer-state-reasons ("none", "paused", "media-empty-error", ...)
    bool accepting = true;       // printer-is-accepting-jobs
};

// Ready is a destination that is found, accepts jobs, is not stopped and reports no
// error reason ("...-error", or "offline-report"); warnings and reports do not count. The
// reason is the first that applies: "no print service", "not found", "not accepting jobs",
// "paused", then the IPP reason without its severity suffix, its dashes as blanks
// ("media empty", "offline"), or "stopped".
PrinterReading interpret(const Destination &d);

#ifdef TERMINAL_HAVE_CUPS
// Asks the scheduler named by CUPS_SERVER or the client configuration, on a connection of
// its own, bounded in time. Blocks: call it on a worker thread.
Destination readDefault();

class Probe : public PrinterProbe
{
public:
    PrinterReading read() override { return interpret(readDefault()); }
};
#endif
} // namespace CupsQueue
