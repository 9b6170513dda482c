// The two printer paths a layout can bind: the sample document opened with the default
// application, and the text under a header picture through the printer document service
// (on the private CUPS scheduler's cups-pdf queue).
#include "CupsFixture.h"
#include "PdfTools.h"
#include "print/PrintQueue.h"
#include "print/PrintingManager.h"
#include "print/SmartPrinter.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

class TestPrintPaths : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CupsFixture m_cups; // one scheduler for the process: the printing library keeps its server
    QByteArray m_path;

    // A folder holding only a stand-in for the desktop's opener that notes what it was given.
    QString openerFolder()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile f(bin + QStringLiteral("/xdg-open"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return bin;
    }

    QString header()
    {
        const QString file = m_dir.filePath(QStringLiteral("header.png"));
        QImage img(300, 60, QImage::Format_RGB32);
        img.fill(Qt::black);
        img.save(file);
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", m_path); }

    void sampleDocumentIsWrittenAndOpened()
    {
        const QString bin = openerFolder();
        qputenv("PATH", bin.toLocal8Bit() + ":" + m_path);
        PrintingManager pm;
        pm.path = m_dir.filePath(QStringLiteral("Ticket.pdf"));
        QVERIFY2(pm.GenerateFile(), qPrintable(pm.lastError()));

        QCOMPARE(PdfTools::pages(pm.path), 1);
        QCOMPARE(PdfTools::pageSize(pm.path), QStringLiteral("595 x 842"));
        const QStringList lines = PdfTools::textLines(pm.path);
        QCOMPARE(lines, (QStringList{QStringLiteral("Ticket Id : 12345"), QStringLiteral("Bet Number : 1 BetAmount : 100")}));
        for (const auto &w : PdfTools::words(pm.path)) {
            QVERIFY(w.yMin >= 10);
            if (w.text == QLatin1String("12345"))
                QVERIFY(w.xMin > 297); // centred: the id is right of the middle
        }
        // The opener was started with the document and not waited for.
        QFile opened(bin + QStringLiteral("/opened"));
        QTRY_VERIFY(opened.exists());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(opened.readAll()).trimmed(), pm.path);
    }

    void sampleWithoutAnOpenerFails()
    {
        qputenv("PATH", m_dir.filePath(QStringLiteral("empty")).toLocal8Bit());
        PrintingManager pm;
        pm.path = m_dir.filePath(QStringLiteral("Sample.pdf"));
        QVERIFY(!pm.GenerateFile());
        QVERIFY(!pm.lastError().isEmpty());
        QVERIFY(QFileInfo(pm.path).isFile()); // written; only the open failed
    }

    // The sample shares Ticket.pdf with the print queue's documents: it is not written over
    // a ticket that is still printing.
    void sampleWaitsForTheQueue()
    {
        struct HeldOutput : PrintOutput
        {
            bool write(const PrintJob &, QString *) override { return true; }
            void print(const QString &, QObject *, std::function<void(bool, const QString &)> done) override { held = done; }
            std::function<void(bool, const QString &)> held;
        } out;
        PrintQueue::setOutput(&out);
        qputenv("PATH", openerFolder().toLocal8Bit() + ":" + m_path);
        PrintingManager pm;
        pm.path = m_dir.filePath(QStringLiteral("Queued.pdf"));
        QFile ticket(pm.path);
        QVERIFY(ticket.open(QIODevice::WriteOnly) && ticket.write("%PDF ticket") > 0);
        ticket.close();
        PrintJob job;
        job.path = pm.path;
        PrintQueue::instance()->submit(job);
        QVERIFY(out.held);

        QVERIFY(!pm.GenerateFile());
        QVERIFY(!pm.lastError().isEmpty());
        QVERIFY(ticket.open(QIODevice::ReadOnly));
        QCOMPARE(ticket.readAll(), QByteArray("%PDF ticket"));
        ticket.close();

        out.held(true, QString());
        PrintQueue::setOutput(nullptr);
        QCOMPARE(PrintQueue::instance()->pending(), 0);
        QVERIFY2(pm.GenerateFile(), qPrintable(pm.lastError()));
        QCOMPARE(PdfTools::pages(pm.path), 1);
    }

    void textUnderHeaderPicture()
    {
        CUPS_START_OR_SKIP(m_cups);
        SmartPrinter sp;
        QVERIFY2(sp.PrintDocument(QStringLiteral("Counter 4 closes at 22:00"), header()), qPrintable(sp.lastError()));
        QCOMPARE(sp.printFont.family(), QStringLiteral("Arial"));
        QVERIFY(sp.printFont.bold());
        const QString printed = m_cups.waitForPrintedFile(60000);
        QVERIFY(!printed.isEmpty());
        QVERIFY(PdfTools::textLines(printed).join(' ').contains(QLatin1String("Counter 4 closes at 22:00")));

        // At 100 dpi one pixel is one page unit: the picture is 300 x 60 units centred at the top.
        QTemporaryDir out;
        PdfTools::run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), printed, out.filePath(QStringLiteral("p"))});
        const QImage page(out.filePath(QStringLiteral("p.png")));
        QVERIFY(!page.isNull());
        const int left = (page.width() - 300) / 2;
        QVERIFY(qGray(page.pixel(left + 150, 30)) < 64);
        QVERIFY(qGray(page.pixel(left + 5, 55)) < 64);
        QVERIFY(qGray(page.pixel(left - 20, 30)) > 192);
        QVERIFY(qGray(page.pixel(left + 150, 80)) > 192);
    }

    void missingPictureEndsWithAnError()
    {
        CUPS_START_OR_SKIP(m_cups);
        const int before = m_cups.printedFiles().size();
        SmartPrinter sp;
        QVERIFY(!sp.PrintDocument(QStringLiteral("text"), m_dir.filePath(QStringLiteral("no-such.png"))));
        QVERIFY(sp.lastError().contains(QLatin1String("no-such.png")));
        // A job handed over would be in the scheduler now, or printed already.
        QCOMPARE(m_cups.pendingJobs(), 0);
        QCOMPARE(m_cups.printedFiles().size(), before);
    }

    void noPrinterEndsWithAnError()
    {
        CUPS_START_OR_SKIP(m_cups);
        QCOMPARE(PdfTools::run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("PDF")}), QString());
        SmartPrinter sp;
        QVERIFY(!sp.PrintDocument(QStringLiteral("text"), header()));
        QCOMPARE(sp.lastError(), QStringLiteral("no printer available"));
    }
};

QTEST_MAIN(TestPrintPaths)
#include "test_print_paths.moc"
