/*
 * Passes a board's document writes and print requests on to TicketDocument and PrintDispatch
 * through one replaceable instance, which is held as a plain pointer and not owned.
 */
#include "board/TicketOutput.h"
#include "print/PrintDispatch.h"

namespace {
TicketOutput *g_output = nullptr;
}

TicketOutput::~TicketOutput()
{
    // An output destroyed while installed uninstalls itself, so instance() returns the real one,
    // not a dangling pointer.
    if (g_output == this)
        g_output = nullptr;
}

bool TicketOutput::available() const { return PrintDispatch::available(); }

bool TicketOutput::write(const QString &path, const TicketInputs &in, const TicketGameValues &game, QString *error)
{
    return TicketDocument::write(path, in, game, error);
}

void TicketOutput::print(const QString &path, QObject *context, std::function<void(bool, const QString &)> done)
{
    PrintDispatch::PrintFiles(path, context, std::move(done));
}

TicketOutput *TicketOutput::instance()
{
    static TicketOutput real;
    return g_output ? g_output : &real;
}

void TicketOutput::setInstance(TicketOutput *output) { g_output = output; }
