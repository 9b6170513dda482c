/*
 * Picks the writer that fits a job's document and leaves the printing to PrintDispatch.
 */
#include "print/PrintOutput.h"
#include "print/PrintDispatch.h"

PrintOutput::~PrintOutput() = default;

bool PrintOutput::available() const { return PrintDispatch::available(); }

bool PrintOutput::write(const PrintJob &job, QString *error)
{
    if (const TicketPrint *t = job.ticket())
        return TicketDocument::write(job.path, t->inputs, t->values, error);
    // The variant has just two alternatives, so a document that is not a ticket is a report.
    return ReportDocument::write(job.path, *job.report(), error);
}

void PrintOutput::print(const QString &path, QObject *context, std::function<void(bool, const QString &)> done)
{
    PrintDispatch::PrintFiles(path, context, std::move(done));
}
