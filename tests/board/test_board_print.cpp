// A sale and its duplicate printed for real: the ticket document written by the board and
// printed through a private CUPS queue, read back from what the printer produced.
#include "../print/PdfTools.h"
#include "CupsFixture.h"
#include "FakeTransport.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintDispatch.h"
#include "print/PrintQueue.h"

#include <QTemporaryDir>
#include <QtTest>

// One test sells a ticket and then reprints it, with canned network answers on one side and a real
// print queue on the other. Stakes go in through the card clicks, the answer is delivered by hand,
// and the PDF that CUPS produces is read back as text and barcode. The duplicate is printed by the
// same board in the same data directory, so its checks hold only after the sale has run to its
// end.
class TestBoardPrint : public QObject
{
    Q_OBJECT
private slots:
    void saleAndDuplicatePrinted()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        QVERIFY(PrintDispatch::available());
        QTemporaryDir dir;
        // Set before the board is built, because the board's path() is expected to point at
        // Ticket.pdf inside this directory.
        StoredSettings::setDataDir(dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("1000"));
        Sound::setAudioEnabled(false);
        FakeTransport net;
        net.answer(QStringLiteral("buyticket"), R"({"message":"success","ticketid":"T5001","balance":960})");

        Scene scene(QStringLiteral("12Card"));
        TextLabel gameid(nullptr, QStringLiteral("1700000000"));
        auto *board = new Card12ButtonController(&scene, &gameid);
        scene.start();
        QCOMPARE(board->path(), dir.path() + QStringLiteral("/Ticket.pdf"));
        // The chip value stays in force until it is set again: 10 goes on SJ, then 5 each on SK,
        // DQ and HK, so 10 + 5 + 5 + 5 gives the total of 25 looked for on paper.
        board->setchipvalue(10);
        board->SJCardClick();
        board->setchipvalue(5);
        board->SKCardClick();
        board->DQCardClick();
        board->HKCardClick();
        QSignalSpy ended(board, &StakeBoard::purchaseEnded);
        board->BuyTicket();
        QCOMPARE(net.deliverAll(), 1);
        QVERIFY(board->betsuccesstext()->shown());
        // The routine goes on only once the print action has ended.
        QTRY_VERIFY_WITH_TIMEOUT(PrintQueue::instance()->pending() == 0, 60000);
        QCoreApplication::processEvents();
        // Frames move only by hand here: 11 steps of 0.1 make 1.1 seconds, just past the
        // one-second pause that follows the print action.
        for (int i = 0; i < 11; ++i)
            FrameClock::instance()->advance(0.1);
        QCOMPARE(ended.size(), 1);
        QVERIFY(board->printNotice()->text().isEmpty());
        QCOMPARE(StoredSettings::getString(QStringLiteral("ticket_id")), QStringLiteral("T5001"));

        const QString printed = cups.waitForPrintedFile(60000);
        QVERIFY(!printed.isEmpty());
        const QString text = PdfTools::textLines(printed).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("Game : Vodev 12")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("TID : T5001")));
        QVERIFY(text.contains(QStringLiteral("Game ID : 1700000000")));
        QVERIFY(text.contains(QStringLiteral("Total : 25")));
        // Three entries to a line; the text tools fold the runs of spaces.
        QVERIFY2(text.simplified().contains(QStringLiteral("JS Pt : 10, KS Pt : 5, QD Pt : 5, KH Pt : 5,")), qPrintable(text));
        for (const QString &line : PdfTools::textLines(printed))
            if (line.contains(QStringLiteral("KH")))
                QVERIFY2(!line.contains(QStringLiteral("QD")), qPrintable(line)); // the fourth entry opens a new line
        QVERIFY(!text.contains(QStringLiteral("Duplicate Copy")));
        // Comparing the whole list also proves that the page carries exactly one readable barcode.
        QCOMPARE(PdfTools::decodeBarcodes(printed), QStringList{QStringLiteral("T5001")});

        // A later draw: the duplicate still shows the ticket sold.
        gameid.setText(QStringLiteral("1700000060"));
        board->RePrint();
        // The button is locked while the duplicate is being printed, and its release is what the
        // next line waits for.
        QVERIFY(!board->RePrintBtn()->interactable());
        QTRY_VERIFY_WITH_TIMEOUT(board->RePrintBtn()->interactable(), 60000);
        const QString dup = cups.waitForPrintedFile(60000, 2);
        // The comparison with the first file guards against reading the sale's own printout again.
        QVERIFY(!dup.isEmpty() && dup != printed);
        const QString dupText = PdfTools::textLines(dup).join(QLatin1Char('\n'));
        QVERIFY(dupText.contains(QStringLiteral("Duplicate Copy")));
        QVERIFY(dupText.contains(QStringLiteral("TID : T5001")));
        // The label now reads 1700000060, so finding 1700000000 shows that the number comes from
        // the sale and not from the current draw.
        QVERIFY(dupText.contains(QStringLiteral("Game ID : 1700000000")));
        QVERIFY(dupText.contains(QStringLiteral("Total : 25")));
        QCOMPARE(PdfTools::decodeBarcodes(dup), QStringList{QStringLiteral("T5001")});
        scene.end();
    }
};

QTEST_MAIN(TestBoardPrint)
#include "test_board_print.moc"
