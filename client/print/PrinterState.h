#pragma once
// Whether the print destination accepts jobs, as a board shows it while printing is on:
// "Printer: ready", or "Printer: " and the reason ("paused", "not found", ...). Checked
// when the screen opens, after each print the terminal's queue finishes and every 30 s
// while the screen is open. Each check asks the print service on a worker thread, so a
// slow or stuck service never holds the screen; one check runs at a time, and one asked
// meanwhile follows it. It belongs to its screen's controller, timer and all: once the
// scene ends it checks no more, and a reading still on its way is dropped.
#include "print/PrinterProbe.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Controller;

class PrinterState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of a board")
    // Printing is on and a check has told the state: the indicator shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    // "Printer: ready" or "Printer: <reason>".
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
public:
    static constexpr int kIntervalMs = 30000;

    explicit PrinterState(Controller *owner);

    // The screen has opened: the first check, then one every kIntervalMs while printing is on.
    void open();
    // Printing is on: the board's print check box, where this system has a print path.
    void setPrintingOn(bool on);
    bool printingOn() const { return m_on; }
    // A check now (after a print, or when printing is switched on).
    void check();

    bool shown() const { return m_on && m_known; }
    bool ready() const { return m_reading.ready; }
    QString reason() const { return m_reading.reason; }
    QString accessibleName() const;
    bool checking() const { return m_running; }
    // The 30-second timer, for tests that fire it sooner.
    QTimer *timer() { return &m_timer; }

signals:
    void changed();
    void checked(); // a check's reading has come in

private:
    bool live() const;
    void readingIn(const PrinterReading &reading);

    Controller *m_owner;
    QTimer m_timer;
    QFutureWatcher<PrinterReading> m_watcher;
    PrinterReading m_reading;
    bool m_known = false;
    bool m_on = false;
    bool m_open = false;
    bool m_running = false;
    bool m_again = false;
};
