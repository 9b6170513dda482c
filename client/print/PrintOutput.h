#pragma once
// Where the print queue's jobs go: the document written with its writer, then handed to
// print dispatch. One seam, so that a unit test can watch the documents asked for without
// reading PDF files; the terminal and the integration tests use this real one.
#include "print/PrintJob.h"

#include <QObject>
#include <functional>

class PrintOutput
{
public:
    virtual ~PrintOutput();
    // Whether a shell print action exists here (tickets are written only then).
    virtual bool available() const;
    // Writes job.document at job.path; false with the reason when no complete document is left.
    virtual bool write(const PrintJob &job, QString *error);
    // Asynchronous, like PrintDispatch::PrintFiles: done runs later, only while context lives.
    virtual void print(const QString &path, QObject *context, std::function<void(bool ok, const QString &error)> done);
};
