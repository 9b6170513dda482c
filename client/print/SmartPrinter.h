#pragma once
// Prints a text under a header picture on the default printer, through the printer
// document service: one page, drawn by the page handler spPrint.
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

// What the page handler gets for each page. Page units are hundredths of an inch from the
// paper's top-left corner; multiply by unit to draw.
struct PrintPageEvent
{
    QPainter *graphics = nullptr;
    QRectF pageBounds;         // the whole page
    double unit = 1;           // device pixels per page unit
    bool hasMorePages = false; // set by the handler to ask for another page
    bool cancel = false;       // set by the handler to end the print without printing
    QString error;             // why it was cancelled
};

class SmartPrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    explicit SmartPrinter(QObject *parent = nullptr);

    QString texts;       // the text to print
    QString headerPath;  // the header picture's file
    QFont printFont;     // "Arial", 12 points, bold

    // Prints texts under the picture headerDir on the default printer and returns when the
    // page has been handed to it; false with lastError when the picture cannot be loaded
    // or there is no printer.
    Q_INVOKABLE bool PrintDocument(const QString &texts, const QString &headerDir);

    // The page handler: the picture at its own size centred at the top of the page, the
    // text at (25, 150) in the print font, black; asks for no further page.
    void spPrint(QObject *sender, PrintPageEvent &e);

    QString lastError() const { return m_lastError; }

signals:
    void lastErrorChanged();

private:
    bool failed(const QString &why);
    QString m_lastError;
};
