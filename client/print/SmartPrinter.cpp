#include "print/SmartPrinter.h"

#include "core/Log.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

SmartPrinter::SmartPrinter(QObject *parent) : QObject(parent) {}

bool SmartPrinter::failed(const QString &why)
{
    m_lastError = why;
    emit lastErrorChanged();
    qCWarning(lcPrint).noquote() << "printer document not printed:" << why;
    return false;
}

bool SmartPrinter::PrintDocument(const QString &texts_, const QString &headerDir)
{
    texts = texts_;
    headerPath = headerDir;
    printFont = QFont(QStringLiteral("Arial"));
    printFont.setStyleHint(QFont::SansSerif);
    printFont.setPointSize(12);
    printFont.setBold(true);

    // A picture that cannot be loaded ends the print before any job is started: a job once
    // begun cannot be taken back on every platform.
    {
        QImageReader probe(headerPath);
        if (!probe.canRead())
            return failed(QStringLiteral("cannot load the header picture %1: %2").arg(headerPath, probe.errorString()));
    }
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        return failed(QStringLiteral("no printer available"));
    QPrinter printer(target, QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("terminal"));
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("printer %1 cannot start a document").arg(target.printerName()));

    // The page handler works in hundredths of an inch from the paper's corner.
    const double unit = printer.resolution() / 100.0;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);

    for (;;) {
        PrintPageEvent e;
        e.graphics = &painter;
        e.unit = unit;
        e.pageBounds = QRectF(0, 0, paper.width() / unit, paper.height() / unit);
        spPrint(this, e);
        if (e.cancel) {
            printer.abort();
            painter.end();
            return failed(e.error);
        }
        if (!e.hasMorePages)
            break;
        printer.newPage();
    }
    if (!painter.end())
        return failed(QStringLiteral("printer %1 did not take the document").arg(target.printerName()));
    qCInfo(lcPrint).noquote() << "printer document sent to" << target.printerName();
    return true;
}

void SmartPrinter::spPrint(QObject *sender, PrintPageEvent &e)
{
    Q_UNUSED(sender);
    QImageReader reader(headerPath);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        e.cancel = true;
        e.error = QStringLiteral("cannot load the header picture %1: %2").arg(headerPath, reader.errorString());
        return;
    }
    QPainter &g = *e.graphics;
    // Whole units, as the page width and picture width are; the half is truncated.
    const qint64 left = (qint64(e.pageBounds.width()) - picture.width()) / 2;
    g.drawImage(QRectF(left * e.unit, e.pageBounds.top() * e.unit, picture.width() * e.unit,
                       picture.height() * e.unit), picture);
    g.setFont(printFont);
    g.setPen(Qt::black);
    // The text's top-left corner (not its baseline) at (25, 150).
    g.drawText(QRectF(25 * e.unit, 150 * e.unit, (e.pageBounds.width() - 25) * e.unit,
                      (e.pageBounds.height() - 150) * e.unit),
               Qt::AlignLeft | Qt::AlignTop, texts);
    e.hasMorePages = false;
}

// Its meta-object code lives in this file, so a program that never prints a printer document
// links neither this file nor the print support library.
#include "moc_SmartPrinter.cpp"
