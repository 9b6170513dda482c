// The history window in a real window, offscreen: a few hundred ticket rows bound by
// position, a cancel pressed with the mouse and confirmed, the tabs, a range picked on the
// calendar, and a ticket found and cancelled from the keyboard on every game's window.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "core/Scene.h"
#include "core/Terminal.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "scenes/card52/Card52HistoryController.h"
#include "scenes/number/NumHistoryController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds a ticket list reply whose values the tests below can predict. Ids run from 1000 and game
// ids step by 60, so i = 2 gives id 1002 and game id 1669057500 + 60 * 2 = 1669057620. The total
// is a fixed 60, independent of the stakes. The cancel checks further down expect exactly these
// numbers, so changing them here means changing them there.
QByteArray ticketsAnswer(int n, int stakes)
{
    QJsonArray tickets;
    for (int i = 0; i < n; ++i) {
        QJsonObject t{{"id", QString::number(1000 + i)}, {"total", "60"}, {"win_amount", "0"},
                      {"game_id", QString::number(1669057500 + 60 * i)}, {"xratio", 1}, {"result", 1 + i % 12}};
        // Stake fields count from no1 and every fifth one is nonzero: with 12 stakes, no5 and no10
        // hold "10" and the rest "0".
        for (int k = 1; k <= stakes; ++k)
            t.insert(QStringLiteral("no%1").arg(k), k % 5 == 0 ? "10" : "0");
        tickets.append(t);
    }
    return QJsonDocument(QJsonObject{{"tickets", tickets}}).toJson(QJsonDocument::Compact);
}

// Searches the visual tree depth first and returns the first visible match. It walks childItems()
// rather than QObject children, so rows a list view creates are reached too. A hidden item counts
// as not found, which is why the tests can use a null result to mean that something has gone from
// the screen.
QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *c : root->childItems())
        if (QQuickItem *f = find(c, name))
            return f;
    return nullptr;
}

// Sends a real mouse click to the item's centre in scene coordinates. True means only that there
// was an item to click, not that it reacted, so callers check the effect separately.
bool click(QQuickView &view, QQuickItem *item)
{
    if (!item)
        return false;
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    return true;
}
// The history window for h in a shown view of the given size; its root item, or null.
QQuickItem *showWindow(QQuickView &view, HistoryController *h, QSize size = QSize(1280, 720))
{
    Terminal::prepareEngine(*view.engine());
    // The root item gets its history property while it is being created, so this has to come
    // before setSource(); set afterwards, the first evaluation of the bindings would run without a
    // controller.
    view.setInitialProperties({{QStringLiteral("history"), QVariant::fromValue<QObject *>(h)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setSource(QUrl(QStringLiteral("qrc:/Terminal/HistoryWindow.qml")));
    if (view.status() != QQuickView::Ready)
        return nullptr;
    view.show();
    return QTest::qWaitForWindowExposed(&view) ? view.rootObject() : nullptr;
}

// Types the text key by key into the window's focused item, as a scanner does.
void typeInto(QQuickView &view, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(&view, *c);
}
} // namespace

// Each test builds its own transport, scene, controller and view, so requests counted in one do
// not leak into another. The stored settings are shared by all of them.
class TestHistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The data directory is chosen before the first value is stored, so that the test's
        // settings go to the temporary directory. The name agent7 stored below comes back as the
        // dealer in the cancel requests.
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
    }

    void window_data()
    {
        QTest::addColumn<bool>("card52");
        QTest::addColumn<QSize>("size");
        QTest::newRow("12-card 1280x720") << false << QSize(1280, 720);
        QTest::newRow("52-card 1920x1080") << true << QSize(1920, 1080);
    }
    void window()
    {
        // Any warning from the layout (a broken binding, a type error) fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        QFETCH(bool, card52);
        QFETCH(QSize, size);
        FakeTransport net;
        Scene scene(QStringLiteral("history"));
        // The two branches have different pointer types, so one is cast to the common base to give
        // the conditional a single type.
        HistoryController *h = card52 ? static_cast<HistoryController *>(new Card52HistoryController(&scene))
                                      : new Card12HistoryController(&scene);
        auto *panel = new Panel(h, true);
        h->setHistoryWindow(panel);
        // Replies are registered before the scene starts but reach the controller only at
        // deliverAll(), which lets the test decide when each stage sees its data.
        net.answer("getusertickets", ticketsAnswer(300, card52 ? 52 : 12));
        net.answer("getallresult", R"({"results":[{"game_id":1669057500,"result":1,"ratio":1},)"
                                   R"({"game_id":1669057440,"result":5,"ratio":3}]})");
        net.answer("getreport", R"({"tsales":"500","twins":"120","end":"380","tcomission":"25","ntp":"355"})");
        scene.start();

        // Declared after the scene and the transport, so it is destroyed before them and the QML
        // bindings are gone before the scene the controller was built on.
        QQuickView view;
        QQuickItem *root = showWindow(view, h, size);
        QVERIFY2(root, qPrintable(QString::number(view.errors().size())));
        net.deliverAll();
        QCOMPARE(h->ticketlistitemHolder()->count(), 300);

        auto *list = find(root, QStringLiteral("history_ticketList"));
        QVERIFY(list);
        // The controller's list is already full at this point; the view may take its count a
        // little later, so this check waits.
        QTRY_COMPARE(list->property("count").toInt(), 300);
        // The far end of the list is reached and its rows are built from their positions.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // A list view creates only the rows near its viewport, so row 299, the last of 300, can be
        // found only after scrolling to the end. Row 0 is then brought back for the cancel below.
        QTRY_VERIFY(find(root, QStringLiteral("history_cancel_299")));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(find(root, QStringLiteral("history_cancel_0")));
        QCOMPARE(find(root, QStringLiteral("history_ticket_0"))->property("objectName").toString(), QStringLiteral("history_ticket_0"));

        QVERIFY(click(view, find(root, QStringLiteral("history_cancel_0"))));
        QTRY_VERIFY(find(root, QStringLiteral("history_confirmCancel")));
        QVERIFY(click(view, find(root, QStringLiteral("history_confirmCancel"))));
        // The id and price are those of row 0 in ticketsAnswer().
        QTRY_COMPARE(net.count("cancleticket&dealer=agent7&ticketid=1000&price=60"), 1);
        // The cancel button's place in a row is read from the controller's layout, so the check
        // holds for both games. No reply to the cancel has been delivered, so the button must go
        // dead on sending, not on acceptance.
        const int cancelPos = h->ticketLayout().value("cancel").toInt();
        QVERIFY(!h->ticketlistitemHolder()->row(0)->button(cancelPos)->interactable());
        QTRY_VERIFY(!find(root, QStringLiteral("history_cancel_0"))->property("enabled").toBool());
        view.grabWindow().save(GuiHarness::screenshotDir() + QStringLiteral("/history_tickets_%1.png").arg(card52 ? "52" : "12"));

        QVERIFY(click(view, find(root, QStringLiteral("history_tab_results"))));
        QTRY_VERIFY(h->resultView()->shown());
        net.deliverAll();
        // The reply carries two results while the list is expected to hold one row, so this count
        // is not simply the length of the reply.
        QCOMPARE(h->resultlistitemHolder()->count(), 1);
        QTRY_VERIFY(find(root, QStringLiteral("history_result_0")));
        view.grabWindow().save(GuiHarness::screenshotDir() + QStringLiteral("/history_results_%1.png").arg(card52 ? "52" : "12"));

        QVERIFY(click(view, find(root, QStringLiteral("history_tab_report"))));
        QTRY_VERIFY(h->reportView()->shown());
        net.deliverAll();
        QCOMPARE(h->sales()->text(), QStringLiteral("500"));
        // Pick a range on the calendar: two days of the month it shows.
        QQuickItem *picker = find(root, QStringLiteral("dateRangePicker"));
        QVERIFY(picker);
        const int year = picker->property("shownYear").toInt();
        // The picker counts months from 0, as JavaScript does, while QDate and the day items'
        // names count from 1: a shownMonth of 0 is month 1, January.
        const int month = picker->property("shownMonth").toInt() + 1;
        // Days 3 and 12, and the neighbours 2 and 13 checked later, exist in every month, so the
        // test does not depend on the date it runs.
        QVERIFY(click(view, find(root, QStringLiteral("range_day_%1_%2_3").arg(year).arg(month))));
        QVERIFY(click(view, find(root, QStringLiteral("range_day_%1_%2_12").arg(year).arg(month))));
        QCOMPARE(h->dateRange()->from(), QDate(year, month, 3));
        QCOMPARE(h->dateRange()->to(), QDate(year, month, 12));
        // The calendar marks the days of the range, and only those.
        const auto marked = [&](int day) {
            return find(root, QStringLiteral("range_day_%1_%2_%3").arg(year).arg(month).arg(day))->property("selected").toBool();
        };
        // Both ends and one day between them are checked, then the days just outside, which would
        // catch a range that is off by one at either end.
        QTRY_VERIFY(marked(3) && marked(7) && marked(12));
        QVERIFY(!marked(2) && !marked(13));
        QVERIFY(click(view, find(root, QStringLiteral("report_show"))));
        QTRY_COMPARE(net.count(QStringLiteral("startdate=%1").arg(h->dateRange()->fromText())), 1);
        view.grabWindow().save(GuiHarness::screenshotDir() + QStringLiteral("/history_report_%1.png").arg(card52 ? "52" : "12"));

        QVERIFY(click(view, find(root, QStringLiteral("history_close"))));
        QVERIFY(!panel->shown());
        // The panel's state changes at once; the root item follows it through QML, so its
        // visibility is waited for.
        QTRY_VERIFY(!root->isVisible());
        scene.end();
    }

    // The report's figures and the agent's name come from outside: markup in them is shown
    // as it is, never interpreted.
    void reportShownAsPlainText()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        // Stored before the controller is built, so the name is in place whenever the window reads
        // it.
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("<b>agent</b>"));
        FakeTransport net;
        Scene scene(QStringLiteral("history"));
        auto *h = new Card12HistoryController(&scene);
        auto *panel = new Panel(h, true);
        h->setHistoryWindow(panel);
        net.answer("getreport", R"({"tsales":"<font color='red'>500</font>","twins":"<img src='x.png'>","end":"1 &lt; 2"})");
        scene.start();
        QQuickView view;
        QQuickItem *root = showWindow(view, h);
        QVERIFY(root);
        // The report is opened and asked for directly on the controller, since this test is about
        // how the values are displayed and not about the clicks.
        h->OpenReportView();
        h->ShowReport();
        net.deliverAll();
        QTRY_COMPARE(h->sales()->text(), QStringLiteral("<font color='red'>500</font>"));
        const QList<QPair<QString, QString>> shown = {{"name", "<b>agent</b>"},
                                                      {"sales", "<font color='red'>500</font>"},
                                                      {"win", "<img src='x.png'>"},
                                                      {"end", "1 &lt; 2"}};
        for (const auto &[key, raw] : shown) {
            QQuickItem *field = find(root, QStringLiteral("report_") + key);
            QVERIFY2(field, qPrintable(key));
            // Some text of the field shows the value exactly as plain text, and none reads it as markup.
            bool plain = false;
            QList<QQuickItem *> items{field};
            // The list grows while it is walked, which visits the whole subtree breadth first. The
            // loop uses an index because appending may move the storage and would invalidate
            // iterators.
            for (int i = 0; i < items.size(); ++i) {
                QQuickItem *it = items[i];
                items += it->childItems();
                if (!it->inherits("QQuickText") || !it->property("text").toString().contains(raw))
                    continue;
                // The text property returns the source string whatever the format, so comparing it
                // cannot show whether markup was interpreted; the format has to be checked as
                // well.
                const int format = it->property("textFormat").toInt();
                QVERIFY2(format == 0 /* Text.PlainText */, qPrintable(key));
                plain = plain || it->property("text").toString() == raw;
            }
            QVERIFY2(plain, qPrintable(key));
        }
        scene.end();
        // The settings outlive this test, and the keyboard test after it expects dealer=agent7 in
        // its request.
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
    }

    // A scanner's id and Enter find the ticket; its cancel button asks, and only the
    // confirmation sends: Enter (or a scan) while the question has no button focused does
    // nothing, Escape and Keep keep the ticket, Tab then Enter confirms.
    void findAndCancelByKeyboard_data()
    {
        QTest::addColumn<int>("game");
        QTest::addColumn<int>("stakes");
        QTest::newRow("12-card") << 12 << 12;
        QTest::newRow("16-card") << 16 << 16;
        QTest::newRow("52-card") << 52 << 52;
        // The value 10 matches none of the tested games, so it falls through to the last branch,
        // NumHistoryController. It also names this row's screenshots.
        QTest::newRow("Number") << 10 << 12;
    }
    void findAndCancelByKeyboard()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        QFETCH(int, game);
        QFETCH(int, stakes);
        FakeTransport net;
        Scene scene(QStringLiteral("history"));
        HistoryController *h = game == 12   ? static_cast<HistoryController *>(new Card12HistoryController(&scene))
                               : game == 16 ? static_cast<HistoryController *>(new Card16HistoryController(&scene))
                               : game == 52 ? static_cast<HistoryController *>(new Card52HistoryController(&scene))
                                            : new NumHistoryController(&scene);
        auto *panel = new Panel(h, false);
        h->setHistoryWindow(panel);
        h->setGameidText(new TextLabel(h, QStringLiteral("1669057620"))); // the draw of ticket 1002
        // Five tickets give ids 1000 to 1004, so 1003, typed later while the question is open, is
        // a real ticket that a stray search could find.
        net.answer("getusertickets", ticketsAnswer(5, stakes));
        QQuickView view;
        QQuickItem *root = showWindow(view, h);
        QVERIFY(root);
        panel->show(); // as the draw screen opens it: the find field takes the keys
        // Key events go to the item with active focus, so typing before the find field has it
        // would lose characters.
        QTRY_VERIFY(find(root, QStringLiteral("history_find")) && find(root, QStringLiteral("history_find"))->hasActiveFocus());
        QQuickItem *field = find(root, QStringLiteral("history_find"));

        // The spaces around the id must not matter: the notice below names ticket 1002 without
        // them.
        typeInto(view, " 1002 ");
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(net.count("getusertickets"), 1);
        QCOMPARE(field->property("text").toString(), QString()); // ready for the next scan
        net.deliverAll();
        QTRY_VERIFY(find(root, QStringLiteral("history_foundTicket")));
        QVERIFY(!find(root, QStringLiteral("history_ticketList")));
        QCOMPARE(find(root, QStringLiteral("history_findNotice"))->property("text").toString(), QStringLiteral("Ticket 1002 found."));
        view.grabWindow().save(GuiHarness::screenshotDir() + QStringLiteral("/history_found_%1.png").arg(game));

        // A failed QVERIFY inside a lambda returns only from the lambda. The test would carry on,
        // so callers look at currentTestFailed() after each call.
        const auto cancelPressed = [&] {
            QVERIFY(click(view, find(root, QStringLiteral("history_foundCancel"))));
            QTRY_VERIFY(find(root, QStringLiteral("history_cancelConfirm")));
            QCOMPARE(find(root, QStringLiteral("history_cancelQuestion"))->property("text").toString(),
                     QStringLiteral("Cancel ticket 1002 with a total of 60?"));
        };
        // Besides the question closing, focus must return to the find field, or the next scan
        // would go nowhere.
        const auto questionGone = [&] {
            QTRY_VERIFY(!find(root, QStringLiteral("history_cancelConfirm")));
            QTRY_VERIFY(field->hasActiveFocus());
        };
        cancelPressed();
        if (QTest::currentTestFailed())
            return;
        view.grabWindow().save(GuiHarness::screenshotDir() + QStringLiteral("/history_confirm_%1.png").arg(game));
        // Another scan while the question is open: neither a find nor a confirmation.
        typeInto(view, "1003");
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(find(root, QStringLiteral("history_cancelConfirm")));
        QCOMPARE(net.count("getusertickets"), 1);
        QTest::keyClick(&view, Qt::Key_Escape);
        questionGone();
        if (QTest::currentTestFailed())
            return;

        cancelPressed();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(click(view, find(root, QStringLiteral("history_keepTicket"))));
        questionGone();
        if (QTest::currentTestFailed())
            return;
        // Covers all three attempts so far: the scan with both Enter keys, Escape, and the Keep
        // button. The cancel button must still be enabled, as it is pressed once more below.
        QCOMPARE(net.count("cancleticket"), 0);
        QVERIFY(find(root, QStringLiteral("history_foundCancel"))->property("enabled").toBool());

        cancelPressed();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(find(root, QStringLiteral("history_confirmCancel"))->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(net.count("cancleticket"), 1);
        // Everything after the first question mark is compared, so the order of the parameters
        // matters as well as their values.
        QCOMPARE(net.requests.last().section(QLatin1Char('?'), 1),
                 QStringLiteral("method=cancleticket&dealer=agent7&ticketid=1002&price=60&gameid=1669057620"));
        questionGone();
        if (QTest::currentTestFailed())
            return;
        // The cancel is still unanswered here: the question has closed and the button is disabled,
        // but the found ticket stays on screen.
        QTRY_VERIFY(!find(root, QStringLiteral("history_foundCancel"))->property("enabled").toBool());
        // Accepted: the found row goes with the list asked again, and the rebuilt list is shown.
        QVERIFY(net.respond("cancleticket", R"({"message":"success"})"));
        QTRY_VERIFY(!find(root, QStringLiteral("history_foundTicket")));
        net.deliverAll();
        QTRY_VERIFY(find(root, QStringLiteral("history_ticketList")));
        // One request came from the find and one from the reload after the cancel.
        QCOMPARE(net.count("getusertickets"), 2);
        scene.end();
    }

private:
    // A member, so the directory lasts for all the tests; it is removed when the object is
    // destroyed.
    QTemporaryDir m_dir;
};

// Supplies main(). The moc include after it is needed because a class with Q_OBJECT is defined in
// this source file rather than in a header.
QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
