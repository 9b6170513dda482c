/*
 * Writes a fixed one-page sample PDF and opens it with the system's default application.
 * GenerateFile() refuses while the print queue has work, replaces the file at path, then ends in
 * PrintFiles(), which can also be called alone. Failures go through failed(), which records,
 * signals and logs the reason.
 */
#include "print/PrintingManager.h"

#include "core/Log.h"
#include "core/StaticStrings.h"
#include "print/PrintQueue.h"
#include "print/SystemShell.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

PrintingManager::PrintingManager(QObject *parent)
    : QObject(parent), path(StaticStrings::dataDir + QStringLiteral("/Ticket.pdf"))
{
}

// Returns false so that callers can report and leave in one statement. The text stays after a
// later success, so lastError is meaningful only following a false result.
bool PrintingManager::failed(const QString &why)
{
    m_lastError = why;
    emit lastErrorChanged();
    qCWarning(lcPrint).noquote() << why;
    return false;
}

bool PrintingManager::GenerateFile()
{
    // Ticket.pdf is also the document of the tickets and reports in the print queue: the
    // sample never replaces one that is waiting or printing.
    if (PrintQueue::instance()->pending() > 0)
        return failed(QStringLiteral("a document is printing; the sample at %1 was not written").arg(path));
    // From here on a failed write leaves no file at path, not the earlier document.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return failed(QStringLiteral("cannot delete %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    {
        // The painter draws on the writer and the writer on the file, so the block destroys them
        // in that order before commit() puts the finished file in place.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(10, 10, 10, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(QStringLiteral("cannot start the document at %1").arg(path));
        }
        // Two centred paragraphs in the writer's own default font, from the top margin down.
        const QFontMetricsF fm(painter.font(), &writer);
        // drawText() takes a baseline, so the first one lies an ascent below the top margin: with
        // an ascent of 11 and a line spacing of 14, the baselines are 11 and 25.
        double y = fm.ascent();
        for (const QString &line : {QStringLiteral("Ticket Id : %1").arg(12345),
                                    QStringLiteral("Bet Number : %1     BetAmount : %2").arg(1).arg(100)}) {
            painter.drawText(QPointF((writer.width() - fm.horizontalAdvance(line)) / 2.0, y), line);
            y += fm.lineSpacing();
        }
        if (!painter.end()) {
            file.cancelWriting();
            return failed(QStringLiteral("cannot finish the document at %1").arg(path));
        }
    }
    if (!file.commit())
        return failed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return PrintFiles();
}

bool PrintingManager::PrintFiles()
{
    qCInfo(lcPrint).noquote() << path;
    if (!QFileInfo(path).isFile()) {
        qCInfo(lcPrint).noquote() << "file not found";
        return true;
    }
    qCInfo(lcPrint).noquote() << "file found";
    QString error;
    if (!SystemShell::open(path, &error))
        return failed(error);
    return true;
}
