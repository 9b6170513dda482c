#pragma once
// A print output for board tests: records the ticket documents a board asks for (their
// inputs, paths and title lines) and counts prints; writes and prints succeed unless told
// otherwise, and a print runs until the test ends it with finishPrints().
#include "print/PrintOutput.h"
#include "print/PrintQueue.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class RecordingOutput : public PrintOutput
{
public:
    RecordingOutput() { PrintQueue::setOutput(this); }
    ~RecordingOutput() override
    {
        finishPrints(); // a print left running would hold the terminal's queue for the next test
        PrintQueue::setOutput(nullptr);
    }
    bool available() const override { return printAvailable; }
    bool write(const PrintJob &job, QString *error) override
    {
        if (!job.ticket()) {
            *error = QStringLiteral("not a ticket");
            return false;
        }
        written.append(job.ticket()->inputs);
        paths.append(job.path);
        titles.append(job.ticket()->values.titleLine);
        if (!writeOk)
            *error = QStringLiteral("file held by a print job");
        return writeOk;
    }
    void print(const QString &, QObject *context, std::function<void(bool, const QString &)> done) override
    {
        ++prints;
        const bool ok = printOk;
        running.append([done, ok, guard = QPointer<QObject>(context)] {
            if (guard)
                done(ok, ok ? QString() : QStringLiteral("lp: no default destination"));
        });
    }
    // Ends the prints running, oldest first, and those their ends start; returns how many.
    int finishPrints()
    {
        int n = 0;
        while (!running.isEmpty()) {
            running.takeFirst()();
            ++n;
        }
        return n;
    }
    bool printAvailable = true, writeOk = true, printOk = true;
    QList<TicketInputs> written;
    QStringList paths, titles;
    int prints = 0;
    QList<std::function<void()>> running;
};
