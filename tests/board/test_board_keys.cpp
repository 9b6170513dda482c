// The keys of the four draw screens, sent as real key events to the real window: each key
// starts the operation its button starts; where the button cannot be used (betting closed,
// a ticket printing, a lost sale being checked, the loading overlay, the history window or
// its question before a cancellation over it) the key does nothing, exactly as a click there does nothing; a key held down is
// one press; and keys never type into the field of a window that has closed.
#include "GameGuiTest.h"
#include "RecordingOutput.h"
#include "board/StakeBoard.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "draw/DrawCycle.h"
#include "history/HistoryController.h"
#include "scenes/SceneCatalog.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <memory>

class TestBoardKeys : public GameGuiTest
{
    Q_OBJECT

    // One open game screen in the real window, with canned answers and a print output that
    // holds every print until the test ends it.
    struct Screen
    {
        GameGuiTest *test;
        QString scene;
        FakeTransport net;
        RecordingOutput out;
        GuiHarness gui;
        QPointer<StakeBoard> board;
        QPointer<DrawCycle> draw;

        Screen(GameGuiTest *t, const QString &sceneName) : test(t), scene(sceneName) {}
    };

    // The ticket the agent sold last on the game, for Repeat and Reprint: 10 on the board's
    // first position.
    static void storeSoldTicket(const QString &scene)
    {
        const GameDefinition *def = nullptr;
        for (const SceneCatalog::GameRow &g : SceneCatalog::games())
            if (g.game->screen.scene == scene)
                def = g.game;
        QVERIFY(def);
        SoldTicket t;
        t.ticketId = QStringLiteral("T-1");
        t.gameId = QStringLiteral("1767225540");
        t.game = def->code;
        t.agent = QStringLiteral("agent7");
        for (const BoardPosition &p : def->board.positions)
            if (p.priced)
                t.stakes.append(t.stakes.isEmpty() ? 10 : 0);
        t.total = 10;
        t.store();
    }

    // Opens the game's screen: the countdown at `timeleft`, the opening result in and the
    // loading overlay lifted unless `covered`.
    std::unique_ptr<Screen> open(const QString &scene, double timeleft = 52, bool covered = false)
    {
        // Stored settings of the screen's own: nothing left of an earlier screen (a sale whose
        // answer was lost is checked again when the game opens).
        QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
        if (!setUpCase())
            return nullptr;
        auto s = std::make_unique<Screen>(this, scene);
        storeSoldTicket(scene);
        quietServer(s->net, details(timeleft));
        emptyHistory(s->net);
        if (!s->gui.ok() || !s->gui.load(scene))
            return nullptr;
        s->board = SceneManager::instance()->scene()->find<StakeBoard>();
        s->draw = SceneManager::instance()->scene()->find<DrawCycle>();
        if (!s->board || !s->draw)
            return nullptr;
        if (!covered)
            s->draw->LoadingWindoww->hide();
        frames(s->net, 0.1);
        return s;
    }

    // Key tokens: "F3", "Enter", "KpEnter", "Esc", "Back", "K", "7", "Kp7"; a token ending in
    // "*" is the same key repeating while held down.
    static void type(Screen &s, const QString &tokens)
    {
        for (QString t : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool held = t.endsWith(QLatin1Char('*'));
            if (held)
                t.chop(1);
            Qt::KeyboardModifiers mods = Qt::NoModifier;
            if (t.startsWith(QStringLiteral("Kp"))) {
                mods = Qt::KeypadModifier;
                t = t.mid(2);
            }
            int key = 0;
            if (t == u"Enter")
                key = mods ? Qt::Key_Enter : Qt::Key_Return;
            else if (t == u"Esc")
                key = Qt::Key_Escape;
            else if (t == u"Back")
                key = Qt::Key_Backspace;
            else if (t.size() > 1 && t.startsWith(QLatin1Char('F')))
                key = Qt::Key_F1 + t.mid(1).toInt() - 1;
            else
                key = t.at(0).toUpper().unicode(); // Qt::Key_A.. and Qt::Key_0.. are their characters
            if (held) {
                QTest::simulateEvent(s.gui.window(), true, key, mods, QString(), true);
                QTest::simulateEvent(s.gui.window(), false, key, mods, QString(), true);
            } else {
                QTest::keyClick(s.gui.window(), Qt::Key(key), mods);
            }
            QCoreApplication::processEvents();
        }
        s.net.deliverAll();
    }

    static void typeText(GuiHarness &gui, const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(gui.window(), c.toLatin1());
    }

    // What changed on the screen, as the agent sees it: the chip, the stakes, a price text
    // that is not "$ " and the sum, purchases sent, prints, the history window, the legend,
    // keys typed so far, a print notice, or the lobby in its place.
    static QString effects(Screen &s)
    {
        if (SceneManager::instance()->sceneName() != s.scene)
            return QStringLiteral("lobby");
        QStringList out;
        StakeBoard *b = s.board;
        if (b->chipvalue() != 5)
            out << QStringLiteral("chip %1").arg(b->chipvalue());
        for (int i = 0; i < b->table().positions.size(); ++i)
            if (int v = b->positionAt(i)->point())
                out << b->table().positions.at(i).name + QLatin1Char(' ') + QString::number(v);
        if (b->ticketpriceText()->text() != QStringLiteral("$ ") + QString::number(b->total()))
            out << QStringLiteral("price ") + b->ticketpriceText()->text();
        if (int n = s.net.count(QStringLiteral("method=buyticket")))
            out << QStringLiteral("bought %1").arg(n);
        if (s.out.prints)
            out << QStringLiteral("printed %1").arg(s.out.prints);
        if (s.draw->HistoryWindow->shown())
            out << QStringLiteral("history");
        if (b->keys()->legend()->shown())
            out << QStringLiteral("legend");
        if (!b->keys()->typed()->text().isEmpty())
            out << QStringLiteral("typed ") + b->keys()->typed()->text();
        if (!b->printNotice()->text().isEmpty())
            out << QStringLiteral("notice");
        return out.join(QStringLiteral(", "));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpCase());
        // The lobby the Lobby key goes back to: a quiet one.
        GuiHarness warmUp; // registers the scenes first
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QStringLiteral("ComingSoon.qml"),
                                                [] { return new Scene(QStringLiteral("Menu")); });
    }
    void cleanupTestCase() { SceneCatalog::registerAll(); }

    // Each board's key map: the keys, typed in a row, and what they leave on the screen.
    void keyMap_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *scene, const char *keys, const char *expected) {
            QTest::addRow("%s %s", scene, keys) << QString::fromLatin1(scene) << QString::fromLatin1(keys)
                                                << QString::fromLatin1(expected);
        };
        // The shared keys, on each board.
        for (const char *scene : {"12Card", "16Card", "52Card", "Number"}) {
            row(scene, "F2", "chip 10");
            row(scene, "F5 F1", "");
            row(scene, "F4", "chip 100");
            row(scene, "F3", "chip 50");
            row(scene, "Enter", "price Invalid"); // BUY on an empty board, as a click
            row(scene, "F9", "history");
            row(scene, "F10", "lobby");
            row(scene, "F12", "legend");
            row(scene, "F12 F12", "");
        }
        // Staking by typing, and the keys around it.
        row("12Card", "K H", "hk 5");
        row("12Card", "F3 Q D Q D", "chip 50, dq 100");
        row("12Card", "K", "typed K");
        row("12Card", "K J S", "sj 5");      // a rank after a rank starts the card anew
        row("12Card", "K Back H", "");       // taken back; a suit alone is nothing
        row("12Card", "A S 7", "");          // no aces nor digits on this board
        row("12Card", "K H F6", "hk 10");
        row("12Card", "K H F6 F6*", "hk 10"); // Double held down doubles once
        row("12Card", "K H Esc", "");
        row("12Card", "K Esc H", "");        // Escape forgets what was typed too
        row("12Card", "K H Enter", "hk 5, bought 1");
        row("12Card", "K H KpEnter", "hk 5, bought 1");
        row("12Card", "K H Enter Enter", "hk 5, bought 1"); // the first is in flight
        row("12Card", "F7", "sj 10, price 10");
        row("12Card", "F8", "printed 1");
        row("16Card", "A S", "sa 5");
        row("16Card", "F2 A H K H", "chip 10, hk 10, ha 10");
        row("16Card", "F6*", "");
        row("16Card", "J C Enter", "cj 5, bought 1");
        row("16Card", "F7 F6", "sj 20");
        row("52Card", "1 0 H", "h10 5");
        row("52Card", "A S K D", "s1 5, d13 5");
        row("52Card", "7 C F6", "c7 10");
        row("52Card", "1 H", "");            // "1" starts only the ten
        row("52Card", "1 0", "typed 10");
        row("52Card", "Q S Enter", "s12 5, bought 1");
        row("52Card", "F7", "s1 10");
        row("52Card", "F8", "printed 1");
        row("Number", "7", "cq 5");
        row("Number", "Kp7 Kp0", "sj 5, cq 5");
        row("Number", "0 9 9", "sj 5, hj 10");
        row("Number", "K H", "");            // letters mean nothing on the Number board
        row("Number", "F4 3 KpEnter", "chip 100, dj 100, bought 1");
        row("Number", "3 3*", "dj 5");       // a digit held down stakes once
        row("Number", "F7", "sj 10, price 10");
        row("Number", "F8", "printed 1");
    }
    void keyMap()
    {
        QFETCH(QString, scene);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        auto s = open(scene);
        QVERIFY(s);
        type(*s, keys);
        QCOMPARE(effects(*s), expected);
    }

    // Where a button cannot be used, its key does nothing either: the same key and a click
    // on the same button, each on the screen in that state, leave the same screen.
    void disabledByKeyAsByClick_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *scene, const char *state, const char *keys, const char *button, const char *expected) {
            QTest::addRow("%s %s %s", scene, state, keys) << QString::fromLatin1(scene) << QString::fromLatin1(state)
                                                          << QString::fromLatin1(keys) << QString::fromLatin1(button)
                                                          << QString::fromLatin1(expected);
        };
        // BUY after the close, during a print, while a lost sale is checked, under the overlay.
        row("12Card", "closed", "Enter", "buyButton", "sj 5");
        row("Number", "closed", "KpEnter", "buyButton", "sj 5");
        row("52Card", "closed", "Enter", "buyButton", "s1 5");
        row("16Card", "printing", "Enter", "buyButton", "sj 5, bought 1, printed 1");
        row("52Card", "printing", "Enter", "buyButton", "s1 5, bought 1, printed 1");
        row("12Card", "checking", "Enter", "buyButton", "sj 5, bought 1");
        row("Number", "checking", "Enter", "buyButton", "sj 5, bought 1");
        row("12Card", "covered", "Enter", "buyButton", "sj 5");
        row("12Card", "history", "Enter", "buyButton", "sj 5, history");
        row("12Card", "confirm", "Enter", "buyButton", "sj 5, history");
        // Reprint while a document of the board prints, and under the overlay.
        row("12Card", "printing", "F8", "reprintButton", "sj 5, bought 1, printed 1");
        row("Number", "covered", "F8", "reprintButton", "sj 5");
        // Stakes and Double under the overlay and the history window.
        row("12Card", "covered", "K H", "card_hk", "sj 5");
        row("Number", "history", "7", "number_7", "sj 5, history");
        row("Number", "confirm", "7 F6", "number_7", "sj 5, history");
        row("52Card", "covered", "F6", "doubleButton", "s1 5");
        row("16Card", "covered", "F3", "chip50", "sj 5");
        // What the overlay leaves usable: History and the lobby, in the top bar.
        row("12Card", "covered", "F9", "historyButton", "sj 5, history");
        row("Number", "covered", "F10", "backToLobby", "lobby");
        // And what the history window covers.
        row("16Card", "history", "F10", "backToLobby", "sj 5, history");
    }
    void disabledByKeyAsByClick()
    {
        QFETCH(QString, scene);
        QFETCH(QString, state);
        QFETCH(QString, keys);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        for (const bool byKey : {true, false}) {
            // 11 seconds to the draw: the countdown shows 00:10 and betting is closed.
            auto s = open(scene, state == u"closed" ? 21.5 : 52, state == u"covered");
            QVERIFY(s);
            s->board->add(s->board->positionAt(0)->name());
            if (state == u"printing" || state == u"checking") {
                s->board->BuyTicket();
                if (state == u"printing")
                    QVERIFY(s->net.respond(QStringLiteral("buyticket"), R"({"message":"success","ticketid":"T-9","balance":1495})"));
                else
                    QVERIFY(s->net.respondFailure(QStringLiteral("buyticket"), QStringLiteral("connection closed"),
                                                  HttpResult::Delivery::Unknown));
                frames(s->net, 0.05);
                QVERIFY(!usable(s->gui, QStringLiteral("buyButton")));
            }
            if (state == u"closed") {
                frames(s->net, 0.05);
                QVERIFY(!s->draw->BetBtn->interactable());
            }
            if (state == u"history" || state == u"confirm")
                s->draw->Openhistory();
            // The question before a cancellation takes the keyboard, outside any text field.
            if (state == u"confirm")
                SceneManager::instance()->scene()->find<HistoryController>()->cancelConfirm()->show();
            frames(s->net, 0.05);
            if (byKey) {
                type(*s, keys);
            } else {
                QVERIFY(s->gui.click(button));
                frames(s->net, 0.05);
            }
            QVERIFY2(effects(*s) == expected,
                     qPrintable(QStringLiteral("by %1: %2").arg(byKey ? "key" : "click", effects(*s))));
        }
    }

    // One press of BUY is one request: a held Enter's repeats buy nothing once the sale is
    // over and BUY is usable again.
    void heldEnterBuysOnce()
    {
        auto s = open(QStringLiteral("12Card"));
        QVERIFY(s);
        type(*s, QStringLiteral("K H Enter"));
        QCOMPARE(s->net.count(QStringLiteral("buyticket")), 1);
        QVERIFY(s->net.respond(QStringLiteral("buyticket"), R"({"message":"success","ticketid":"T-9","balance":1495})"));
        s->out.finishPrints();
        frames(s->net, 1.2); // the second after the sale
        QTRY_VERIFY(usable(s->gui, QStringLiteral("buyButton")));
        s->board->add(QStringLiteral("hk"));
        type(*s, QStringLiteral("Enter* Enter* KpEnter*"));
        QCOMPARE(s->net.count(QStringLiteral("buyticket")), 1);
        type(*s, QStringLiteral("Enter"));
        QCOMPARE(s->net.count(QStringLiteral("buyticket")), 2);
    }

    // The legend lists the key table's rows and how the board's positions are typed; F12 or
    // a click on it hides it.
    void legendShowsTheTable_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("hint");
        QTest::newRow("12Card") << "12Card" << "K then H stakes the king of hearts";
        QTest::newRow("16Card") << "16Card" << "A then S stakes the ace of spades";
        QTest::newRow("52Card") << "52Card" << "1, 0, then H stakes the ten of hearts";
        QTest::newRow("Number") << "Number" << "its digit, 0 to 9";
    }
    void legendShowsTheTable()
    {
        QFETCH(QString, scene);
        QFETCH(QString, hint);
        GuiHarness::clearQmlWarnings();
        auto s = open(scene);
        QVERIFY(s);
        QVERIFY(!onScreen(s->gui, QStringLiteral("keyLegend")));
        type(*s, QStringLiteral("F12"));
        QTRY_VERIFY(onScreen(s->gui, QStringLiteral("keyLegend")));
        QVERIFY(text(s->gui, QStringLiteral("stakeHint")).contains(hint));
        for (const char *line : {"F1: Chip 5", "F5: Chip 500", "Enter or keypad Enter: BUY", "Esc: Clear", "F6: Double",
                                 "F7: Repeat", "F8: Reprint", "F9: History", "F10: Back to the lobby"})
            QVERIFY2(s->gui.item(QLatin1String(line)), line);
        s->gui.screenshot(QStringLiteral("keys-legend-") + scene);
        QVERIFY(s->gui.click(QStringLiteral("keyLegend")));
        QTRY_VERIFY(!onScreen(s->gui, QStringLiteral("keyLegend")));
        // The keys typed of a card show in the board's corner until the card is complete.
        type(*s, scene == u"52Card" ? QStringLiteral("1") : scene == u"Number" ? QString() : QStringLiteral("K"));
        if (scene != u"Number") {
            QTRY_VERIFY(onScreen(s->gui, QStringLiteral("typedKeys")));
            type(*s, QStringLiteral("Back"));
            QTRY_VERIFY(!onScreen(s->gui, QStringLiteral("typedKeys")));
        }
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // The history window's find field while the window is open takes what is typed, Enter
    // included, and no key reaches the board; once the window has closed, the field keeps
    // the focus it had, and keys go to the board and never into the field.
    void findFieldOpenAndClosed_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("stake");
        QTest::addColumn<QString>("staked");
        QTest::newRow("12Card") << "12Card" << "K H" << "hk 5";
        QTest::newRow("Number") << "Number" << "7" << "cq 5";
    }
    void findFieldOpenAndClosed()
    {
        QFETCH(QString, scene);
        QFETCH(QString, stake);
        QFETCH(QString, staked);
        auto s = open(scene);
        QVERIFY(s);
        QVERIFY(s->gui.click(QStringLiteral("historyButton")));
        frames(s->net, 0.05);
        QQuickItem *find = s->gui.item(QStringLiteral("history_find"));
        QVERIFY(find);
        QTRY_VERIFY(find->hasActiveFocus());
        type(*s, stake + QStringLiteral(" F3 Esc 1 2"));
        QCOMPARE(find->property("text").toString(), QStringLiteral("12"));
        type(*s, QStringLiteral("Enter"));
        QCOMPARE(s->net.count(QStringLiteral("buyticket")), 0);
        QCOMPARE(effects(*s), QStringLiteral("history"));

        QVERIFY(s->gui.click(QStringLiteral("history_close")));
        frames(s->net, 0.05);
        QVERIFY(!s->draw->HistoryWindow->shown());
        QVERIFY2(find->hasActiveFocus() && !find->isVisible(), "the closed window's field kept the focus");
        type(*s, stake + QStringLiteral(" X Y"));
        QCOMPARE(find->property("text").toString(), QString());
        QCOMPARE(effects(*s), staked);
        type(*s, QStringLiteral("Enter"));
        QCOMPARE(s->net.count(QStringLiteral("buyticket")), 1);
    }

    // A text field on the screen itself (a fixture: the screens have none beside the history
    // window's) takes what is typed while it is shown, Enter included, before the board's keys.
    void screenTextFieldShownAndHidden()
    {
        auto s = open(QStringLiteral("12Card"));
        QVERIFY(s);
        QQmlComponent c(qmlEngine(s->gui.item(QStringLiteral("card12Screen"))));
        c.setData("import QtQuick\nTextInput { width: 200; height: 30 }", QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(c.create()));
        QVERIFY2(field, qPrintable(c.errorString()));
        field->setParentItem(s->gui.window()->contentItem());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        type(*s, QStringLiteral("K H F3 Enter"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("kh"));
        QCOMPARE(effects(*s), QString());
        field->setVisible(false);
        type(*s, QStringLiteral("K H F3 Enter"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("kh"));
        QCOMPARE(effects(*s), QStringLiteral("chip 50, hk 5, bought 1"));
    }

    // The lobby's password fields: typed into while their panel is shown, never once it is
    // hidden, though the focus stays in them.
    void passwordFieldOpenAndClosed()
    {
        SceneCatalog::registerAll();
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.load(QStringLiteral("Menu")));
        QQuickItem *field = gui.item(QStringLiteral("oldpassInput"));
        QQuickItem *panel = gui.item(QStringLiteral("passwordPanel"));
        QVERIFY(field && panel);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(gui, QStringLiteral("ab1"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab1"));
        panel->setVisible(false);
        QVERIFY(field->hasActiveFocus());
        typeText(gui, QStringLiteral("cd2"));
        QTest::keyClick(gui.window(), Qt::Key_Backspace);
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab1"));
        panel->setVisible(true);
        typeText(gui, QStringLiteral("e"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab1e"));
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QStringLiteral("ComingSoon.qml"),
                                                [] { return new Scene(QStringLiteral("Menu")); });
    }
};

QTEST_MAIN(TestBoardKeys)
#include "test_board_keys.moc"
