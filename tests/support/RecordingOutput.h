#pragma once
// A print output for board tests: records the ticket documents a board asks for (their
// inputs, paths and title lines) and counts prints; writes and prints succeed unless told
// otherwise, and a print can be held back until release().
#include "print/PrintOutput.h"
#include "print/PrintQueue.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <utility>

class RecordingOutput : public PrintOutput
{
public:
    RecordingOutput() { PrintQueue::setOutput(this); }
    ~RecordingOutput() override
    {
        release(); // a print left waiting would hold the terminal's queue for the next test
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
        if (holdPrints)
            held = [done, ok] { done(ok, ok ? QString() : QStringLiteral("lp: no default destination")); };
        else
            QTimer::singleShot(0, context, [done, ok] { done(ok, ok ? QString() : QStringLiteral("lp: no default destination")); });
    }
    bool printAvailable = true, writeOk = true, printOk = true, holdPrints = false;
    QList<TicketInputs> written;
    QStringList paths, titles;
    int prints = 0;
    // Ends the print held back by holdPrints.
    void release()
    {
        if (auto h = std::exchange(held, nullptr))
            h();
    }

private:
    std::function<void()> held;
};
