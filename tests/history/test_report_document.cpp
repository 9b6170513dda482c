// The printed report read back as a person would: the page, the fonts and the eight lines
// with their exact gaps, through poppler's pdftotext.
#include "FakeTransport.h"
#include "print/ReportDocument.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card52/Card52HistoryController.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintQueue.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The document's lines as pdftotext reads them in content order, blank lines dropped.
QStringList textLines(const QString &pdf)
{
    QStringList lines;
    for (const QString &l : run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty() && l != QLatin1String("\f"))
            lines.append(l.trimmed());
    return lines;
}
struct Word
{
    QString text;
    double xMin, yMin, xMax;
};

// Every word with its box, in content order (pdftotext -bbox).
QVector<Word> words(const QString &pdf)
{
    QVector<Word> out;
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return out;
}

// The blank space between a word and the next one on the same line, in points.
double gapAfter(const QVector<Word> &ws, const QString &first, const QString &next)
{
    for (int i = 0; i + 1 < ws.size(); ++i)
        if (ws[i].text == first && ws[i + 1].text == next && qAbs(ws[i].yMin - ws[i + 1].yMin) < 0.5)
            return ws[i + 1].xMin - ws[i].xMax;
    return -1;
}
} // namespace

class TestReportDocument : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils (pdftotext) is not installed");
        QVERIFY(m_dir.isValid());
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP_REPORT_DIR"));
        if (!m_dir.autoRemove()) qInfo() << m_dir.path();
    }

    void linesAndGaps()
    {
        ReportInputs in;
        in.title = QStringLiteral("QUORVANE");
        in.today = QStringLiteral("21/11/22");
        in.fromDate = QStringLiteral("21/11/22");
        in.toDate = QStringLiteral("21/11/22");
        in.agent = QStringLiteral("agent7");
        in.sales = QStringLiteral("500");
        in.win = QStringLiteral("120");
        in.claim = QStringLiteral("120");
        in.end = QStringLiteral("380");
        in.comm = QStringLiteral("25");
        in.ntp = QStringLiteral("355");
        const QString pdf = m_dir.filePath(QStringLiteral("Ticket.pdf"));
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier ticket that must be replaced, not appended to");
        old.close();

        QString error;
        QVERIFY2(ReportDocument::write(pdf, in, &error), qPrintable(error));
        // pdftotext rebuilds blanks from the glyph positions, so the words and their order
        // are read as text and the gaps are measured: a blank of the body font is the
        // space between "From:" and the date, and the wider gaps are whole multiples of it.
        QCOMPARE(textLines(pdf).join(QLatin1Char(' ')),
                 QStringLiteral("For Amusement Only QUORVANE Today Report: 21/11/22 "
                                "Date From: 21/11/22 Date To: 21/11/22 Agent Name: agent7 "
                                "Sales: 500 Win: 120 Claim: 120 End: 380 Comm: 25 Ntp: 355"));
        const QVector<Word> ws = words(pdf);
        const double blank = gapAfter(ws, QStringLiteral("From:"), QStringLiteral("21/11/22"));
        QVERIFY2(blank > 1.5 && blank < 4, qPrintable(QString::number(blank)));
        const struct { const char *before, *after; int blanks; } gaps[] = {
            {"21/11/22", "Date", 2}, {"500", "Win:", 9}, {"120", "End:", 9}, {"25", "Ntp:", 10}, {"Sales:", "500", 1}};
        for (const auto &g : gaps) {
            const double measured = gapAfter(ws, QLatin1String(g.before), QLatin1String(g.after));
            QVERIFY2(qAbs(measured - g.blanks * blank) < 0.3 * blank,
                     qPrintable(QStringLiteral("%1 .. %2: %3 pt, expected %4 blanks of %5 pt")
                                    .arg(g.before, g.after).arg(measured).arg(g.blanks).arg(blank)));
        }
        // The two top lines are centred, the others start at the left edge (no margins).
        const Word &title = ws.at(3);
        QCOMPARE(title.text, QStringLiteral("QUORVANE"));
        QVERIFY(qAbs((title.xMin + title.xMax) / 2 - 74) < 1.5);
        QCOMPARE(ws.at(4).text, QStringLiteral("Today"));
        QVERIFY(ws.at(4).xMin < 0.5);
        QVERIFY(ws.at(0).yMin < 1);

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QLatin1String("Pages:           1")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+148 x 210 pts"))), qPrintable(info));
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QLatin1String("Bold")), qPrintable(fonts));
    }

    // A long range wraps onto a second line of its paragraph; the words and their order stay.
    void longRangeKeepsItsWords()
    {
        ReportInputs in;
        in.title = QStringLiteral("Veziriv");
        in.fromDate = QStringLiteral("2024-03-01");
        in.toDate = QStringLiteral("2024-03-03");
        const QString pdf = m_dir.filePath(QStringLiteral("range.pdf"));
        QString error;
        QVERIFY2(ReportDocument::write(pdf, in, &error), qPrintable(error));
        const QString all = textLines(pdf).join(QLatin1Char(' '));
        QVERIFY2(all.contains(QLatin1String("Veziriv Today Report: Date From: 2024-03-01")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("Date To: 2024-03-03 Agent Name:")), qPrintable(all));
        // Absent values give nothing after their captions.
        QVERIFY2(all.endsWith(QLatin1String("Ntp:")), qPrintable(all));
    }

    void unwritablePathLeavesNothing()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("no/such/folder/Ticket.pdf"));
        QString error;
        QVERIFY(!ReportDocument::write(pdf, ReportInputs(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(pdf));
    }

    // Printing from the controller: the labels as they stand, the range, the game's title;
    // a document that cannot be written is not printed.
    void printReportFromController()
    {
        StoredSettings::setDataDir(m_dir.path());
        HistoryController::setToday([] { return QDate(2022, 11, 21); });
        FakeTransport net; // no server here: the start-up requests stay unanswered
        Scene scene(QStringLiteral("52Card"));
        auto *h = new Card52HistoryController(&scene);
        h->start();
        h->sales()->setText(QStringLiteral("70"));
        QSignalSpy written(h, &HistoryController::reportWritten);
        QSignalSpy printed(h, &HistoryController::reportPrinted);
        h->PrintReport();
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toBool(), true);
        const QStringList lines = textLines(h->path());
        QCOMPARE(lines.value(1), QStringLiteral("Veziriv"));
        QVERIFY2(lines.join(QLatin1Char(' ')).contains(QLatin1String("Today Report: 21/11/22 Date From: 21/11/22 Date To: 21/11/22")),
                 qPrintable(lines.join('|')));
        QVERIFY2(lines.join(QLatin1Char(' ')).contains(QLatin1String("Sales: 70 Win:")), qPrintable(lines.join('|')));
        QVERIFY(printed.wait(5000) || printed.count() == 1);

        auto *broken = new Card12HistoryController(&scene);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("blocked/Ticket.pdf/x"))); // a folder where the file should be
        StoredSettings::setDataDir(m_dir.filePath(QStringLiteral("blocked")));
        broken->start();
        QSignalSpy brokenWritten(broken, &HistoryController::reportWritten);
        QSignalSpy brokenPrinted(broken, &HistoryController::reportPrinted);
        broken->PrintReport();
        QCOMPARE(brokenWritten.count(), 1);
        QCOMPARE(brokenWritten.at(0).at(0).toBool(), false);
        QVERIFY(!broken->printing());
        QCOMPARE(PrintQueue::instance()->pending(), 0); // nothing waits to be printed
        // The queue tells of the failed write from the event loop: what it has posted is due now.
        QCoreApplication::processEvents();
        QCOMPARE(brokenPrinted.count(), 0);
        scene.end();
        HistoryController::setToday(nullptr);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestReportDocument)
#include "test_report_document.moc"
