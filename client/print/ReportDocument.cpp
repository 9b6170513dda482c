/*
 * Paints the report's paragraphs one below the other on a single PDF page. write() removes the old
 * file, opens a new one and draws through a PDF writer that lives in an inner scope; only after
 * that scope closes does it check the file for errors, deleting it when anything went wrong.
 */
#include "print/ReportDocument.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace ReportDocument {

// The order matters: write() chooses font and alignment by index, 0 being the small centred line,
// 1 the underlined title and the rest bold body text at the left.
QStringList paragraphs(const ReportInputs &in)
{
    return {
        QStringLiteral("For Amusement Only"),
        in.title,
        QStringLiteral("Today Report: %1").arg(in.today),
        QStringLiteral("Date From: %1  Date To: %2").arg(in.fromDate, in.toDate),
        QStringLiteral("Agent Name: %1").arg(in.agent),
        QStringLiteral("Sales: %1         Win: %2").arg(in.sales, in.win),
        QStringLiteral("Claim: %1         End: %2").arg(in.claim, in.end),
        QStringLiteral("Comm: %1          Ntp: %2").arg(in.comm, in.ntp),
    };
}

namespace {
QFont makeFont(const QString &family, int points, bool bold, bool underline)
{
    QFont f(family);
    // If the family is not installed, the hint lets Qt substitute another sans-serif font.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}
} // namespace

bool write(const QString &path, const ReportInputs &in, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFile::exists(path) && !QFile::remove(path))
        return fail(QStringLiteral("cannot delete the old document %1").arg(path));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));

    // The inner scope destroys the painter and then the writer while the file is still open, so
    // their output is complete before the checks below.
    bool ok = true;
    {
        QPdfWriter writer(&file);
        writer.setResolution(72); // one device unit is one point
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A8), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setCreator(QStringLiteral("Retail Terminal"));

        const QFont small = makeFont(QStringLiteral("Arial"), 7, false, false);
        const QFont body = makeFont(QStringLiteral("Sans-serif"), 8, true, false);
        const QFont title = makeFont(QStringLiteral("Arial"), 13, false, true);

        QPainter painter;
        if (!painter.begin(&writer)) {
            ok = false;
        } else {
            const QStringList texts = paragraphs(in);
            const qreal width = writer.width();
            qreal y = 0;
            for (int i = 0; i < texts.size(); ++i) {
                const QFont &f = i == 0 ? small : (i == 1 ? title : body);
                const int align = (i < 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
                painter.setFont(f);
                // The height of 1000 is only generous room for measuring; y advances by the height
                // really used, so a paragraph that wraps onto two lines pushes the next one down
                // by both. The font must be set before measuring.
                const QRectF area(0, y, width, 1000);
                const QRectF used = painter.boundingRect(area, align, texts.at(i));
                painter.drawText(area, align, texts.at(i));
                y += used.height();
            }
            ok = painter.end();
        }
    }
    // Flushing here brings out a late write error, such as a full disk, while it can still be
    // read; close() would ignore it.
    file.flush();
    if (file.error() != QFileDevice::NoError) {
        ok = false;
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    } else if (!ok && error) {
        *error = QStringLiteral("the PDF writer could not complete %1").arg(path);
    }
    file.close();
    if (!ok)
        QFile::remove(path); // leave no half-written document behind
    return ok;
}

} // namespace ReportDocument
