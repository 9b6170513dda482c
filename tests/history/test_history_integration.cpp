// The 12-card history window against a real gameserver over HTTPS (loopback, its own
// database and test CA): the tickets list before and after the draw, cancellations the
// server accepts and refuses, today's report and a range across a month end, and the
// report document printed through a private CUPS queue.
#include "CupsFixture.h"
#include "HistoryServerSupport.h"
#include "LiveGameTest.h"
#include "../print/PdfTools.h"

#include "core/Fields.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "scenes/card12/init12card.h"
#include "scenes/card12/Card12HistoryController.h"
#include "print/PrintDispatch.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace HistoryServer;

namespace {
// Where the 12-card ticket row shows what.
enum Pos { Id = 0, FirstStake = 1, Total = 13, Won = 14, Time = 15, Cancel = 16, GameId = 17, Result = 18 };

QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    g_messages.append(msg);
    if (g_previous)
        g_previous(type, ctx, msg);
}
bool logged(const QString &text)
{
    for (const QString &m : std::as_const(g_messages))
        if (m.contains(text))
            return true;
    return false;
}

const QString kAgent = QStringLiteral("hana");
const qint64 kOpening = 100000;
} // namespace

class TestHistoryIntegration : public LiveGameTest
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LIVE_GAMESERVER_OR_SKIP();
        QVERIFY(setUpCase());
        g_previous = qInstallMessageHandler(keepMessage);

        // Today's report counts the tickets bought here. The server's clock stands still
        // but for the draws the test moves it past, on a morning, and the terminal's today
        // is the server's: no run comes near a midnight.
        GameServerFixture::Options options;
        options.drawIntervalSeconds = 60;
        options.clockStartMs = QDateTime(QDate(2031, 5, 14), QTime(9, 30)).toMSecsSinceEpoch();
        QString error;
        QVERIFY2(m_server.start(options, &error), qPrintable(error));
        HistoryController::setToday([this] { return m_server.clockTime().date(); });
        QVERIFY(m_server.addAgent(kAgent, QStringLiteral("Hana-secret-55"), kOpening));

        m_probeScene = std::make_unique<Scene>(QStringLiteral("probe"));
        m_probe = new Probe(m_probeScene.get(), m_server);
        ServerReply r;
        QVERIFY(m_probe->ask(Protocol::login(kAgent, QStringLiteral("Hana-secret-55"), QStringLiteral("history-test-device"),
                                             QStringLiteral("Phone")), &r));
        QVERIFY2(r.success(), r.body.constData());
        StoredSettings::setString(QStringLiteral("uname"), kAgent);
        StoredSettings::setString(QStringLiteral("balance"), QString::number(kOpening));

        SceneManager::instance()->load(QStringLiteral("12Card"));
        Scene *scene = SceneManager::instance()->scene();
        QVERIFY(scene);
        m_history = qobject_cast<Card12HistoryController *>(scene->controller(QStringLiteral("history")));
        m_draw = scene->find<init12card>();
        QVERIFY(m_history && m_draw);
        QTRY_VERIFY_WITH_TIMEOUT(!m_draw->gameidLabel()->text().isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        tearDown();
        qInstallMessageHandler(g_previous);
        tearDownCase();
        QString out;
        if (m_server.port())
            QVERIFY2(m_server.admin({QStringLiteral("check")}, &out), qPrintable(out));
    }

    // A bought ticket is listed with its stakes, total and draw; after the draw the same
    // row shows the drawn card and the winnings on it.
    void ticketListedThenSettled()
    {
        const QString gid = m_probe->openForBetting(15);
        QVERIFY(!gid.isEmpty());
        Bought t{QString(), gid, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
        t.id = m_probe->buy(gid, t.stakes);
        QVERIFY(!t.id.isEmpty());
        m_bought.append(t);

        m_history->OpenTicketView();
        QVERIFY(m_history->ticketView()->shown());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(t.id), 15000);
        ListRow *row = rowOf(t.id);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(row->label(FirstStake + i)->text(), QString::number(t.stakes[i]));
        QCOMPARE(row->label(Total)->text(), QStringLiteral("78"));
        QCOMPARE(row->label(Won)->text(), QStringLiteral("0"));
        QCOMPARE(row->label(GameId)->text(), gid);
        QCOMPARE(row->label(Time)->text(),
                 QLocale::c().toString(QDateTime::fromSecsSinceEpoch(gid.toLongLong()).toLocalTime(),
                                       QStringLiteral("dd/MM/yy hh:mm:AP")));
        QCOMPARE(row->label(Result)->text(), QString()); // not drawn yet
        QVERIFY(row->button(Cancel)->interactable());

        int code = 0, ratio = 0;
        QVERIFY(m_probe->decided(gid, &code, &ratio));
        m_history->GetTickets();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(t.id) && !rowOf(t.id)->label(Result)->text().isEmpty(), 15000);
        row = rowOf(t.id);
        const QString card = m_history->getCard(code);
        QCOMPARE(row->label(Result)->text(), ratio > 1 ? card + QStringLiteral(" %1X").arg(ratio) : card);
        QCOMPARE(row->label(Won)->text(), QString::number(t.win(code, ratio)));
        QCOMPARE(row->label(Total)->text(), QStringLiteral("78"));
    }

    // Accepted: the ticket leaves the rebuilt list, the refund is in the server's
    // balance and the draw screen shows that balance.
    void cancellationAccepted()
    {
        const QString gid = m_probe->openForBetting(16);
        QVERIFY(!gid.isEmpty());
        const qint64 before = m_probe->balance();
        Bought t{QString(), gid, stakesOn({{3, 20}, {9, 5}})};
        qint64 afterPurchase = 0;
        t.id = m_probe->buy(gid, t.stakes, &afterPurchase);
        QVERIFY(!t.id.isEmpty());
        QCOMPARE(afterPurchase, before - 25);

        m_draw->GetDetails(); // the game-id label the cancellation carries
        QTRY_COMPARE_WITH_TIMEOUT(m_draw->gameidLabel()->text(), gid, 10000);
        m_history->GetTickets();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(t.id), 15000);
        const int listed = m_history->ticketlistitemHolder()->count();
        m_draw->balance->setText(QStringLiteral("stale"));

        ListRow *row = rowOf(t.id);
        row->press(Cancel);
        m_history->ConfirmCancel();
        QVERIFY(!row->button(Cancel)->interactable());
        QVERIFY(logged(QStringLiteral("Cancle Button Pressed ticket id") + t.id));

        QTRY_COMPARE_WITH_TIMEOUT(m_draw->balance->text(), QStringLiteral("Point: %1").arg(before), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_history->ticketlistitemHolder()->count(), listed - 1, 15000);
        QVERIFY(!rowOf(t.id));
        QCOMPARE(m_probe->balance(), before);
        t.cancelled = true;
        m_bought.append(t);
    }

    // Refused by the server: the pressed button stays disabled, the list keeps its rows
    // and the refusal is logged; the ticket stays sold.
    void cancellationRefused_data()
    {
        QTest::addColumn<bool>("pastDraw");
        QTest::newRow("betting closed, under 10 s to the draw") << false;
        QTest::newRow("ticket of a decided draw") << true;
    }
    void cancellationRefused()
    {
        QFETCH(bool, pastDraw);
        const QString gid = m_probe->openForBetting(15);
        QVERIFY(!gid.isEmpty());
        Bought t{QString(), gid, stakesOn({{5, 4}})};
        t.id = m_probe->buy(gid, t.stakes);
        QVERIFY(!t.id.isEmpty());
        m_bought.append(t);
        if (pastDraw) {
            int code = 0, ratio = 0;
            QVERIFY(m_probe->decided(gid, &code, &ratio));
        } else {
            QVERIFY(m_probe->closeTo(gid, 7));
        }
        // The cancellation carries the draw the label shows: wait for the answer asked now,
        // not the label an earlier draw left.
        m_draw->gameidLabel()->setText(QString());
        m_draw->GetDetails();
        QTRY_VERIFY_WITH_TIMEOUT(!m_draw->gameidLabel()->text().isEmpty(), 10000);
        if (!pastDraw)
            QCOMPARE(m_draw->gameidLabel()->text(), gid);
        m_history->GetTickets();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(t.id), 15000);

        const qint64 balance = m_probe->balance();
        QPointer<ListRow> row = rowOf(t.id);
        const int listed = m_history->ticketlistitemHolder()->count();
        g_messages.clear();
        row->press(Cancel);
        m_history->ConfirmCancel();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Test iddraw closed")), 15000);
        QVERIFY(row); // not rebuilt
        QCOMPARE(m_history->ticketlistitemHolder()->count(), listed);
        QVERIFY(!row->button(Cancel)->interactable());
        if (pastDraw)
            QCOMPARE(m_probe->balance(), balance);
        ServerReply r;
        QVERIFY(m_probe->ask(Protocol::userTickets("12cardapi.php", kAgent), &r));
        QVERIFY2(r.body.contains(QByteArray("\"id\":\"") + t.id.toLatin1() + '"'), r.body.constData());
    }

    // Today's figures are those of the tickets bought and won today, cancelled ones left out.
    void todaysReport()
    {
        const Figures f = expectedFigures([](const Bought &) { return true; });
        m_history->sales()->setText(QString());
        m_history->OpenReportView();
        QVERIFY(m_history->reportView()->shown());
        QVERIFY(!m_history->ticketView()->shown());
        QTRY_COMPARE_WITH_TIMEOUT(m_history->sales()->text(), QString::number(f.sales), 15000);
        compareLabels(f);
    }

    // The server counts by purchase date: tickets moved to both sides of the end of
    // February 2024 (a leap day) fall into exactly the ranges that hold their days.
    void rangeAcrossMonthEnd()
    {
        const QString gid = m_probe->openForBetting(15);
        QVERIFY(!gid.isEmpty());
        struct Dated { int stake; const char *at; };
        const Dated dated[] = {{5, "2024-02-29T00:00:00"}, {7, "2024-03-01T23:59:59"},
                               {11, "2024-02-28T23:59:59"}, {13, "2024-03-02T00:00:00"}};
        // All four bought while betting is open, then moved (a moved ticket's draw need not
        // be open).
        QVector<Bought> moved;
        for (const Dated &d : dated) {
            Bought t{QString(), gid, stakesOn({{int(moved.size()) + 1, d.stake}})};
            t.id = m_probe->buy(gid, t.stakes);
            QVERIFY(!t.id.isEmpty());
            moved.append(t);
        }
        for (int i = 0; i < moved.size(); ++i) {
            const QString at = QString::fromLatin1(dated[i].at);
            QString out;
            if (i == 0) // a production admin has no such command
                QVERIFY(!m_server.adminAsOperator({QStringLiteral("backdate-ticket"), moved[i].id, at}, &out));
            QVERIFY2(m_server.admin({QStringLiteral("backdate-ticket"), moved[i].id, at}, &out), qPrintable(out));
        }
        int code = 0, ratio = 0;
        QVERIFY(m_probe->decided(gid, &code, &ratio));

        struct Range { QDate from, to; QVector<int> in; };
        const Range ranges[] = {{{2024, 2, 29}, {2024, 3, 1}, {0, 1}},
                                {{2024, 2, 28}, {2024, 3, 2}, {0, 1, 2, 3}},
                                {{2024, 3, 1}, {2024, 3, 1}, {1}},
                                {{2024, 1, 1}, {2024, 2, 27}, {}}};
        for (const Range &range : ranges) {
            Figures f;
            for (int i : range.in) {
                f.sales += moved[i].total();
                f.wins += moved[i].win(code, ratio);
            }
            m_history->sales()->setText(QStringLiteral("-"));
            m_history->dateRange()->setFrom(range.from);
            m_history->dateRange()->setTo(range.to);
            m_history->ShowReport();
            QCOMPARE(m_history->formdate(), range.from.toString(Qt::ISODate));
            QCOMPARE(m_history->todate(), range.to.toString(Qt::ISODate));
            QTRY_COMPARE_WITH_TIMEOUT(m_history->sales()->text(), QString::number(f.sales), 15000);
            compareLabels(f);
        }

        // Back on today's report the moved tickets no longer count.
        const Figures today = expectedFigures([](const Bought &) { return true; });
        m_history->OpenReportView();
        QTRY_COMPARE_WITH_TIMEOUT(m_history->sales()->text(), QString::number(today.sales), 15000);
        compareLabels(today);

        // Leaves the leap-day range on the labels for the printed document.
        m_history->dateRange()->setFrom({2024, 2, 29});
        m_history->dateRange()->setTo({2024, 3, 1});
        m_history->ShowReport();
        m_rangeFigures = {moved[0].total() + moved[1].total(), moved[0].win(code, ratio) + moved[1].win(code, ratio)};
        QTRY_COMPARE_WITH_TIMEOUT(m_history->sales()->text(), QString::number(m_rangeFigures.sales), 15000);
    }

    // The document of the figures on screen, printed through CUPS and read back.
    void reportPrinted()
    {
        CupsFixture cups;
        CUPS_START_OR_SKIP(cups);
        QVERIFY(PrintDispatch::available());
        const Figures f = m_rangeFigures;
        QCOMPARE(m_history->sales()->text(), QString::number(f.sales));

        QSignalSpy printed(m_history, &HistoryController::reportPrinted);
        m_history->PrintReport();
        QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 60000);
        QVERIFY2(printed.first().at(0).toBool(), qPrintable(printed.first().at(1).toString()));
        const QString pdf = cups.waitForPrintedFile(60000);
        QVERIFY(!pdf.isEmpty());

        // textLines folds runs of blanks to one; the narrow page wraps the long range
        // paragraph, so the paragraphs are compared as one running text.
        const QString text = PdfTools::textLines(pdf).join(QLatin1Char(' '));
        const QStringList expected = {
            QStringLiteral("For Amusement Only"),
            QStringLiteral("QUORVANE"),
            QStringLiteral("Today Report: ") + m_server.clockTime().date().toString(QStringLiteral("dd/MM/yy")),
            QStringLiteral("Date From: 2024-02-29 Date To: 2024-03-01"),
            QStringLiteral("Agent Name: ") + kAgent,
            QStringLiteral("Sales: %1 Win: %2").arg(f.sales).arg(f.wins),
            QStringLiteral("Claim: %1 End: %2").arg(f.wins).arg(f.sales - f.wins),
            QStringLiteral("Comm: %1 Ntp: %2").arg(f.commission()).arg(f.sales - f.wins - f.commission()),
        };
        QCOMPARE(text, expected.join(QLatin1Char(' ')));
    }

private:
    struct Figures
    {
        qint64 sales = 0;
        qint64 wins = 0;
        qint64 commission() const { return sales * 10 / 100; } // the default 10 %, rounded down
    };

    // Sales and wins of the remembered tickets that are not cancelled, each draw's result
    // read from the server's result list (the clock moved past draws still ahead).
    template<typename Pred>
    Figures expectedFigures(Pred pred)
    {
        Figures f;
        for (const Bought &t : std::as_const(m_bought)) {
            if (t.cancelled || !pred(t))
                continue;
            int code = 0, ratio = 0;
            if (!m_probe->decided(t.gid, &code, &ratio))
                qWarning() << "draw" << t.gid << "not decided";
            f.sales += t.total();
            f.wins += t.win(code, ratio);
        }
        return f;
    }

    void compareLabels(const Figures &f)
    {
        QCOMPARE(m_history->name()->text(), kAgent);
        QCOMPARE(m_history->sales()->text(), QString::number(f.sales));
        QCOMPARE(m_history->win()->text(), QString::number(f.wins));
        QCOMPARE(m_history->claim()->text(), QString::number(f.wins));
        QCOMPARE(m_history->endLabel()->text(), QString::number(f.sales - f.wins));
        QCOMPARE(m_history->comm()->text(), QString::number(f.commission()));
        QCOMPARE(m_history->ntp()->text(), QString::number(f.sales - f.wins - f.commission()));
    }

    ListRow *rowOf(const QString &ticketId) const
    {
        ListContainer *list = m_history->ticketlistitemHolder();
        for (int i = 0; i < list->count(); ++i)
            if (list->row(i)->label(Id)->text() == ticketId)
                return list->row(i);
        return nullptr;
    }

    GameServerFixture m_server;
    std::unique_ptr<Scene> m_probeScene;
    Probe *m_probe = nullptr;
    Card12HistoryController *m_history = nullptr;
    init12card *m_draw = nullptr;
    QVector<Bought> m_bought;
    Figures m_rangeFigures;
};

QTEST_MAIN(TestHistoryIntegration)
#include "test_history_integration.moc"
