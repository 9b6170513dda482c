// The board's layout in the real window: cards take and lose chips by mouse and long
// press, the chip highlight follows the selection, buying waits for the draw screen's
// bet button, and a sale shows its notice.
#include "GameGuiTest.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"

#include <QAccessible>
#include <QtTest>

// Loads a small scene, built around one board controller and one separate bet button, into a
// window through GuiHarness and compares what the QML items show with what the controller holds.
// initTestCase registers the scene's factory, and the factory refills the two member pointers, so
// a test touches them after its load has succeeded. Input goes in as clicks on named items or as
// direct controller calls, and results are read back from item properties. The two sale tests also
// put a FakeTransport under the board, so the test decides when and how a request is answered.
class TestBoardGui : public GameGuiTest
{
    Q_OBJECT

    Card12ButtonController *m_board = nullptr;
    Button *m_betBtn = nullptr;

    // Reads the text from the QML item rather than the controller, so a stake that changed without
    // reaching the window still fails. When no such item exists, the marker text matches no
    // expected stake and appears in the failure message.
    QString stakeShown(GuiHarness &gui, const QString &pos)
    {
        QQuickItem *t = gui.item(QStringLiteral("stake_") + pos);
        return t ? t->property("text").toString() : QStringLiteral("<missing>");
    }
    // What a screen reader is told besides the name (an unusable button says so).
    QString description(GuiHarness &gui, const QString &name)
    {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(gui.item(name));
        // A usable button is expected to have an empty description, so the lack of an accessible
        // interface needs its own text; otherwise it would pass for a usable button.
        return i ? i->text(QAccessible::Description) : QStringLiteral("<no accessible>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpCase());
        // The factory captures this and overwrites m_board and m_betBtn when it runs, so pointers
        // kept from an earlier load must not be used after a new one.
        SceneManager::instance()->registerScene(QStringLiteral("BoardOnly"), QStringLiteral("qrc:/qml/BoardOnly.qml"), [this] {
            auto *scene = new Scene(QStringLiteral("BoardOnly"));
            auto *gameid = new TextLabel(scene, QStringLiteral("1700000000"));
            m_board = new Card12ButtonController(scene, gameid);
            m_betBtn = new Button(scene, true);
            scene->setRole(QStringLiteral("board"), m_board);
            scene->setRole(QStringLiteral("bet"), m_betBtn);
            return scene;
        });
    }

    void layoutAtBothSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void layoutAtBothSizes()
    {
        QFETCH(QSize, size);
        GuiHarness gui;
        QVERIFY(gui.ok());
        gui.window()->resize(size);
        // Cleared before the load, so the comparison with an empty list at the end also covers
        // warnings raised while the QML is being created.
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("BoardOnly")));
        m_board->setchipvalue(50);
        m_board->AllHearts();
        m_board->SJCardClick();
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("hq")), QStringLiteral("50"));
        gui.screenshot(QStringLiteral("board-%1x%2").arg(size.width()).arg(size.height()));
        // Every card sits inside the board and is large enough to hit at arm's length.
        QQuickItem *board = gui.item(QStringLiteral("board"));
        QVERIFY(board);
        // Board and items are all mapped to scene coordinates, so the rectangles stay comparable
        // whatever parents or scaling lie between them.
        const QRectF area = board->mapRectToScene(QRectF(0, 0, board->width(), board->height()));
        for (const char *p : {"sj", "hk", "dq"}) {
            QQuickItem *card = gui.item(QStringLiteral("card_") + QLatin1String(p));
            QVERIFY(card);
            const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(area.contains(r), qPrintable(QStringLiteral("card %1 outside the board").arg(QLatin1String(p))));
            // Measured after mapping, so the minimum of 60 applies to the size in the scene and is
            // the same for both window sizes.
            QVERIFY(r.width() >= 60 && r.height() >= 60);
        }
        for (const char *b : {"buyButton", "reprintButton", "chip500", "random10", "allSpades", "printCheckBox"}) {
            QQuickItem *it = gui.item(QLatin1String(b));
            QVERIFY2(it && it->isVisible(), b);
            // QRectF::contains also rejects a rectangle without width or height, so a control that
            // collapsed to nothing fails here even though it counts as visible.
            QVERIFY(area.contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height()))));
        }
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    void mouseAndTouch()
    {
        GuiHarness gui;
        QVERIFY(gui.load(QStringLiteral("BoardOnly")));
        QVERIFY(gui.click(QStringLiteral("card_sj")));
        QVERIFY(gui.click(QStringLiteral("card_sj")));
        // Two clicks with the starting chip of 5 make 10; the right click below takes one chip off
        // and leaves 5.
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("10"));
        QVERIFY(gui.item(QStringLiteral("chip_sj"))->isVisible());
        QVERIFY(gui.click(QStringLiteral("card_sj"), Qt::RightButton));
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("5"));

        // A long press takes a chip off, as a right click does.
        QQuickItem *card = gui.item(QStringLiteral("card_sj"));
        const QPoint c = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mousePress(gui.window(), Qt::LeftButton, Qt::NoModifier, c);
        // The button is still down here: waiting runs the event loop until the hold is recognised
        // and the last 5 comes off.
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("0"));
        QTest::mouseRelease(gui.window(), Qt::LeftButton, Qt::NoModifier, c);
        // The release that ends a long press must not count as a click, which would put a chip
        // back and make this 5.
        QCOMPARE(m_board->sj_chip_point(), 0);
        QVERIFY(!gui.item(QStringLiteral("chip_sj"))->isVisible());

        // A right button held down takes one chip off, however long it is held.
        QVERIFY(gui.click(QStringLiteral("card_sj")));
        // Two chips are needed: from 10, one removal leaves 5 and a wrong second one would show 0.
        // With a single chip both cases would end at 0.
        QVERIFY(gui.click(QStringLiteral("card_sj")));
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("10"));
        // The string form of SIGNAL is used because the signal's argument type is private to Qt
        // Quick. The spy is set up before the press so that the hold cannot be missed.
        QSignalSpy held(gui.item(QStringLiteral("press_sj")), SIGNAL(pressAndHold(QQuickMouseEvent *)));
        QTest::mousePress(gui.window(), Qt::RightButton, Qt::NoModifier, c);
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("5"));
        // wait() needs an emission that comes after it starts, so the stake check above has to
        // finish before the hold fires.
        QVERIFY(held.wait(5000));
        // Lets a removal queued by the hold reach the text before the stake is compared; a plain
        // comparison is enough then, since the value must not have changed.
        QCoreApplication::processEvents();
        QCOMPARE(stakeShown(gui, QStringLiteral("sj")), QStringLiteral("5"));
        QTest::mouseRelease(gui.window(), Qt::RightButton, Qt::NoModifier, c);
        // Empties the board so that the total below comes from the kings alone: four kings at 100
        // make 400, and doubling takes the king of hearts from 100 to 200.
        m_board->Clear();

        QVERIFY(gui.click(QStringLiteral("chip100")));
        QTRY_COMPARE(m_board->chipvalue(), 100);
        QVERIFY(m_board->chip100()->shown() && !m_board->chip5()->shown());
        QVERIFY(gui.click(QStringLiteral("allKings")));
        QTRY_COMPARE(m_board->total(), 400);
        QVERIFY(gui.click(QStringLiteral("doubleButton")));
        QTRY_COMPARE(stakeShown(gui, QStringLiteral("hk")), QStringLiteral("200"));
        QVERIFY(gui.click(QStringLiteral("printCheckBox")));
        QTRY_VERIFY(!m_board->printerOn());
        QVERIFY(gui.click(QStringLiteral("clearButton")));
        QTRY_COMPARE(m_board->total(), 0);
    }

    void buyFollowsBothButtons()
    {
        // Declared before the harness, so it is destroyed after it and outlives the window that
        // may still have requests open.
        FakeTransport net;
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("500"));
        GuiHarness gui;
        QVERIFY(gui.load(QStringLiteral("BoardOnly")));
        // One chip of 5 gives the sale something to buy, and the stored balance of 500 covers it;
        // the answer below reports the 495 that remain.
        m_board->HKCardClick();

        // Betting closes before the draw: the layout's buy button follows the draw screen's.
        m_betBtn->setInteractable(false);
        QTRY_VERIFY(!usable(gui, QStringLiteral("buyButton")));
        QCOMPARE(description(gui, QStringLiteral("buyButton")), QStringLiteral("unavailable"));
        QVERIFY(gui.click(QStringLiteral("buyButton")));
        // The click itself is delivered, so the proof that the button is unusable is that no
        // request went out.
        QCOMPARE(net.count(QStringLiteral("buyticket")), 0);
        m_betBtn->setInteractable(true);
        QTRY_VERIFY(usable(gui, QStringLiteral("buyButton")));
        QCOMPARE(description(gui, QStringLiteral("buyButton")), QString());

        QVERIFY(gui.click(QStringLiteral("buyButton")));
        QTRY_COMPARE(net.count(QStringLiteral("buyticket")), 1);
        QTRY_VERIFY(!usable(gui, QStringLiteral("buyButton"))); // in flight
        QVERIFY(net.respond(QStringLiteral("buyticket"), R"({"message":"success","ticketid":"T-77","balance":495})"));
        QTRY_VERIFY(gui.item(QStringLiteral("betSuccessNotice"))->isVisible());
        QCOMPARE(gui.item(QStringLiteral("ticketIdLabel"))->property("text").toString(), QStringLiteral("Ticket ID:T-77"));
        gui.screenshot(QStringLiteral("board-sold"));
    }

    // A sale whose answer is lost: the window shows what the board says, in its colour.
    void lostSaleNoticeShown()
    {
        FakeTransport net;
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("500"));
        GuiHarness gui;
        QVERIFY(gui.load(QStringLiteral("BoardOnly")));
        QVERIFY(!gui.item(QStringLiteral("saleNotice"))->isVisible());
        m_board->SJCardClick();
        m_board->BuyTicket();
        // Delivery::Unknown leaves open whether the server took the sale, so the board can report
        // neither success nor refusal and asks for the ticket list instead.
        QVERIFY(net.respondFailure(QStringLiteral("buyticket"), QStringLiteral("connection closed"), HttpResult::Delivery::Unknown));
        // Failing the first list as well keeps the outcome open, so the pending notice is still
        // there to be examined.
        QVERIFY(net.respondFailure(QStringLiteral("getusertickets")));
        // Still checking, in amber, BUY unusable, until a list asked after the settle time.
        QQuickItem *notice = gui.item(QStringLiteral("saleNotice"));
        QTRY_VERIFY(notice->isVisible());
        QTRY_COMPARE(notice->property("text").toString(), m_board->saleNotice()->text());
        QCOMPARE(notice->property("color").value<QColor>(), StatusColor::pending());
        QVERIFY(notice->height() > 0);
        QVERIFY(!usable(gui, QStringLiteral("buyButton")));
        // Each pass either fails a waiting list request or, if none waits, moves the frame clock
        // on by 0.5. The limit of 200 passes, at most 100 on the clock, stops a board that never
        // settles from hanging the test; the text comparison below then fails.
        for (int i = 0; i < 200 && m_board->saleNotice()->color() == StatusColor::pending(); ++i) {
            if (!net.respondFailure(QStringLiteral("getusertickets")))
                FrameClock::instance()->advance(0.5);
        }
        QTRY_COMPARE(notice->property("text").toString(),
                     QStringLiteral("Sale outcome unknown. Check History before you sell this ticket again."));
        QCOMPARE(notice->property("color").value<QColor>(), StatusColor::refused());
        // BUY comes back once checking has ended, even though the outcome is still unknown; from
        // then on the notice is what warns against selling twice.
        QTRY_VERIFY(usable(gui, QStringLiteral("buyButton")));
        gui.screenshot(QStringLiteral("board-sale-unknown"));
    }
};

// The Q_OBJECT class is defined in a .cpp, so the generated .moc has to be included after it;
// without that the meta-object code is not compiled in and the program does not link.
QTEST_MAIN(TestBoardGui)
#include "test_board_gui.moc"
