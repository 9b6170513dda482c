#pragma once
// Where a board's ticket documents go: written with TicketDocument and handed to print
// dispatch. One seam, so that a test can watch the documents a board asks for without
// reading PDF files; the terminal and the integration tests use the real one.
#include "print/TicketDocument.h"

#include <QObject>
#include <QString>
#include <functional>

class TicketOutput
{
public:
    virtual ~TicketOutput();
    // Whether a shell print action exists here (tickets are written only then).
    virtual bool available() const;
    virtual bool write(const QString &path, const TicketInputs &in, const TicketGameValues &game, QString *error);
    // Asynchronous; done runs only while context lives.
    virtual void print(const QString &path, QObject *context, std::function<void(bool ok, const QString &error)> done);

    static TicketOutput *instance();
    static void setInstance(TicketOutput *output); // nullptr: back to the real one
};
