/*
 * Turns the spooler's view of the default printer into a ready or not-ready reading. The Windows
 * part fills a Printer record through the spooler calls, and interpret() judges that record
 * without calling the system, so its rules need no real printer.
 */
#include "print/Spooler.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <winspool.h>
#include <vector>
#endif

Spooler::Api::~Api() = default;

PrinterReading Spooler::interpret(const Printer &p)
{
    // A default printer that is named but could not be opened or queried reads the same as having
    // none.
    if (!p.hasDefault || !p.opened)
        return PrinterReading::notReady(QStringLiteral("not found"));
    if (p.status & Paused)
        return PrinterReading::notReady(QStringLiteral("paused"));
    if ((p.status & Offline) || (p.attributes & kAttributeWorkOffline))
        return PrinterReading::notReady(QStringLiteral("offline"));
    // Several bits can be set at once and the first match wins, so the order ranks the reasons:
    // PaperOut together with Error gives "out of paper", and the general "error" appears only when
    // no listed bit says more. Status bits not tested in this function leave the printer ready.
    static const struct { quint32 bit; const char *reason; } kStates[] = {
        {PendingDeletion, "being deleted"},
        {PaperJam, "paper jam"},
        {PaperOut, "out of paper"},
        {PaperProblem, "paper problem"},
        {NoToner, "out of toner"},
        {DoorOpen, "door open"},
        {OutputBinFull, "output bin full"},
        {UserIntervention, "needs attention"},
        {OutOfMemory, "out of memory"},
        {PagePunt, "cannot print the page"},
        {NotAvailable, "not available"},
        {ServerOffline, "print server offline"},
        {ServerUnknown, "print server unknown"},
        {Error, "error"},
    };
    for (const auto &s : kStates) {
        if (p.status & s.bit)
            return PrinterReading::notReady(QLatin1String(s.reason));
    }
    return PrinterReading::readyNow();
}

#ifdef Q_OS_WIN
// interpret() also compiles without the Windows headers, so it uses its own constants; the build
// stops here if one differs from the system's value.
static_assert(Spooler::Paused == PRINTER_STATUS_PAUSED && Spooler::Error == PRINTER_STATUS_ERROR
              && Spooler::PendingDeletion == PRINTER_STATUS_PENDING_DELETION && Spooler::PaperJam == PRINTER_STATUS_PAPER_JAM
              && Spooler::PaperOut == PRINTER_STATUS_PAPER_OUT && Spooler::PaperProblem == PRINTER_STATUS_PAPER_PROBLEM
              && Spooler::Offline == PRINTER_STATUS_OFFLINE && Spooler::OutputBinFull == PRINTER_STATUS_OUTPUT_BIN_FULL
              && Spooler::NotAvailable == PRINTER_STATUS_NOT_AVAILABLE && Spooler::NoToner == PRINTER_STATUS_NO_TONER
              && Spooler::PagePunt == PRINTER_STATUS_PAGE_PUNT && Spooler::UserIntervention == PRINTER_STATUS_USER_INTERVENTION
              && Spooler::OutOfMemory == PRINTER_STATUS_OUT_OF_MEMORY && Spooler::DoorOpen == PRINTER_STATUS_DOOR_OPEN
              && Spooler::ServerUnknown == PRINTER_STATUS_SERVER_UNKNOWN && Spooler::ServerOffline == PRINTER_STATUS_SERVER_OFFLINE
              && Spooler::kAttributeWorkOffline == PRINTER_ATTRIBUTE_WORK_OFFLINE,
              "the spooler's status bits");

namespace {
class WindowsApi : public Spooler::Api
{
public:
    // Each early return hands back what is known so far: hasDefault stays false without a name,
    // and opened turns true only once the status has been read.
    Spooler::Printer defaultPrinter() override
    {
        Spooler::Printer p;
        DWORD chars = 0;
        GetDefaultPrinterW(nullptr, &chars); // the length, with its terminating null
        if (chars == 0)
            return p;
        std::vector<wchar_t> name(chars);
        // The name is fetched in a second call, which can fail if the default printer has changed
        // to a longer name since the length was asked.
        if (!GetDefaultPrinterW(name.data(), &chars))
            return p;
        p.hasDefault = true;
        p.name = QString::fromWCharArray(name.data());
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ACCESS_USE};
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, &access))
            return p;
        DWORD needed = 0;
        // This call is expected to fail: with no buffer it only reports the size needed, which
        // covers the structure and the strings stored behind it.
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        if (needed > 0) {
            std::vector<BYTE> info(needed);
            if (GetPrinterW(printer, 2, info.data(), needed, &needed)) {
                const auto *i2 = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
                p.opened = true;
                // Plain numbers are copied out, so nothing in p points into the buffer once it is
                // freed.
                p.status = i2->Status;
                p.attributes = i2->Attributes;
            }
        }
        // Reached whether or not the query worked; the returns above happen before a handle
        // exists.
        ClosePrinter(printer);
        return p;
    }
};
} // namespace

std::shared_ptr<Spooler::Api> Spooler::systemApi() { return std::make_shared<WindowsApi>(); }
#endif
