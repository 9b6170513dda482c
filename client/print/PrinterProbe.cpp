/*
 * Keeps the process-wide choice of printer probe: a probe set through setInstance wins, otherwise
 * a system probe built on first use.
 */
#include "print/PrinterProbe.h"

#include "print/CupsQueue.h"
#include "print/Spooler.h"

#include <QMutex>

namespace {
QMutex g_mutex;
std::shared_ptr<PrinterProbe> g_override;

std::shared_ptr<PrinterProbe> systemProbe()
{
#if defined(Q_OS_WIN)
    static const auto probe = std::make_shared<Spooler::Probe>(Spooler::systemApi());
    return probe;
#elif defined(TERMINAL_HAVE_CUPS)
    static const auto probe = std::make_shared<CupsQueue::Probe>();
    return probe;
#else
    return nullptr;
#endif
}
} // namespace

PrinterProbe::~PrinterProbe() = default;

std::shared_ptr<PrinterProbe> PrinterProbe::instance()
{
    QMutexLocker lock(&g_mutex);
    // Callers receive their own shared pointer, so a probe replaced meanwhile lives on until they
    // release it.
    return g_override ? g_override : systemProbe();
}

void PrinterProbe::setInstance(std::shared_ptr<PrinterProbe> probe)
{
    QMutexLocker lock(&g_mutex);
    g_override = std::move(probe);
}
