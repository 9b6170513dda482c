#pragma once
// One document for the print queue: what to write, where, and what to do just before.
#include "print/ReportDocument.h"
#include "print/TicketDocument.h"

#include <QString>
#include <functional>
#include <variant>

// A ticket document (a sale or its duplicate) with its game's title line and font size.
struct TicketPrint
{
    TicketInputs inputs;
    TicketGameValues values;
};

struct PrintJob
{
    // The document file the print action receives (Ticket.pdf in the data folder).
    QString path;
    std::variant<TicketPrint, ReportInputs> document;
    // Runs just before the document is written, also when the screen that asked for the
    // job has closed since (the sale stores the id of the ticket whose document it is).
    std::function<void()> beforeWrite;

    const TicketPrint *ticket() const { return std::get_if<TicketPrint>(&document); }
    const ReportInputs *report() const { return std::get_if<ReportInputs>(&document); }
    // For the log: "ticket T-1001", "duplicate of ticket T-1001", "report".
    QString what() const;
};

struct PrintResult
{
    bool written = false; // the document was written at path
    bool printed = false; // and its print action ended without an error
    QString error;        // why not
};
