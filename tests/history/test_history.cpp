// The history window's controllers against canned answers: the per-game tables, the two
// lists, the cancellation and the report figures. Runs with TZ=UTC so that the time texts
// are those of a known instant.
#include "FakeTransport.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "scenes/card52/Card52HistoryController.h"
#include "scenes/number/NumHistoryController.h"
#include "scenes/SceneCatalog.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <ctime>
#include <memory>

using Labels = QMap<int, QString>;

namespace {
// 2022-11-21 19:05:00 UTC
constexpr qint64 kInstant = 1669057500;

// The game text must match one of the three card names exactly, since anything else gets the
// number controller. Callers that pass a scene leave the result to it, while a caller passing null
// has to delete it.
HistoryController *makeHistory(Scene *s, const QString &game)
{
    if (game == u"12card")
        return new Card12HistoryController(s);
    if (game == u"16card")
        return new Card16HistoryController(s);
    if (game == u"52card")
        return new Card52HistoryController(s);
    return new NumHistoryController(s);
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// One ticket with every stake different: "noK" is K * 10 as text.
QJsonObject ticket(const QString &id, int stakes, const QJsonValue &result, const QJsonValue &xratio,
                   const QJsonValue &gameId = QString::number(kInstant))
{
    // The total is fixed at 150 and is not the sum of the stakes (twelve of them add up to 780),
    // so a row showing 150 proves that the figure is read from the answer and not added up.
    QJsonObject t{{"id", id}, {"total", "150"}, {"win_amount", "40"}, {"game_id", gameId},
                  {"xratio", xratio}, {"result", result}};
    // Keys count from 1 like the card codes, so no12 is "120" and a label that reads its
    // neighbour's stake shows a wrong value.
    for (int k = 1; k <= stakes; ++k)
        t.insert(QStringLiteral("no%1").arg(k), QString::number(k * 10));
    return t;
}

QByteArray ticketsAnswer(const QJsonArray &tickets) { return json({{"message", "success"}, {"tickets", tickets}}); }

// A child without a label counts as a button, and a label with empty text stays in the list as an
// empty string, so positions are kept when the texts are joined.
QStringList texts(const ListRow *row)
{
    QStringList out;
    for (int i = 0; i < row->childCount(); ++i)
        out.append(row->label(i) ? row->label(i)->text() : QStringLiteral("<button>"));
    return out;
}
} // namespace

// Qt Test runs these slots in order, once per row where a matching _data slot fills a table. A
// test creates a controller in the scene, calls it as the window would, and then plays the server
// through m_net: either answers are registered ahead with answer() and handed over by
// deliverAll(), or one waiting request is settled with respond() or respondFailure(). Nothing
// arrives by itself, so the state between sending and answering can be checked. The settings
// written at the start are shared by the tests, the transport and scene are not.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings directory has to be in place before uname is stored, otherwise the name
        // would not go into the temporary directory.
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        // The space is deliberate: the expected URLs contain agent%207, so a name put into a query
        // without encoding fails the comparison.
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent 7"));
    }

    // Runs before each test row, so request counts start at zero and no row sees another's pending
    // requests.
    void init()
    {
        m_net = std::make_unique<FakeTransport>();
        m_scene = std::make_unique<Scene>(QStringLiteral("history"));
    }
    // Runs after a failed row too, which is why the fixed date is taken back here and not at the
    // end of the tests that set it. The scene goes before the transport, so that controllers end
    // while the transport they asked still exists.
    void cleanup()
    {
        m_scene.reset();
        m_net.reset();
        HistoryController::setToday(nullptr);
    }

    // Codes are 1-based, and a code outside a game's table must give an empty name. The rows sit
    // on the edges of the tables, where an index off by one shows.
    void cardNames_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("12 first") << "12card" << 1 << "JS";
        QTest::newRow("12 last") << "12card" << 12 << "KH";
        QTest::newRow("12 has no aces") << "12card" << 13 << "";
        QTest::newRow("12 zero") << "12card" << 0 << "";
        // The 16-card game keeps the codes 1 to 12 of the 12-card game and adds the aces behind
        // them, from 13 to 16.
        QTest::newRow("16 face") << "16card" << 5 << "QD";
        QTest::newRow("16 AS") << "16card" << 13 << "AS";
        QTest::newRow("16 AH") << "16card" << 16 << "AH";
        QTest::newRow("16 beyond") << "16card" << 17 << "";
        // Here the codes run in suits of thirteen from ace to king: spades from 1, diamonds from
        // 14, clubs from 27, hearts from 40. The ten of clubs is 27 + 9 = 36.
        QTest::newRow("52 QS") << "52card" << 12 << "QS";
        QTest::newRow("52 KS") << "52card" << 13 << "KS";
        QTest::newRow("52 AD") << "52card" << 14 << "AD";
        QTest::newRow("52 10C") << "52card" << 36 << "10C";
        QTest::newRow("52 AH") << "52card" << 40 << "AH";
        QTest::newRow("52 KH") << "52card" << 52 << "KH";
        QTest::newRow("52 beyond") << "52card" << 53 << "";
        // The name is the digit one below the code: 1 gives "0" and 10 gives "9".
        QTest::newRow("number 0") << "number" << 1 << "0";
        QTest::newRow("number 9") << "number" << 10 << "9";
        QTest::newRow("number beyond") << "number" << 11 << "";
        QTest::newRow("negative") << "number" << -1 << "";
    }
    void cardNames()
    {
        QFETCH(QString, game);
        QFETCH(int, code);
        QFETCH(QString, name);
        // getCard works without a scene, and with none to own the controller the pointer has to.
        std::unique_ptr<HistoryController> h(makeHistory(nullptr, game));
        QCOMPARE(h->getCard(code), name);
    }

    // The newest draw leads the answer and is left out; the rest keep the answer's order.
    void resultsList_data()
    {
        // The body is raw bytes and not a JSON object, so that broken and non-JSON answers fit in
        // the same table.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows"); // "time|card|multiplier" per row
        // Result and ratio are QJsonValue because the answer may carry them as numbers or as text;
        // both must list alike.
        auto entry = [](qint64 id, const QJsonValue &result, const QJsonValue &ratio) {
            return QJsonObject{{"game_id", id}, {"result", result}, {"ratio", ratio}};
        };
        const QString t = QStringLiteral("21/11/22 || 07:05:PM");
        QTest::newRow("one entry lists nothing") << json({{"results", QJsonArray{entry(kInstant, 1, 1)}}}) << QStringList();
        // The first entry is dropped by its place, not by its time. Ratios 1 and 0 both read "N",
        // 3 reads "3 X", and the last entry, sixty seconds later and given as text, reads 07:06
        // with "2 X".
        QTest::newRow("five entries list four")
            << json({{"results", QJsonArray{entry(1, 1, 1), entry(kInstant, 12, 1), entry(kInstant, 3, 0),
                                            entry(kInstant, 5, 3), entry(kInstant + 60, "7", "2")}}})
            << QStringList{t + "|KH|N", t + "|KS|N", t + "|QD|3 X", "21/11/22 || 07:06:PM|JC|2 X"};
        // Code 13 has no name in this game, yet the row stays with an empty card between the
        // separators. A negative ratio counts as no multiplier.
        QTest::newRow("card outside the table, morning time")
            << json({{"results", QJsonArray{entry(0, 1, 1), entry(kInstant - 12 * 3600, 13, -4)}}})
            << QStringList{"21/11/22 || 07:05:AM||N"};
        // 1669075200 is 00:00 UTC on 22 November 2022 and 1669118400 is twelve hours later. Both
        // hours must be written as 12, with AM and PM telling them apart.
        QTest::newRow("midnight and noon on the 12-hour clock")
            << json({{"results", QJsonArray{entry(0, 1, 1), entry(1669075200, 1, 1), entry(1669118400, 1, 1)}}})
            << QStringList{"22/11/22 || 12:00:AM|JS|N", "22/11/22 || 12:00:PM|JS|N"};
        QTest::newRow("no results key") << json({{"message", "x"}}) << QStringList();
        QTest::newRow("results not an array") << json({{"results", "none"}}) << QStringList();
        // The leading object is the one left out as newest, so of the four entries just the last
        // makes a row.
        QTest::newRow("entries that are no objects are skipped")
            << json({{"results", QJsonArray{entry(0, 1, 1), 5, "x", entry(kInstant, 2, 1)}}}) << QStringList{t + "|QS|N"};
        QTest::newRow("not an object") << QByteArray("[1,2,3]") << QStringList();
        QTest::newRow("broken json") << QByteArray("{\"results\": [") << QStringList();
    }
    void resultsList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        auto *h = new Card12HistoryController(m_scene.get());
        m_net->answer(QStringLiteral("getallresult"), body);
        h->GetResults();
        // The request goes out within GetResults, while rows appear when deliverAll hands over the
        // answer; its return value is the number of answers delivered.
        QCOMPARE(m_net->count(QStringLiteral("getallresult")), 1);
        QCOMPARE(m_net->deliverAll(), 1);
        QStringList got;
        for (int i = 0; i < h->resultlistitemHolder()->count(); ++i)
            got.append(texts(h->resultlistitemHolder()->row(i)).join(QLatin1Char('|')));
        QCOMPARE(got, rows);
    }

    // One ticket answer per game; every label of the row at its position.
    void ticketRows_data()
    {
        // The labels column maps a child position in the row to its expected text. Positions not
        // in the map are not compared, but childCount still catches a child added or missing.
        QTest::addColumn<QString>("game");
        QTest::addColumn<QJsonObject>("ticket");
        QTest::addColumn<Labels>("labels");
        QTest::addColumn<int>("childCount");
        QTest::addColumn<int>("cancel");
        const QString time = QStringLiteral("21/11/22 07:05:PM");

        QMap<int, QString> c12{{0, "T7"}, {13, "150"}, {14, "40"}, {15, time}, {17, "1669057500"}, {18, "KH 2X"}};
        for (int k = 1; k <= 12; ++k)
            c12.insert(k, QString::number(k * 10));
        // Layout of this row: id at 0, stakes at 1 to 12, total, winnings and time at 13 to 15,
        // the cancel button at 16, the game id at 17 and the result at 18. Code 12 with multiplier
        // 2 becomes "KH 2X".
        QTest::newRow("12-card, multiplied") << "12card" << ticket("T7", 12, 12, 2) << c12 << 19 << 16;
        c12[18] = "KH";
        // A multiplier of 1 is not written out, so the result is the bare card name.
        QTest::newRow("12-card, xratio 1") << "12card" << ticket("T7", 12, 12, 1) << c12 << 19 << 16;
        QMap<int, QString> odd = c12;
        odd[15] = "";
        odd[17] = "next draw";
        odd[18] = "";
        // The game id doubles as the draw time in seconds. Text that is no number is still shown
        // as it is at 17, but leaves the time at 15 empty; a null result leaves 18 empty.
        QTest::newRow("12-card, game id not a number, no result")
            << "12card" << ticket("T7", 12, QJsonValue(), QJsonValue(), "next draw") << odd << 19 << 16;

        // The number game shares the 12-card row layout, twelve stakes included. Just the result
        // differs: code 10 is the digit 9, and the multiplier "3" arrives as text.
        QMap<int, QString> num = c12;
        num[17] = "1669057500";
        num[18] = "9 3X";
        QTest::newRow("number") << "number" << ticket("T7", 12, 10, "3") << num << 19 << 16;

        QMap<int, QString> c16{{0, QString()}, {1, "T7"}, {18, "KH"}, {19, "TOTAL: 150"}, {20, "WON: 40"},
                               {21, time}, {23, QString()}, {24, "2 X"}};
        // Everything sits one position later than in the 12-card row because child 0 is an empty
        // label: stake no1 is at 2 and no16 at 17.
        for (int k = 1; k <= 16; ++k)
            c16.insert(k + 1, QString::number(k * 10));
        QTest::newRow("16-card") << "16card" << ticket("T7", 16, 12, 2) << c16 << 25 << 22;
        // Result and multiplier have labels of their own here, 18 and 24, and a multiplier of 0
        // reads "N" where the 12-card row would leave it out.
        c16[18] = "AH";
        c16[24] = "N";
        QTest::newRow("16-card, ace, no multiplier") << "16card" << ticket("T7", 16, 16, 0) << c16 << 25 << 22;

        // Labels in the board's rows (spades, hearts, clubs, diamonds), stakes by card code.
        QMap<int, QString> c52{{1, "id: T7"}, {2, time}, {3, "Result: QS 2X"}, {4, "Total: 150"}, {5, "Won: 40"},
                               {6, "AS: 10"}, {15, "10S: 100"}, {18, "KS: 130"}, {19, "AH: 400"}, {31, "KH: 520"},
                               {32, "AC: 270"}, {44, "KC: 390"}, {45, "AD: 140"}, {57, "KD: 260"}};
        // The button comes first and five header labels follow, so the cards fill 6 to 57. The
        // king of clubs is in the third row, at 6 + 26 + 12 = 44, while its stake comes from code
        // 39 and is 390. Position and code therefore must not be used for each other.
        QTest::newRow("52-card") << "52card" << ticket("T7", 52, 12, 2) << c52 << 58 << 0;
        c52[3] = "Result: AH";
        QTest::newRow("52-card, xratio 1") << "52card" << ticket("T7", 52, 40, 1) << c52 << 58 << 0;
    }
    void ticketRows()
    {
        QFETCH(QString, game);
        QFETCH(QJsonObject, ticket);
        QFETCH(Labels, labels);
        QFETCH(int, childCount);
        QFETCH(int, cancel);
        HistoryController *h = makeHistory(m_scene.get(), game);
        m_net->answer(QStringLiteral("getusertickets"), ticketsAnswer({ticket}));
        h->GetTickets();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 1);
        const ListRow *row = h->ticketlistitemHolder()->row(0);
        QCOMPARE(row->childCount(), childCount);
        // The cancel position is checked to hold a button before its state is read, and a freshly
        // listed ticket must be cancellable.
        QVERIFY(row->button(cancel));
        QVERIFY(row->button(cancel)->interactable());
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            // The label must exist before its text is read in the next check; the message names
            // the position that failed.
            QVERIFY2(row->label(it.key()), qPrintable(QString::number(it.key())));
            QCOMPARE(row->label(it.key())->text(), it.value());
        }
        // The layout's row delegate reads the same positions.
        const QVariantMap layout = h->ticketLayout();
        // These two values must change together with the row built by the controller, or the
        // delegate would draw the button in the wrong place.
        QCOMPARE(layout.value("cancel").toInt(), cancel);
        QCOMPARE(layout.value("childCount").toInt(), childCount);
    }

    void startAsksForEverything()
    {
        // The date has to be fixed before the controller is created, because its printed range is
        // compared before the scene starts.
        HistoryController::setToday([] { return QDate(2024, 12, 31); });
        auto *h = new NumHistoryController(m_scene.get());
        QCOMPARE(h->formdate(), QStringLiteral("31/12/24"));
        QCOMPARE(h->todate(), QStringLiteral("31/12/24"));
        m_scene->start();
        QCOMPARE(h->path(), m_dir.path() + QStringLiteral("/Ticket.pdf"));
        // The comparison covers the order as well as the texts. The end date of today's report is
        // the following day, and the last day of the year shows that month and year roll over.
        QCOMPARE(m_net->requests, QStringList({
            "https://server.test/cp/api/numberapi.php?method=getallresult",
            "https://server.test/cp/api/numberapi.php?method=getusertickets&dealer=agent%207",
            "https://server.test/cp/api/numberapi.php?method=getreport&player=agent%207&startdate=2024-12-31&endate=2025-01-01",
        }));
        // Today's report leaves the printed range alone.
        QCOMPARE(h->formdate(), QStringLiteral("31/12/24"));
    }

    // Opening a view sends that view's own request again and hides the other two. The scene is not
    // started here, so the counts contain no start-up requests.
    void views()
    {
        auto *h = new Card16HistoryController(m_scene.get());
        auto *window = new Panel(h, true);
        h->setHistoryWindow(window);
        h->OpenResultView();
        QCOMPARE(m_net->count("getallresult"), 1);
        QVERIFY(!h->ticketView()->shown() && h->resultView()->shown() && !h->reportView()->shown());
        h->OpenReportView();
        QCOMPARE(m_net->count("getreport"), 1);
        QVERIFY(!h->ticketView()->shown() && !h->resultView()->shown() && h->reportView()->shown());
        h->OpenTicketView();
        QCOMPARE(m_net->count("getusertickets"), 1);
        QVERIFY(h->ticketView()->shown() && !h->resultView()->shown() && !h->reportView()->shown());
        h->CloseHistory();
        QVERIFY(!window->shown());
    }

    // A list is cleared when its request is sent: a failed or unreadable answer leaves it empty.
    void failedRequestLeavesListEmpty_data()
    {
        QTest::addColumn<bool>("transferFails");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("transfer failed") << true << QByteArray();
        QTest::newRow("broken json") << false << QByteArray("{\"tickets\":");
        QTest::newRow("html error page") << false << QByteArray("<html>502</html>");
    }
    void failedRequestLeavesListEmpty()
    {
        QFETCH(bool, transferFails);
        QFETCH(QByteArray, body);
        auto *h = new Card12HistoryController(m_scene.get());
        // With false the answer serves one request. The second GetTickets then stays pending, and
        // the test can look at the list before settling it by hand.
        m_net->answer("getusertickets", ticketsAnswer({ticket("1", 12, 1, 1), ticket("2", 12, 2, 1)}), false);
        h->GetTickets();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 2);
        h->GetTickets();
        // Checked before any answer to the second request: the old rows are gone as soon as it is
        // sent.
        QCOMPARE(h->ticketlistitemHolder()->count(), 0);
        // Both calls return whether a waiting request matched, so this also proves that the second
        // request was sent.
        QVERIFY(transferFails ? m_net->respondFailure("getusertickets") : m_net->respond("getusertickets", body));
        QCOMPARE(m_net->deliverAll(), 0); // nothing else was asked
        QCOMPARE(h->ticketlistitemHolder()->count(), 0);
    }

    // Two requests in flight for one list both add their rows when they arrive.
    void overlappingRequestsBothAdd()
    {
        // Clearing happens at sending and not on arrival, so the second answer finds the first
        // one's row and adds to it.
        auto *h = new Card12HistoryController(m_scene.get());
        h->GetTickets();
        h->GetTickets();
        QVERIFY(m_net->respond("getusertickets", ticketsAnswer({ticket("1", 12, 1, 1)})));
        QVERIFY(m_net->respond("getusertickets", ticketsAnswer({ticket("2", 12, 1, 1)})));
        QCOMPARE(h->ticketlistitemHolder()->count(), 2);
    }

    void cancellation_data()
    {
        // The log column is the info message expected with the answer, "Test id" followed by the
        // server's message; empty means none is awaited. The match on "success" is case-sensitive,
        // so "Success" is handled as a refusal.
        QTest::addColumn<int>("outcome"); // 0 answer body, 1 transfer failed
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QString>("log");
        QTest::newRow("accepted") << 0 << QByteArray(R"({"message":"success"})") << true << QString();
        QTest::newRow("refused") << 0 << QByteArray(R"({"message":"draw closed"})") << false << "Test iddraw closed";
        QTest::newRow("success with another case") << 0 << QByteArray(R"({"message":"Success"})") << false << "Test idSuccess";
        QTest::newRow("transfer failed") << 1 << QByteArray() << false << QString();
        QTest::newRow("broken json") << 0 << QByteArray("{\"message\":") << false << QString();
    }
    void cancellation()
    {
        QFETCH(int, outcome);
        QFETCH(QByteArray, body);
        QFETCH(bool, rebuilt);
        QFETCH(QString, log);
        auto *h = new Card12HistoryController(m_scene.get());
        QSignalSpy balanceRefreshes(h, &HistoryController::balanceChanged); // the scene's draw screen asks
        // The cancel request takes its game id from this label and not from the ticket: the
        // ticket's draw is 1669057500, the URL below carries 1669057560. The price is the ticket's
        // total.
        auto *gameid = new TextLabel(h, QStringLiteral("1669057560"));
        h->setGameidText(gameid);
        // This answer is not limited to one use, so it also serves the rebuilt list, which is why
        // two tickets are listed again after an accepted cancellation.
        m_net->answer("getusertickets", ticketsAnswer({ticket("1234", 12, 12, 1), ticket("99", 12, 1, 1)}));
        h->GetTickets();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 2);
        // Kept to tell whether the list was rebuilt. After a rebuild this row is no longer in the
        // list, so the pointer is used just in the branch without one.
        ListRow *row = h->ticketlistitemHolder()->row(0);

        // ignoreMessage has to come before the call that logs, and the test fails if the message
        // does not come, so the odd spelling must match the controller's text.
        QTest::ignoreMessage(QtInfoMsg, "Cancle Button Pressed ticket id1234");
        row->press(16);
        h->ConfirmCancel();
        QVERIFY(!row->button(16)->interactable()); // at once, before any answer
        QCOMPARE(m_net->requests.last(), QStringLiteral("https://server.test/cp/api/12cardapi.php?method=cancleticket"
                                                        "&dealer=agent%207&ticketid=1234&price=150&gameid=1669057560"));
        row->press(16); // a disabled button does nothing
        // With no ticket waiting for confirmation this must send nothing; the count of one below
        // proves it.
        h->ConfirmCancel();
        QVERIFY(!h->cancelConfirm()->shown());
        QCOMPARE(m_net->count("cancleticket"), 1);

        if (!log.isEmpty())
            QTest::ignoreMessage(QtInfoMsg, qPrintable(log));
        QVERIFY(outcome == 1 ? m_net->respondFailure("cancleticket") : m_net->respond("cancleticket", body));
        // Acceptance alone triggers a new list request and a balance refresh. A plain transfer
        // failure triggers neither, unlike the unknown delivery in lostCancellation.
        QCOMPARE(m_net->deliverAll(), rebuilt ? 1 : 0); // the rebuilt list's request
        QCOMPARE(m_net->count("getusertickets"), rebuilt ? 2 : 1);
        QCOMPARE(balanceRefreshes.size(), rebuilt ? 1 : 0);
        if (rebuilt) {
            QCOMPARE(h->ticketlistitemHolder()->count(), 2);
            QVERIFY(h->ticketlistitemHolder()->row(0)->button(16)->interactable());
        } else {
            // Same row object, so the list was left alone. The button of the tried ticket stays
            // disabled while its neighbour can still be cancelled.
            QCOMPARE(h->ticketlistitemHolder()->row(0), row);
            QVERIFY(!row->button(16)->interactable());
            QVERIFY(h->ticketlistitemHolder()->row(1)->button(16)->interactable());
        }
    }

    // A cancellation whose answer is lost is settled from the ticket list, which the history
    // then shows: gone from any list, it is cancelled; still listed, it is still valid only in
    // a list asked once the settle time has passed. `lists` answers the reads in turn (the
    // last one again after those; an empty one fails).
    void lostCancellation_data()
    {
        QTest::addColumn<QList<QByteArray>>("lists");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("cancelled");
        // How many list requests the controller makes before it decides. A read that fails counts
        // too, hence 2 for an empty list followed by one without the ticket.
        QTest::addColumn<int>("reads");
        using L = QList<QByteArray>;
        const QByteArray gone = ticketsAnswer({ticket("99", 12, 1, 1)});
        const QByteArray listed = ticketsAnswer({ticket("1234", 12, 12, 1), ticket("99", 12, 1, 1)});
        const QString done = QStringLiteral("Ticket 1234 is cancelled.");
        const QString unknown = QStringLiteral("Cancellation of ticket 1234 unknown. Open Tickets again to check.");
        // Absence settles the matter at the first read, without waiting for the settle time.
        QTest::newRow("gone from the list") << L{gone} << done << true << 1;
        // The server committed it a moment after the answer was lost.
        QTest::newRow("gone from the third list") << L{listed, listed, gone} << done << true << 3;
        QTest::newRow("gone after a list that failed") << L{QByteArray(), gone} << done << true << 2;
        QTest::newRow("still listed") << L{listed} << "Ticket 1234 was not cancelled: it is still valid." << false << 5;
        QTest::newRow("the list fails") << L{QByteArray()} << unknown << false << 5;
        // Valid JSON without a tickets list must not be taken for a list the ticket is gone from,
        // or an error answer would be reported as a cancellation.
        QTest::newRow("no list in the answer") << L{QByteArray(R"({"message":"unknown agent"})")} << unknown << false << 5;
    }
    void lostCancellation()
    {
        QFETCH(QList<QByteArray>, lists);
        QFETCH(QString, notice);
        QFETCH(bool, cancelled);
        QFETCH(int, reads);
        auto *h = new Card12HistoryController(m_scene.get());
        QSignalSpy balanceRefreshes(h, &HistoryController::balanceChanged); // the scene's draw screen asks
        // Used up by the first GetTickets, so the controller's later reads stay pending for the
        // loop below to answer.
        m_net->answer("getusertickets", ticketsAnswer({ticket("1234", 12, 12, 1), ticket("99", 12, 1, 1)}), false);
        h->GetTickets();
        QCOMPARE(m_net->deliverAll(), 1);
        ListRow *row = h->ticketlistitemHolder()->row(0);
        QStringList notices;
        // Collects each text the notice passes through, so that a premature "still valid" later
        // replaced by another text is caught as well.
        connect(h->cancelNotice(), &TextLabel::textChanged, this, [&] { notices.append(h->cancelNotice()->text()); });
        row->press(16);
        h->ConfirmCancel();
        const double sentAt = FrameClock::instance()->seconds();
        // Delivery::Unknown says the server may have acted on the request, and this is what makes
        // the controller check the ticket list.
        QVERIFY(m_net->respondFailure("cancleticket", QStringLiteral("connection closed without an answer"),
                                      HttpResult::Delivery::Unknown));
        QCOMPARE(h->cancelNotice()->text(), QStringLiteral("No answer to the cancellation of ticket 1234. Asking the server..."));
        QCOMPARE(h->cancelNotice()->color(), StatusColor::pending());
        // The two waiting texts are recognised by how they begin; any other text is taken as the
        // final verdict.
        const auto settled = [&] { return !h->cancelNotice()->text().startsWith(QStringLiteral("Still checking"))
                                          && !h->cancelNotice()->text().startsWith(QStringLiteral("No answer")); };
        QList<double> askedAt;
        // The bound stops the test if no verdict comes: 400 steps of 0.1 s are at most 40 s on the
        // frame clock.
        for (int i = 0; i < 400 && !settled(); ++i) {
            // One getusertickets request belongs to the first listing, hence the minus one. More
            // than have been answered means a new read is waiting.
            if (m_net->count("getusertickets") - 1 > askedAt.size()) {
                askedAt.append(FrameClock::instance()->seconds() - sentAt);
                // The entry just added makes size() - 1 the index of this read. With one list
                // given, the fifth read asks for index 4 and falls back to the last entry.
                const QByteArray list = lists.value(askedAt.size() - 1, lists.last());
                QVERIFY(list.isEmpty() ? m_net->respondFailure("getusertickets") : m_net->respond("getusertickets", list));
                // Goes back to the loop condition first, because this answer may have settled the
                // matter and rebuilt the list, and then the old row must not be looked at.
                continue;
            }
            // Meanwhile the row stays as it was, its button unusable, the notice amber.
            QCOMPARE(h->ticketlistitemHolder()->row(0), row);
            QVERIFY(!row->button(16)->interactable());
            QCOMPARE(h->cancelNotice()->color(), StatusColor::pending());
            // Frame time is moved by hand; the controller's waits between reads pass with it and
            // the test does not sleep.
            FrameClock::instance()->advance(0.1);
        }
        QCOMPARE(h->cancelNotice()->text(), notice);
        QCOMPARE(askedAt.size(), reads);
        QCOMPARE(notices.count(QStringLiteral("Ticket 1234 was not cancelled: it is still valid.")), notice.contains("still valid") ? 1 : 0);
        // A verdict other than cancelled needs a last read at or after the settle time. The small
        // tolerance absorbs the rounding of many added 0.1 s steps.
        if (!cancelled)
            QVERIFY2(askedAt.last() >= StaticStrings::settleSeconds - 1e-6, qPrintable(QString::number(askedAt.last())));
        QCOMPARE(h->cancelNotice()->color(), cancelled ? StatusColor::done() : StatusColor::refused());
        QCOMPARE(m_net->count("cancleticket"), 1); // never sent again
        // After the verdict no further read may be waiting. This has to stand before
        // OpenTicketView below, which sends a new request.
        QCOMPARE(m_net->pendingCount(), 0);
        QCOMPARE(balanceRefreshes.size(), cancelled ? 1 : 0);
        // Tells the cases apart by the raw bytes of the last answer: a real list contains the key,
        // while a failed read or the error answer does not.
        if (lists.last().contains("tickets")) {
            // The list shown is the server's; a ticket still valid can be cancelled again.
            QCOMPARE(h->ticketlistitemHolder()->count(), cancelled ? 1 : 2);
            QCOMPARE(h->ticketlistitemHolder()->row(0)->label(0)->text(), cancelled ? QStringLiteral("99") : QStringLiteral("1234"));
            QVERIFY(h->ticketlistitemHolder()->row(0)->button(16)->interactable());
        } else {
            QCOMPARE(h->ticketlistitemHolder()->row(0), row); // as it was
        }
        // The notice lasts until the ticket view is opened again, which is also what the "unknown"
        // text asks the user to do.
        h->OpenTicketView();
        QVERIFY(h->cancelNotice()->text().isEmpty());
    }

    // Without the game's draw screen in the scene the balance refresh is skipped.
    void acceptedCancellationWithoutDrawScreen()
    {
        auto *h = new Card52HistoryController(m_scene.get());
        m_net->answer("getusertickets", ticketsAnswer({ticket("5", 52, 1, 1)}));
        m_net->answer("cancleticket", R"({"message":"success"})");
        h->GetTickets();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 1);
        // In the 52-card row the cancel button is child 0, not 16.
        h->ticketlistitemHolder()->row(0)->press(0);
        h->ConfirmCancel();
        QCOMPARE(m_net->deliverAll(), 2); // the cancellation, then the rebuilt list
        QCOMPARE(m_net->count("getusertickets"), 2);
        // No game id label was set on this controller, so the parameter is sent with an empty
        // value.
        QVERIFY(m_net->requests.contains("https://server.test/cp/api/52cardapi.php?method=cancleticket&dealer=agent%207"
                                         "&ticketid=5&price=150&gameid="));
    }

    void reportLabels_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("labels"); // name, sales, win, claim, end, comm, ntp
        // Win and claim are both filled from twins, so 120 appears twice. Text and numbers are
        // accepted alike, and 25.5 keeps its fraction.
        QTest::newRow("texts and numbers")
            << QByteArray(R"({"tsales":"500","twins":120,"end":"380","tcomission":25.5,"ntp":"355"})")
            << QStringList{"agent 7", "500", "120", "120", "380", "25.5", "355"};
        // In a readable object a missing key empties its label, whereas an unreadable answer
        // leaves the labels untouched, the name included.
        QTest::newRow("message is not looked at")
            << QByteArray(R"({"message":"error","tsales":"1"})") << QStringList{"agent 7", "1", "", "", "", "", ""};
        const QStringList before{"old", "old", "old", "old", "old", "old", "old"};
        QTest::newRow("broken json keeps the figures") << QByteArray("{\"tsales\":") << before;
        QTest::newRow("no object keeps the figures") << QByteArray("Service Unavailable") << before;
    }
    void reportLabels()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, labels);
        auto *h = new Card16HistoryController(m_scene.get());
        const QList<TextLabel *> fields{h->name(), h->sales(), h->win(), h->claim(), h->endLabel(), h->comm(), h->ntp()};
        // The marker text distinguishes a label that was set to empty from one that was never
        // written.
        for (TextLabel *l : fields)
            l->setText(QStringLiteral("old"));
        h->getTodayReport();
        QVERIFY(m_net->respond("getreport", body));
        QStringList got;
        for (TextLabel *l : fields)
            got.append(l->text());
        QCOMPARE(got, labels);
    }

    // ShowReport needs both dates. Without them it logs the from date followed by "StartDate" and
    // leaves the printed range at today's.
    void dateRangeReport()
    {
        HistoryController::setToday([] { return QDate(2022, 11, 21); });
        auto *h = new Card52HistoryController(m_scene.get());
        h->sales()->setText(QStringLiteral("old"));

        // Only the from date chosen: nothing is sent.
        h->dateRange()->chooseFrom(2024, 3, 1);
        QTest::ignoreMessage(QtInfoMsg, "2024-03-01StartDate");
        h->ShowReport();
        h->dateRange()->clearFrom();
        h->dateRange()->chooseTo(2024, 3, 3);
        QTest::ignoreMessage(QtInfoMsg, "StartDate");
        h->ShowReport();
        QCOMPARE(m_net->requests.size(), 0);
        QCOMPARE(h->formdate(), QStringLiteral("21/11/22"));

        h->dateRange()->chooseFrom(2024, 3, 1);
        QTest::ignoreMessage(QtInfoMsg, "Get Report Called");
        h->ShowReport();
        // The chosen end date is sent as it is, 2024-03-03, while today's report sends the day
        // after.
        QCOMPARE(m_net->requests, QStringList({"https://server.test/cp/api/52cardapi.php?method=getreport"
                                               "&player=agent%207&startdate=2024-03-01&endate=2024-03-03"}));
        // A chosen range is printed in the form used in the request, not in the day/month/year
        // form of the initial range.
        QCOMPARE(h->formdate(), QStringLiteral("2024-03-01"));
        QCOMPARE(h->todate(), QStringLiteral("2024-03-03"));
        // A failed request keeps the new range and the old figures.
        QVERIFY(m_net->respondFailure("getreport"));
        QCOMPARE(h->sales()->text(), QStringLiteral("old"));
        QCOMPARE(h->formdate(), QStringLiteral("2024-03-01"));
    }

    // Two report answers in flight: the labels show the one that arrived last.
    void lastReportAnswerWins()
    {
        auto *h = new Card12HistoryController(m_scene.get());
        h->getTodayReport();
        h->dateRange()->chooseFrom(2024, 1, 30);
        h->dateRange()->chooseTo(2024, 2, 2);
        h->ShowReport();
        // The range request is picked by its start date, because "getreport" matches both. That
        // leaves today's as the one request the next line can answer, though it was sent first.
        QVERIFY(m_net->respond("startdate=2024-01-30", R"({"tsales":"range"})"));
        QVERIFY(m_net->respond("getreport", R"({"tsales":"today"})"));
        QCOMPARE(h->sales()->text(), QStringLiteral("today"));
    }

    void dateRangePicks()
    {
        DateRange r;
        r.chooseFrom(2024, 2, 30); // no such day: nothing changes
        QVERIFY(!r.fromChosen());
        // pick() sets the from date first and then the to date, as taps on a calendar do.
        r.pick(2024, 3, 10);
        QVERIFY(r.fromChosen() && !r.toChosen());
        r.pick(2024, 3, 2); // before the from date: the range turns round
        QCOMPARE(r.fromText(), QStringLiteral("2024-03-02"));
        QCOMPARE(r.toText(), QStringLiteral("2024-03-10"));
        QVERIFY(r.contains(2024, 3, 5) && !r.contains(2024, 3, 11));
        r.pick(2024, 4, 1); // a third tap starts a new range
        QVERIFY(r.fromChosen() && !r.toChosen());
        QCOMPARE(r.fromText(), QStringLiteral("2024-04-01"));
    }

    // Answers still in flight when the scene ends are dropped without touching the lists.
    void sceneEndDropsAnswers()
    {
        // Resetting the scene ends its controllers, so h must not be used afterwards. respond()
        // returning false shows that the pending request was withdrawn with them.
        auto *h = new Card12HistoryController(m_scene.get());
        m_scene->start();
        m_scene.reset();
        QVERIFY(!m_net->respond("getusertickets", ticketsAnswer({ticket("1", 12, 1, 1)})));
        Q_UNUSED(h);
    }

private:
    // Lives as long as the test object, since the stored settings are kept in it. The scene is
    // declared after the transport, so it is also destroyed first.
    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;
    std::unique_ptr<Scene> m_scene;
};

// A main of its own is needed because the time zone must be set before the first time is
// converted.
int main(int argc, char **argv)
{
    // The time texts are checked for a known instant in UTC.
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the changed TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    TestHistory t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_history.moc"
