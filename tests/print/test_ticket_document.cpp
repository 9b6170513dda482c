// The ticket document read back as a printer and a scanner would see it: page, fonts,
// texts in order, the draw time, the barcode decoded, replacement and failure.
#include "PdfTools.h"
#include "core/TimeText.h"
#include "print/TicketDocument.h"
#include "games/Card12Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"
#include "scenes/SceneCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {
// A valid ticket that each test copies before changing the one field it is about, so a failure
// points at that field. The double blanks and the line break in the bet text are deliberate:
// layout() expects them back as single blanks and as two separate runs of bets.
TicketInputs sample()
{
    TicketInputs in;
    in.ticketId = QStringLiteral("483920175512");
    in.agent = QStringLiteral("agent7");
    // Seconds since the epoch: 1700000000 is 14 November 2023, 22:13:20 UTC, which layout()
    // expects as "14/11/23 || 10:13:PM".
    in.gameId = QStringLiteral("1700000000");
    in.total = 85;
    in.betLines = QStringLiteral(" JS  Pt : 10,  KS  Pt : 5,  QD  Pt : 20,\n KH  Pt : 50,");
    return in;
}

// Finds each expected text in order in the document's text, whatever the line breaks
// (a long line wraps); returns the first one missing or out of order.
QString firstOutOfOrder(const QStringList &lines, const QStringList &expected)
{
    const QString text = lines.join(QLatin1Char(' '));
    // The search position only moves forward, past each match, so a text expected twice must
    // really occur twice. In layout() the ticket id is found once inside the TID line and must
    // then be found again further down.
    qsizetype at = 0;
    for (const QString &e : expected) {
        const qsizetype found = text.indexOf(e, at);
        if (found < 0)
            return e;
        at = found + e.size();
    }
    // An empty result means everything was found in order.
    return {};
}

// Joins the lines with nothing between them and drops the blanks, so a text that was wrapped in
// the middle can still be found in one piece.
QString withoutBlanks(const QStringList &lines)
{
    return lines.join(QString()).remove(QLatin1Char(' '));
}

// Height of the first word that equals the text exactly, or -1 if there is none. Callers must rule
// out -1 before dividing by it, as layout() does.
double wordHeight(const QList<PdfTools::Word> &words, const QString &text)
{
    for (const auto &w : words)
        if (w.text == text)
            return w.yMax - w.yMin;
    return -1;
}
} // namespace

class TestTicketDocument : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Ticket.pdf")); }

private slots:
    void initTestCase()
    {
        // The expected draw times are written in UTC, so the zone is fixed before the first
        // document is made. tzset() makes the C library take up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        QVERIFY(m_dir.isValid());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("12-card first copy") << "12card" << false;
        QTest::newRow("16-card duplicate") << "16card" << true;
        QTest::newRow("52-card first copy") << "52card" << false;
    }
    void layout()
    {
        QFETCH(QString, game);
        QFETCH(bool, duplicate);
        TicketInputs in = sample();
        in.duplicate = duplicate;
        const TicketGameValues values = SceneCatalog::game(game)->ticket;
        QString error;
        const QDateTime writtenFrom = QDateTime::currentDateTime();
        QVERIFY2(TicketDocument::write(path(), in, values, &error), qPrintable(error));
        const QDateTime writtenTo = QDateTime::currentDateTime();

        QCOMPARE(PdfTools::pages(path()), 1);
        QCOMPARE(PdfTools::pageSize(path()), QStringLiteral("148 x 210"));

        const auto fonts = PdfTools::fonts(path());
        QVERIFY(!fonts.isEmpty());
        bool bold = false;
        for (const auto &f : fonts) {
            QVERIFY2(f.embedded, qPrintable(f.name + " is not embedded"));
            bold = bold || f.name.contains(QLatin1String("Bold"));
        }
        QVERIFY(bold);

        const QStringList lines = PdfTools::textLines(path());
        QStringList expected{QStringLiteral("For Amusement Only")};
        if (duplicate)
            expected << QStringLiteral("Duplicate Copy");
        expected << QStringLiteral("Veziriv") << values.titleLine.simplified()
                 << QStringLiteral("TID : 483920175512 Agent:agent7")
                 << QStringLiteral("Game ID : 1700000000")
                 << QStringLiteral("Draw Time : 14/11/23 || 10:13:PM")
                 << QStringLiteral("Total : 85")
                 << QStringLiteral("JS Pt : 10, KS Pt : 5, QD Pt : 20,")
                 << QStringLiteral("KH Pt : 50,")
                 << QStringLiteral("483920175512")
                 << QStringLiteral("**Ticket Not for Sale**");
        QVERIFY2(firstOutOfOrder(lines, expected).isEmpty(), qPrintable(firstOutOfOrder(lines, expected) + " missing in:\n" + lines.join('\n')));
        QCOMPARE(lines.contains(QStringLiteral("Duplicate Copy")), duplicate);
        // The day it was written (either side of a midnight the writing may have crossed).
        const auto ticketDay = [](const QDateTime &at) { return QStringLiteral("Ticket Time : ") + TimeText::ticketTimeText(at).left(8); };
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                     return l.startsWith(ticketDay(writtenFrom)) || l.startsWith(ticketDay(writtenTo));
                 }),
                 qPrintable(lines.join('\n')));

        // Three bold sizes: the small size of the game, 9 and 13 points; every line centred.
        const auto words = PdfTools::words(path());
        const double small = wordHeight(words, QStringLiteral("Amusement"));
        const double medium = wordHeight(words, QStringLiteral("TID"));
        const double large = wordHeight(words, QStringLiteral("Veziriv"));
        QVERIFY(small > 0 && medium > 0 && large > 0);
        QVERIFY(qAbs(medium / small - 9.0 / values.smallPointSize) < 0.05);
        QVERIFY(qAbs(large / small - 13.0 / values.smallPointSize) < 0.05);
        for (const auto &w : words) {
            QVERIFY2(w.xMin >= 0 && w.xMax <= 148, qPrintable(w.text));
            if (w.text == QLatin1String("Veziriv") || w.text == QLatin1String("**Ticket"))
                QVERIFY(w.xMin > 10);
        }
        for (const auto &w : words)
            if (w.text == QLatin1String("Veziriv"))
                QVERIFY(qAbs((w.xMin + w.xMax) / 2 - 74) < 1.0);
    }

    void drawTimeInUtc_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<QString>("drawTime");
        QTest::newRow("epoch") << "0" << "01/01/70 || 12:00:AM";
        QTest::newRow("noon") << "43200" << "01/01/70 || 12:00:PM";
        QTest::newRow("one in the afternoon") << "46800" << "01/01/70 || 01:00:PM";
        QTest::newRow("past 2038") << "4102444800" << "01/01/00 || 12:00:AM";
    }
    void drawTimeInUtc()
    {
        QFETCH(QString, gameId);
        QFETCH(QString, drawTime);
        TicketInputs in = sample();
        in.gameId = gameId;
        QString error;
        QVERIFY2(TicketDocument::write(path(), in, NumberGame::definition().ticket, &error), qPrintable(error));
        QVERIFY(PdfTools::textLines(path()).contains(QStringLiteral("Draw Time : ") + drawTime));
    }

    void barcodeDecodes_data()
    {
        QTest::addColumn<QString>("ticketId");
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("12 digits") << "483920175512" << false;
        QTest::newRow("30 digits") << "123456789012345678901234567890" << true;
        QTest::newRow("odd digit count") << "1234567" << false;
        QTest::newRow("alphanumeric") << "TK-7f3a9Q-20231114-XZ" << true;
    }
    void barcodeDecodes()
    {
        QFETCH(QString, ticketId);
        QFETCH(bool, narrowed);
        TicketInputs in = sample();
        in.ticketId = ticketId;
        QString error;
        QVERIFY2(TicketDocument::write(path(), in, Card12Game::definition().ticket, &error), qPrintable(error));
        QCOMPARE(PdfTools::decodeBarcodes(path()), QStringList{ticketId});

        // The id twice: in the TID line and under the bars.
        const QStringList lines = PdfTools::textLines(path());
        QVERIFY2(withoutBlanks(lines).contains(QStringLiteral("TID:%1Agent:agent7").arg(ticketId)), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(ticketId));

        const TicketBarcodeGeometry g = TicketDocument::barcodeGeometry(ticketId);
        QVERIFY(g.ok);
        QCOMPARE(g.barWidth < 0.8, narrowed);
        QVERIFY((g.modules + 2 * g.quietModules) * g.barWidth <= 148.0 + 1e-9);
    }

    // 30 digits make 15 symbols and so 200 modules; with one symbol per digit it would be 11 * 32
    // + 13 = 365.
    void digitsUseTheDenseSet()
    {
        // Start, one symbol per two digits, check symbol (11 modules each), stop (13).
        QCOMPARE(TicketDocument::barcodeGeometry(QString(30, QLatin1Char('7'))).modules, 11 * (1 + 15 + 1) + 13);
    }

    void secondDocumentReplacesFirst()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Ticket.pdf"));
        TicketInputs first = sample();
        TicketInputs second = sample();
        second.ticketId = QStringLiteral("777000111");
        QString error;
        QVERIFY(TicketDocument::write(target, first, Card12Game::definition().ticket, &error));
        QVERIFY(TicketDocument::write(target, second, Card12Game::definition().ticket, &error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ticket.pdf")});
        const QString text = PdfTools::textLines(target).join('\n');
        QVERIFY(text.contains(QLatin1String("777000111")));
        QVERIFY(!text.contains(QLatin1String("483920175512")));
    }

    void longBetLinesFlowOntoMorePages()
    {
        TicketInputs in = sample();
        QString lines;
        for (int i = 0; i < 60; ++i)
            lines += QStringLiteral("%1 %2S  Pt : 5,").arg(i % 3 == 0 ? QStringLiteral("\n") : QStringLiteral(" ")).arg(i);
        in.betLines = lines;
        QString error;
        QVERIFY2(TicketDocument::write(path(), in, Card52Game::definition().ticket, &error), qPrintable(error));
        QVERIFY(PdfTools::pages(path()) > 1);
        const QStringList text = PdfTools::textLines(path());
        QCOMPARE(text.last(), QStringLiteral("**Ticket Not for Sale**"));
        QVERIFY(text.join('\n').contains(QLatin1String("59S Pt : 5,")));
    }

    void failureLeavesNoDocument_data()
    {
        QTest::addColumn<QString>("where");  // "plain", "under-a-file", "is-a-folder"
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<QString>("ticketId");
        QTest::addColumn<bool>("oldStays");  // the previous document could not even be removed
        QTest::newRow("game id is a word") << "plain" << "abc" << "42" << false;
        QTest::newRow("game id with a fraction") << "plain" << "1700000000.5" << "42" << false;
        QTest::newRow("empty game id") << "plain" << "" << "42" << false;
        QTest::newRow("empty ticket id") << "plain" << "1700000000" << "" << false;
        QTest::newRow("folder cannot be created in") << "under-a-file" << "1700000000" << "42" << false;
        QTest::newRow("target cannot be deleted") << "is-a-folder" << "1700000000" << "42" << true;
    }
    void failureLeavesNoDocument()
    {
        QFETCH(QString, where);
        QFETCH(QString, gameId);
        QFETCH(QString, ticketId);
        QFETCH(bool, oldStays);
        QTemporaryDir dir;
        QString target = dir.filePath(QStringLiteral("Ticket.pdf"));
        if (where == QLatin1String("under-a-file")) {
            QFile blocker(dir.filePath(QStringLiteral("data")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            target = dir.filePath(QStringLiteral("data/Ticket.pdf"));
        } else if (where == QLatin1String("is-a-folder")) {
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Ticket.pdf/inside")));
        } else {
            // A previous ticket's document is there: it must not survive as this ticket's.
            QString error;
            QVERIFY(TicketDocument::write(target, sample(), Card12Game::definition().ticket, &error));
        }
        TicketInputs in = sample();
        in.gameId = gameId;
        in.ticketId = ticketId;
        QString error;
        QVERIFY(!TicketDocument::write(target, in, Card12Game::definition().ticket, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(QFileInfo(target).isDir(), oldStays);
        QVERIFY(!QFileInfo(target).isFile());
        // No half-written temporary file beside it either.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("data")}, qPrintable(left.join(',')));
    }
};

QTEST_MAIN(TestTicketDocument)
#include "test_ticket_document.moc"
