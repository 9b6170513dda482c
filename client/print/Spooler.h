#pragma once
// The Windows spooler's default printer, the one the shell's "print" action prints on,
// told as a PrinterReading. The spooler's own calls (GetDefaultPrinterW, OpenPrinterW,
// GetPrinterW at level 2, ClosePrinter) sit behind Api, so everything but those calls is
// built and tested on every system through a fake.
#include "print/PrinterProbe.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace Spooler {
// PRINTER_INFO_2's Status bits and the one Attributes bit we read, as winspool.h gives them.
enum Status : quint32 {
    Paused = 0x1,
    Error = 0x2,
    PendingDeletion = 0x4,
    PaperJam = 0x8,
    PaperOut = 0x10,
    PaperProblem = 0x40,
    Offline = 0x80,
    OutputBinFull = 0x800,
    NotAvailable = 0x1000,
    NoToner = 0x40000,
    PagePunt = 0x80000,
    UserIntervention = 0x100000,
    OutOfMemory = 0x200000,
    DoorOpen = 0x400000,
    ServerUnknown = 0x800000,
    ServerOffline = 0x2000000,
};
constexpr quint32 kAttributeWorkOffline = 0x400; // "Use Printer Offline"

// What the spooler said of its default printer.
struct Printer
{
    bool hasDefault = false; // a default printer is set
    bool opened = false;     // and the spooler opened it and gave its details
    QString name;
    quint32 status = 0;
    quint32 attributes = 0;
};

// Ready is a default printer that opened with none of the Status bits above and not set to
// work offline. The reason is the first that applies: "not found" (no default printer, or
// one the spooler cannot open), "paused", "offline", then the state the bits name ("paper
// jam", "out of paper", ...).
PrinterReading interpret(const Printer &p);

class Api
{
public:
    virtual ~Api();
    virtual Printer defaultPrinter() = 0; // blocks; runs on a worker thread
};

#ifdef Q_OS_WIN
std::shared_ptr<Api> systemApi();
#endif

class Probe : public PrinterProbe
{
public:
    explicit Probe(std::shared_ptr<Api> api) : m_api(std::move(api)) {}
    PrinterReading read() override { return interpret(m_api->defaultPrinter()); }
private:
    std::shared_ptr<Api> m_api;
};
} // namespace Spooler
