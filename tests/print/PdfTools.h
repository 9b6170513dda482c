#pragma once
// Reads a PDF back the way a person or a scanner would: poppler's tools for pages, fonts,
// text and word boxes, zbarimg for the barcode.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace PdfTools {

inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString info(const QString &pdf) { return run(QStringLiteral("pdfinfo"), {pdf}); }

inline int pages(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pageSize(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+) pts")).match(info(pdf));
    return m.hasMatch() ? m.captured(1) : QString();
}

// pdffonts rows: name, type, emb
struct Font { QString name; bool embedded; };
inline QList<Font> fonts(const QString &pdf)
{
    QList<Font> out;
    const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].simplified().split(QLatin1Char(' '));
        if (cols.size() < 6)
            continue;
        // name type... encoding emb sub uni object ID: emb is the fifth column from the end
        out.append({cols.first(), cols.at(cols.size() - 5) == QLatin1String("yes")});
    }
    return out;
}

// Text lines with runs of blanks folded to one, empty lines dropped.
inline QStringList textLines(const QString &pdf)
{
    QStringList out;
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const QString s = l.simplified();
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

struct Word { QString text; double xMin, yMin, xMax, yMax; int page; };
inline QList<Word> words(const QString &pdf)
{
    QList<Word> out;
    QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    int page = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const auto a = xml.attributes();
            Word w{QString(), a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble(),
                   a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble(), page};
            w.text = xml.readElementText();
            out.append(w);
        }
    }
    return out;
}

// Rasterises the first page at the given resolution and decodes every barcode on it.
inline QStringList decodeBarcodes(const QString &pdf, int dpi = 600)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, base});
    const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                        base + QStringLiteral(".png")});
    QStringList codes = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return codes;
}
} // namespace PdfTools
