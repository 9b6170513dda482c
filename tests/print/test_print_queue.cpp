// The terminal's one print queue with a slow print handler: an lp stand-in that reads the
// file it was given only when the test lets it go (as a busy printer's handler opens its
// file late), then copies it to an output folder. A report pressed while a ticket prints,
// and a ticket still waiting when its screen closes, each print their own document.
#include "FakeTransport.h"
#include "PdfTools.h"
#include "PrintLog.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "print/PrintQueue.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each run of the stand-in waits for one line on the gate, then copies its file (the last
// argument) as the next numbered file of the output folder.
const char kSlowLp[] = R"sh(#!/bin/bash
exec 3<>"$SLOW_LP_GATE"
read -r -t 120 -u 3 _ || { echo "slow lp: never let go" >&2; exit 1; }
n=$(ls "$SLOW_LP_OUT" | wc -l)
cp -- "${@: -1}" "$SLOW_LP_OUT/$(printf '%02d' $((n + 1))).pdf"
echo "request id is SLOW-$((n + 1)) (1 file(s))"
)sh";

QByteArray sold(const char *id)
{
    return QByteArrayLiteral(R"({"message":"success","ticketid":")") + id + QByteArrayLiteral(R"(","balance":990})");
}
} // namespace

class TestPrintQueue : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_gate = -1;
    QByteArray m_oldPath;

    QString outDir() const { return m_dir.filePath(QStringLiteral("out")); }
    // Lets the oldest waiting (or the next) lp run read its file.
    void letOneGo() { QCOMPARE(::write(m_gate, "go\n", 3), ssize_t(3)); }
    // What the printer received, in order, as text.
    QStringList printed() const
    {
        QStringList texts;
        for (const QString &f : QDir(outDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            texts << PdfTools::textLines(QDir(outDir()).filePath(f)).join(QLatin1Char(' '));
        return texts;
    }
    static void frames(double seconds)
    {
        for (int i = qRound(seconds / 0.1); i > 0; --i)
            FrameClock::instance()->advance(0.1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(outDir()));
        QFile lp(bin + QStringLiteral("/lp"));
        QVERIFY(lp.open(QIODevice::WriteOnly));
        lp.write(kSlowLp);
        lp.close();
        QVERIFY(lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray gate = m_dir.filePath(QStringLiteral("gate")).toLocal8Bit();
        QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
        // Held open for reading and writing, so a "go" waits in the pipe for an lp that has
        // not started yet and writing never blocks.
        m_gate = ::open(gate.constData(), O_RDWR);
        QVERIFY(m_gate >= 0);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_oldPath);
        qputenv("SLOW_LP_GATE", gate);
        qputenv("SLOW_LP_OUT", outDir().toLocal8Bit());

        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        Sound::setAudioEnabled(false);
        PrintLog::install();
    }
    void init()
    {
        QDir(outDir()).removeRecursively();
        QVERIFY(QDir().mkpath(outDir()));
        PrintLog::lines().clear();
        StoredSettings::setDataDir(m_dir.filePath(QStringLiteral("data")));
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("1000"));
        QVERIFY(PrintQueue::instance()->available());
    }
    void cleanup() { QCOMPARE(PrintQueue::instance()->pending(), 0); }
    void cleanupTestCase()
    {
        PrintLog::uninstall();
        qputenv("PATH", m_oldPath);
        ::close(m_gate);
    }

    void reportPressedWhileATicketPrints()
    {
        FakeTransport net;
        Scene scene(QStringLiteral("12Card"));
        TextLabel gameid(nullptr, QStringLiteral("1700000000"));
        auto *board = new Card12ButtonController(&scene, &gameid);
        auto *history = new Card12HistoryController(&scene);
        scene.start();
        history->sales()->setText(QStringLiteral("70"));
        PrintQueue *queue = PrintQueue::instance();
        QSignalSpy started(queue, &PrintQueue::jobStarted);
        QSignalSpy ended(queue, &PrintQueue::jobEnded);
        QSignalSpy reportWritten(history, &HistoryController::reportWritten);
        QSignalSpy reportPrinted(history, &HistoryController::reportPrinted);

        board->SJCardClick();
        net.answer(QStringLiteral("method=buyticket"), sold("T-7001"), false);
        board->BuyTicket();
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(started.count(), 1); // the ticket is with the print action, its file unread

        history->PrintReport();
        QVERIFY(history->printing());
        QCOMPARE(reportWritten.count(), 0); // not written over the ticket still printing
        QCOMPARE(queue->pending(), 2);
        QVERIFY(!board->BuyBtn()->interactable());

        letOneGo();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(ended.at(0), (QVariantList{QStringLiteral("ticket T-7001"), true, QString()}));
        QCOMPARE(reportWritten.count(), 1); // only now
        QCOMPARE(started.count(), 2);
        // The sale ends as ever: a second after its own print.
        frames(1.1);
        QVERIFY(board->BuyBtn()->interactable());
        QVERIFY(board->printNotice()->text().isEmpty());

        letOneGo();
        QTRY_COMPARE_WITH_TIMEOUT(reportPrinted.count(), 1, 30000);
        QCOMPARE(reportPrinted.at(0), (QVariantList{true, QString()}));
        QVERIFY(!history->printing());
        const QStringList texts = printed();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.at(0).contains(QLatin1String("TID : T-7001")), qPrintable(texts.at(0)));
        QVERIFY2(!texts.at(0).contains(QLatin1String("Report")), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(1).contains(QLatin1String("Today Report:")), qPrintable(texts.at(1)));
        QVERIFY2(texts.at(1).contains(QLatin1String("Sales: 70")), qPrintable(texts.at(1)));
        QVERIFY2(!texts.at(1).contains(QLatin1String("TID")), qPrintable(texts.at(1)));
        scene.end();
    }

    void ticketWaitingWhenItsScreenClosesStillPrints()
    {
        FakeTransport net;
        auto *scene = new Scene(QStringLiteral("12Card"));
        TextLabel gameid(nullptr, QStringLiteral("1700000000"));
        auto *board = new Card12ButtonController(scene, &gameid);
        auto *history = new Card12HistoryController(scene);
        scene->start();
        PrintQueue *queue = PrintQueue::instance();
        QSignalSpy ended(queue, &PrintQueue::jobEnded);

        history->PrintReport(); // the printer is busy with the report
        board->HKCardClick();
        net.answer(QStringLiteral("method=buyticket"), sold("T-7002"), false);
        board->BuyTicket();
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(queue->pending(), 2); // the sold ticket waits behind the report

        const QPointer<Card12ButtonController> gone(board);
        scene->end(); // the agent goes back to the lobby
        delete scene;
        QVERIFY(!gone);

        letOneGo();
        letOneGo();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
        QCOMPARE(ended.at(1), (QVariantList{QStringLiteral("ticket T-7002"), true, QString()}));
        QVERIFY2(PrintLog::lines().contains(QStringLiteral("ticket T-7002 printed (its screen has closed)")),
                 qPrintable(PrintLog::lines().join(QLatin1Char('\n'))));
        QCOMPARE(StoredSettings::getString(QStringLiteral("ticket_id")), QStringLiteral("T-7002"));
        const QStringList texts = printed();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.at(0).contains(QLatin1String("Today Report:")), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(1).contains(QLatin1String("TID : T-7002")), qPrintable(texts.at(1)));
    }
};

QTEST_MAIN(TestPrintQueue)
#include "test_print_queue.moc"
