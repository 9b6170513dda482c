#pragma once
// Whether the print destination the terminal prints to accepts jobs: CUPS' default
// destination on Linux, the spooler's default printer on Windows. A probe is asked on a
// worker thread (it talks to the print service and may take a moment); the system's is
// replaced by a test's own through setInstance.
#include <QString>
#include <memory>

struct PrinterReading
{
    bool ready = false;
    QString reason; // why not ("paused", "not found", ...); empty when ready

    static PrinterReading readyNow() { return {true, QString()}; }
    static PrinterReading notReady(const QString &why) { return {false, why}; }
    bool operator==(const PrinterReading &o) const { return ready == o.ready && reason == o.reason; }
};

class PrinterProbe
{
public:
    virtual ~PrinterProbe();
    // Runs on a worker thread; must not touch anything of the user-interface thread.
    virtual PrinterReading read() = 0;

    // The probe in use: a test's, or the system's (none where this system has no print
    // service we can ask).
    static std::shared_ptr<PrinterProbe> instance();
    // A test's own probe; nullptr restores the system's.
    static void setInstance(std::shared_ptr<PrinterProbe> probe);
};
