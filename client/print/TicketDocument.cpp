#include "print/TicketDocument.h"

#include "core/Log.h"
#include "core/TimeText.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <memory>
#include <zint.h>

namespace {

constexpr double kBarHeight = 24.0;      // points
constexpr double kBarWidth = 0.8;        // narrowest bar, points
constexpr double kTextBelowBars = 8.0;   // baseline of the id under the bars, points
constexpr double kIdTextSize = 8.0;      // Helvetica, points
constexpr int kQuietModules = 10;        // Code 128 wants ten narrow bars of space each side
constexpr double kResolution = 1200.0;   // device units per inch of the writer

struct SymbolDeleter { void operator()(zint_symbol *s) const { ZBarcode_Delete(s); } };
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Encodes the id as Code 128 vector bars. Digit runs go into code set C (two digits a
// symbol), which zint picks by itself.
Symbol encode(const QString &ticketId, QString *error)
{
    const QByteArray data = ticketId.toUtf8();
    if (data.isEmpty()) {
        *error = QStringLiteral("barcode: the ticket id is empty");
        return {};
    }
    Symbol sym(ZBarcode_Create());
    if (!sym) {
        *error = QStringLiteral("barcode encoder unavailable");
        return {};
    }
    sym->symbology = BARCODE_CODE128;
    sym->show_hrt = 0;          // the id is set under the bars in our own font
    sym->whitespace_width = 0;  // the quiet zone is laid out here
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()), 0);
    if (rc >= ZINT_ERROR || !sym->vector || !sym->vector->rectangles || sym->width <= 0) {
        *error = QStringLiteral("barcode: %1").arg(QString::fromUtf8(sym->errtxt));
        return {};
    }
    return sym;
}

TicketBarcodeGeometry geometryOf(const zint_symbol &sym, double pageWidth)
{
    TicketBarcodeGeometry g;
    g.ok = true;
    g.modules = sym.width;
    g.quietModules = kQuietModules;
    const int total = g.modules + 2 * g.quietModules;
    g.barWidth = kBarWidth;
    if (total * kBarWidth > pageWidth)
        g.barWidth = pageWidth / total; // a long id gets narrower bars rather than being cut off
    return g;
}

// Lays paragraphs one under the other, each line centred on the page, starting a new page
// when a line would run past the bottom edge.
class Flow
{
public:
    Flow(QPdfWriter &writer, QPainter &painter)
        : m_writer(writer), m_painter(painter),
          m_unit(writer.resolution() / 72.0),
          m_width(writer.width()), m_height(writer.height()) {}

    double unit() const { return m_unit; }
    double width() const { return m_width; }

    void paragraph(const QString &text, const QFont &font)
    {
        // A paragraph's own line breaks start new lines; each piece wraps at the page width.
        QString normal = text;
        normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const QStringList pieces = normal.split(QLatin1Char('\n'));
        for (const QString &piece : pieces)
            lines(piece, font);
    }

    // Reserves a block of the given height (device units), on a new page if it does not fit,
    // and returns its top.
    double block(double height)
    {
        breakIfNeeded(height);
        const double top = m_y;
        m_y += height;
        return top;
    }

private:
    void lines(const QString &text, const QFont &font)
    {
        QTextLayout layout(text, font, &m_writer);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        double h = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(m_width);
            line.setPosition(QPointF(0, h));
            h += line.height();
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            breakIfNeeded(line.height());
            const double x = (m_width - line.naturalTextWidth()) / 2.0;
            line.draw(&m_painter, QPointF(x, m_y - line.y()));
            m_y += line.height();
        }
    }

    void breakIfNeeded(double height)
    {
        if (m_y > 0 && m_y + height > m_height) {
            m_writer.newPage();
            m_y = 0;
        }
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    double m_unit;
    double m_width;
    double m_height;
    double m_y = 0;
};

QFont boldArial(double points)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPointSizeF(points);
    return f;
}

void drawBarcode(Flow &flow, QPainter &painter, const zint_symbol &sym, const QString &ticketId)
{
    const TicketBarcodeGeometry g = geometryOf(sym, flow.width() / flow.unit());
    QFont idFont(QStringLiteral("Helvetica"));
    idFont.setStyleHint(QFont::Helvetica);
    idFont.setPointSizeF(kIdTextSize);
    const QFontMetricsF fm(idFont, painter.device());

    const double u = flow.unit();
    const double bar = g.barWidth * u;
    const double barsHeight = kBarHeight * u;
    const double top = flow.block(barsHeight + kTextBelowBars * u + fm.descent());

    // The bars span the symbol from its first to its last module; zint's own units are
    // mapped onto modules of the chosen width, centred between the quiet zones.
    float minX = sym.vector->rectangles->x, maxX = minX;
    for (const zint_vector_rect *r = sym.vector->rectangles; r; r = r->next) {
        minX = qMin(minX, r->x);
        maxX = qMax(maxX, r->x + r->width);
    }
    const double perModule = (maxX - minX) / double(sym.width);
    const double barsWidth = g.modules * bar;
    const double left = (flow.width() - barsWidth) / 2.0;

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect *r = sym.vector->rectangles; r; r = r->next) {
        const double x = left + (r->x - minX) / perModule * bar;
        const double w = r->width / perModule * bar;
        painter.drawRect(QRectF(x, top, w, barsHeight));
    }
    painter.setFont(idFont);
    painter.setPen(Qt::black);
    const double textWidth = fm.horizontalAdvance(ticketId);
    painter.drawText(QPointF((flow.width() - textWidth) / 2.0, top + barsHeight + kTextBelowBars * u), ticketId);
    painter.restore();
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    qCWarning(lcPrint).noquote() << "ticket document not written:" << why;
    return false;
}

} // namespace

TicketBarcodeGeometry TicketDocument::barcodeGeometry(const QString &ticketId, double pageWidth)
{
    QString error;
    const Symbol sym = encode(ticketId, &error);
    if (!sym) {
        TicketBarcodeGeometry g;
        g.error = error;
        return g;
    }
    return geometryOf(*sym, pageWidth);
}

QString TicketDocument::drawTimeFor(const QString &gameId)
{
    bool ok = false;
    const qint64 secs = gameId.toLongLong(&ok);
    if (!ok)
        return {};
    return TimeText::ticketTimeText(TimeText::localFromUnix(secs));
}

bool TicketDocument::write(const QString &path, const TicketInputs &in, const TicketGameValues &game, QString *error)
{
    // The previous document goes first, so a failure never leaves another ticket's
    // document where this one's should be.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return fail(error, QStringLiteral("cannot delete %1").arg(path));

    const QString drawTime = drawTimeFor(in.gameId);
    if (drawTime.isEmpty())
        return fail(error, QStringLiteral("game id \"%1\" is not a whole number").arg(in.gameId));

    QString barcodeError;
    const Symbol sym = encode(in.ticketId, &barcodeError);
    if (!sym)
        return fail(error, barcodeError);

    // Written beside the target and renamed over it once complete: a reader never sees a
    // half-written document under the real name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));

    {
        QPdfWriter writer(&file);
        writer.setResolution(int(kResolution));
        writer.setPageSize(QPageSize(QPageSize::A8));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(QStringLiteral("Ticket %1").arg(in.ticketId));
        writer.setCreator(QStringLiteral("terminal"));

        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return fail(error, QStringLiteral("cannot start the document at %1").arg(path));
        }
        painter.setPen(Qt::black);

        const QFont small = boldArial(game.smallPointSize);
        const QFont medium = boldArial(9);
        const QFont large = boldArial(13);

        Flow flow(writer, painter);
        flow.paragraph(QStringLiteral("For Amusement Only"), small);
        if (in.duplicate)
            flow.paragraph(QStringLiteral("Duplicate Copy "), small);
        flow.paragraph(QStringLiteral("Veziriv"), large);
        flow.paragraph(game.titleLine, small);
        flow.paragraph(QStringLiteral("TID : %1    Agent:%2").arg(in.ticketId, in.agent), medium);
        flow.paragraph(QStringLiteral("Game ID : %1").arg(in.gameId), medium);
        flow.paragraph(QStringLiteral("Draw Time : %1").arg(drawTime), small);
        flow.paragraph(QStringLiteral("Ticket Time : %1")
                           .arg(TimeText::ticketTimeText(QDateTime::currentDateTime())), small);
        flow.paragraph(QStringLiteral("Total : %1").arg(in.total), medium);
        flow.paragraph(in.betLines, small);
        drawBarcode(flow, painter, *sym, in.ticketId);
        flow.paragraph(QStringLiteral("**Ticket Not for Sale**"), small);

        if (!painter.end()) {
            file.cancelWriting();
            return fail(error, QStringLiteral("cannot finish the document at %1").arg(path));
        }
    }

    if (!file.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    qCInfo(lcPrint).noquote() << "ticket document written:" << path;
    return true;
}
