#pragma once
// A sample document for trying the printer path from a screen: writes a one-page A4 PDF
// with a ticket id and one bet line, then opens it with the file type's default
// application. Bound by a layout only.
#include <QObject>
#include <QString>

class PrintingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path MEMBER path NOTIFY pathChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    explicit PrintingManager(QObject *parent = nullptr);

    // The document file; set when the screen opens to <data folder>/Ticket.pdf.
    QString path;

    // Deletes any file at path, writes the sample document, then opens it (PrintFiles).
    // False with lastError when the file could not be written or the open action not
    // started, or while the print queue has documents (they share the file).
    Q_INVOKABLE bool GenerateFile();
    // Logs path; "file not found" when there is no file; else "file found" and the open
    // action on it, without waiting for the application it starts.
    Q_INVOKABLE bool PrintFiles();

    QString lastError() const { return m_lastError; }

signals:
    void pathChanged();
    void lastErrorChanged();

private:
    bool failed(const QString &why);
    QString m_lastError;
};
