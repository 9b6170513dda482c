#pragma once
// The terminal's one print queue. Tickets, duplicates and reports share one document file
// (Ticket.pdf in the data folder), so a job is written and handed to the print action as
// one step, and the next job's document is written only once the previous job's print
// action has ended: no writer can replace a document that is still printing.
//
// The queue belongs to the application, not to a screen. A job queued when its screen
// closes still prints; its outcome is always logged, and reaches the screen only while the
// screen is open.
#include "print/PrintJob.h"
#include "print/PrintOutput.h"

#include <QObject>
#include <QPointer>
#include <QQueue>

class PrintQueue : public QObject
{
    Q_OBJECT
public:
    // Created with the first job and owned by the application object.
    static PrintQueue *instance();
    // Tests watch the documents through their own output; nullptr: back to the real one.
    static void setOutput(PrintOutput *output);
    static PrintOutput *output();

    struct Watch
    {
        // Who hears of the job: the callbacks run only while it lives and, for a
        // controller, while its scene is open.
        QObject *context = nullptr;
        // Right after the write step (inside submit when nothing was printing).
        std::function<void(const PrintResult &)> written;
        // Once the print action has ended or the document could not be written; always
        // later, from the event loop.
        std::function<void(const PrintResult &)> done;
    };

    // Whether documents can be printed here at all.
    bool available() const;
    void submit(PrintJob job, Watch watch);
    void submit(PrintJob job); // nobody to tell: the outcome is only logged
    // Jobs waiting or printing (0 when idle).
    int pending() const { return int(m_waiting.size()) + (m_busy ? 1 : 0); }

signals:
    // The job's document was written and handed to the print action.
    void jobStarted(const QString &what);
    void jobEnded(const QString &what, bool printed, const QString &error);

private:
    explicit PrintQueue(QObject *parent);
    ~PrintQueue() override;

    struct Entry
    {
        PrintJob job;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const PrintResult &)> written;
        std::function<void(const PrintResult &)> done;
        bool heard() const; // whether the context may still hear of the job
    };
    void startNext();
    void finish(const Entry &e, const PrintResult &r, bool fromEventLoop);
    // The terminal is closing: logs what never reached the printer (once).
    void sayWhatIsLeft();

    QQueue<Entry> m_waiting;
    bool m_busy = false;
    QString m_current; // what() of the job printing, for the log at shut-down
    bool m_told = false;
};
