// Finding a ticket by the id a scanner types, and the question a cancel button asks, in the
// history controller against canned answers: what the find field takes, which listed ticket
// it shows, and that no cancellation leaves before it is confirmed.
#include "FakeTransport.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "history/TicketLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
constexpr int kCancel = 16; // the 12-card row's cancel button
const QString kDraw = QStringLiteral("1669057500");

QByteArray listOf(const QStringList &ids, const QString &draw = kDraw)
{
    QJsonArray tickets;
    for (const QString &id : ids) {
        QJsonObject t{{"id", id}, {"total", "150"}, {"win_amount", "0"}, {"game_id", draw}, {"xratio", 1}, {"result", 0}};
        for (int k = 1; k <= 12; ++k)
            t.insert(QStringLiteral("no%1").arg(k), k == 3 ? "150" : "0");
        tickets.append(t);
    }
    return QJsonDocument(QJsonObject{{"tickets", tickets}}).toJson(QJsonDocument::Compact);
}

QString idOf(const ListRow *row) { return row && row->label(0) ? row->label(0)->text() : QString(); }
} // namespace

class TestHistoryFind : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
    }
    void init()
    {
        m_net = std::make_unique<FakeTransport>();
        m_scene = std::make_unique<Scene>(QStringLiteral("history"));
        m_history = new Card12HistoryController(m_scene.get());
        m_window = new Panel(m_history, true);
        m_history->setHistoryWindow(m_window);
        m_gameid = new TextLabel(m_history, kDraw);
        m_history->setGameidText(m_gameid);
    }
    void cleanup()
    {
        m_scene.reset();
        m_net.reset();
    }

    // What the field takes and which listed ticket it names. A scanner adds or drops
    // nothing but may change the case or add blanks and line ends around the id.
    void find_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("notice");
        const QStringList two{"1000001", "1000002"};
        const QString longest(TicketLookup::kMaxLength, QLatin1Char('7'));
        QTest::newRow("the id as printed") << "1000002" << two << 1 << "1000002" << "Ticket 1000002 found.";
        QTest::newRow("a scanner's blanks and line end") << " \t1000002\r\n" << two << 1 << "1000002" << "Ticket 1000002 found.";
        QTest::newRow("letters in another case") << "tk-7a" << QStringList{"TK-7A"} << 1 << "TK-7A" << "Ticket TK-7A found.";
        QTest::newRow("the exact case first") << "Ab1" << QStringList{"AB1", "Ab1"} << 1 << "Ab1" << "Ticket Ab1 found.";
        QTest::newRow("two tickets but for the case")
            << "ab1" << QStringList{"AB1", "Ab1"} << 1 << ""
            << "More than one ticket reads ab1 but for the case of its letters: type it exactly as printed.";
        QTest::newRow("not listed") << "999" << two << 1 << "" << "No ticket 999 in this game's ticket list.";
        QTest::newRow("part of an id is no id") << "100000" << two << 1 << "" << "No ticket 100000 in this game's ticket list.";
        QTest::newRow("the longest id") << longest << QStringList{longest} << 1 << longest << QStringLiteral("Ticket %1 found.").arg(longest);
        QTest::newRow("one character too many")
            << longest + "7" << QStringList{longest + "7"} << 0 << "" << "Not a ticket id: longer than 64 characters.";
        QTest::newRow("a control character inside")
            << "1000\x01" "001" << two << 0 << "" << "Not a ticket id: it holds characters no printed ticket id has.";
        QTest::newRow("not ASCII") << QString::fromUtf8("１０００００１") << two << 0 << ""
                                   << "Not a ticket id: it holds characters no printed ticket id has.";
        QTest::newRow("only blanks") << " \r\n" << two << 0 << "" << "";
    }
    void find()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(int, requests);
        QFETCH(QString, found);
        QFETCH(QString, notice);
        m_net->answer("getusertickets", listOf(listed));
        m_history->OpenResultView();
        m_history->FindTicket(typed);
        QCOMPARE(m_net->count("getusertickets"), requests);
        QCOMPARE(m_net->deliverAll(), requests);
        QCOMPARE(m_history->findNotice()->text(), notice);
        QCOMPARE(idOf(m_history->foundTicket()), found);
        QCOMPARE(m_history->finding(), !notice.isEmpty());
        if (requests) {
            QCOMPARE(m_net->requests.last(),
                     QStringLiteral("https://server.test/cp/api/12cardapi.php?method=getusertickets&dealer=agent7"));
            // The find shows the tickets view; its answer is the list now.
            QVERIFY(m_history->ticketView()->shown() && !m_history->resultView()->shown());
            QCOMPARE(m_history->ticketlistitemHolder()->count(), listed.size());
        }
    }

    // The ticket found is its row of the list: its cancel button asks, and cancelling is
    // offered while its draw is the one the draw screen shows.
    void foundRowIsTheListsRow()
    {
        m_net->answer("getusertickets", listOf({"1000001", "1000002"}));
        m_history->FindTicket(QStringLiteral("1000002"));
        m_net->deliverAll();
        ListRow *row = m_history->foundTicket();
        QVERIFY(row);
        QCOMPARE(m_history->ticketlistitemHolder()->row(1), row);
        QVERIFY(m_history->foundCancellable());

        QSignalSpy changed(m_history, &HistoryController::findChanged);
        m_gameid->setText(QStringLiteral("1669057560")); // the next draw shown
        QVERIFY(!changed.isEmpty());
        QVERIFY(!m_history->foundCancellable());
        QCOMPARE(m_history->findNotice()->text(), QStringLiteral("Ticket 1000002 found. Its draw is over: it can no longer be cancelled."));
        m_gameid->setText(QString()); // no draw known: the server decides
        QVERIFY(m_history->foundCancellable());

        row->press(kCancel);
        QVERIFY(m_history->cancelConfirm()->shown());
        QCOMPARE(m_net->count("cancleticket"), 0);
    }

    // A list that cannot be read says nothing of the ticket, and the list shown stays.
    void findWithoutAList_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the transfer failed
        QTest::newRow("transfer failed") << QByteArray();
        QTest::newRow("no ticket list") << QByteArray(R"({"message":"unknown agent"})");
        QTest::newRow("not JSON") << QByteArray("<html>502</html>");
    }
    void findWithoutAList()
    {
        QFETCH(QByteArray, body);
        m_net->answer("getusertickets", listOf({"1000001"}), false);
        m_history->GetTickets();
        m_net->deliverAll();
        ListRow *shown = m_history->ticketlistitemHolder()->row(0);
        m_history->FindTicket(QStringLiteral("1000001"));
        QVERIFY(body.isEmpty() ? m_net->respondFailure("getusertickets") : m_net->respond("getusertickets", body));
        QCOMPARE(m_history->findNotice()->text(),
                 QStringLiteral("The ticket list could not be read: whether ticket 1000001 is in it is unknown. Try again."));
        QVERIFY(!m_history->foundTicket());
        QCOMPARE(m_history->ticketlistitemHolder()->row(0), shown);
    }

    // Each Enter sends one request; the last id typed is the one shown, and an answer for a
    // find no longer shown changes nothing.
    void lastFindWins()
    {
        m_history->FindTicket(QStringLiteral("1000001"));
        m_history->FindTicket(QStringLiteral("1000002"));
        QCOMPARE(m_net->count("getusertickets"), 2);
        QVERIFY(m_net->respond("getusertickets", listOf({"1000001"})));
        QCOMPARE(m_history->findNotice()->text(), QStringLiteral("Looking for ticket 1000002..."));
        QCOMPARE(m_history->ticketlistitemHolder()->count(), 0);
        QVERIFY(m_net->respond("getusertickets", listOf({"1000001", "1000002"})));
        QCOMPARE(idOf(m_history->foundTicket()), QStringLiteral("1000002"));

        m_history->FindTicket(QStringLiteral("1000001"));
        m_history->ClearFind();
        QVERIFY(m_net->respond("getusertickets", listOf({})));
        QVERIFY(!m_history->finding());
        QCOMPARE(m_history->ticketlistitemHolder()->count(), 2); // the list shown before
    }

    // The cancel button only asks; nothing is sent until the confirmation, and a question
    // whose ticket the agent no longer sees goes unanswered.
    void confirmation_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("sent");
        QTest::newRow("confirmed") << "confirm" << true;
        QTest::newRow("kept") << "keep" << false;
        QTest::newRow("window closed") << "close" << false;
        QTest::newRow("list rebuilt under it") << "rebuild" << false;
    }
    void confirmation()
    {
        QFETCH(QString, then);
        QFETCH(bool, sent);
        m_net->answer("getusertickets", listOf({"1234", "99"}), false);
        m_history->GetTickets();
        m_net->deliverAll();
        QPointer<ListRow> row = m_history->ticketlistitemHolder()->row(0);
        row->press(kCancel);
        QVERIFY(m_history->cancelConfirm()->shown());
        QCOMPARE(m_history->cancelQuestion()->text(), QStringLiteral("Cancel ticket 1234 with a total of 150?"));
        QVERIFY(row->button(kCancel)->interactable());
        QCOMPARE(m_net->count("cancleticket"), 0);

        if (then == "confirm") {
            QTest::ignoreMessage(QtInfoMsg, "Cancle Button Pressed ticket id1234");
            m_history->ConfirmCancel();
        } else if (then == "keep") {
            m_history->KeepTicket();
        } else if (then == "close") {
            m_history->CloseHistory();
        } else {
            m_history->GetTickets();
        }
        QVERIFY(!m_history->cancelConfirm()->shown());
        QVERIFY(m_history->cancelQuestion()->text().isEmpty());
        m_history->ConfirmCancel(); // a confirmation no longer asked sends nothing
        QCOMPARE(m_net->count("cancleticket"), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(m_net->requests.last(), QStringLiteral("https://server.test/cp/api/12cardapi.php?method=cancleticket"
                                                            "&dealer=agent7&ticketid=1234&price=150&gameid=1669057500"));
            QVERIFY(!row->button(kCancel)->interactable());
        } else if (row) {
            QVERIFY(row->button(kCancel)->interactable()); // asked again, it asks again
            row->press(kCancel);
            QVERIFY(m_history->cancelConfirm()->shown());
        }
    }

    // A found ticket cancelled: the list is asked again as after any accepted cancellation,
    // and the find gives way to the rebuilt list.
    void cancelledFromTheFind()
    {
        m_net->answer("getusertickets", listOf({"1234", "99"}), false);
        m_history->FindTicket(QStringLiteral("1234"));
        m_net->deliverAll();
        m_history->foundTicket()->press(kCancel);
        m_history->ConfirmCancel();
        QVERIFY(m_net->respond("cancleticket", R"({"message":"success"})"));
        QCOMPARE(m_net->count("getusertickets"), 2);
        QVERIFY(!m_history->finding() && !m_history->foundTicket());
        QVERIFY(m_net->respond("getusertickets", listOf({"99"})));
        QCOMPARE(m_history->ticketlistitemHolder()->count(), 1);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;
    std::unique_ptr<Scene> m_scene;
    HistoryController *m_history = nullptr;
    Panel *m_window = nullptr;
    TextLabel *m_gameid = nullptr;
};

QTEST_GUILESS_MAIN(TestHistoryFind)
#include "test_history_find.moc"
