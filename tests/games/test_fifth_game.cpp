// A fifth game from its own files alone (crown/: its definition, its screens and their
// layout): offered through the scene catalog, the Crown game runs a whole draw cycle, sells
// a ticket and lists it in its history as the four games do, against canned answers, and
// its screen shows in the terminal's window.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "RecordingOutput.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "crown/CrownScreens.h"
#include "wheel/PickerWheel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
const qint64 kDraw = 1700000040;
const QString kApi = QStringLiteral("https://server.test/cp/api/crownapi.php?");

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A details answer that starts the countdown at `countdown` (the Crown game's is five
// seconds short of "timeleft").
QByteArray details(int countdown, qint64 gameid = kDraw)
{
    return json({{"message", "success"}, {"gameid", gameid}, {"timeleft", countdown + 5}});
}

// r1 = code multiplied by x1, older slots 1, 2, 3.
QByteArray results(int code, int x1 = 1)
{
    QJsonObject o{{"message", "success"}};
    for (int k = 1; k <= 4; ++k) {
        o.insert(QStringLiteral("r%1").arg(k), k == 1 ? code : k - 1);
        o.insert(QStringLiteral("t%1").arg(k), QStringLiteral("10:0%1 PM").arg(k));
        o.insert(QStringLiteral("x%1").arg(k), k == 1 ? x1 : 1);
    }
    return json(o);
}

void run(double seconds)
{
    for (int i = qRound(seconds * 60); i > 0; --i)
        FrameClock::instance()->advance(1.0 / 60);
}

QStringList texts(const ListRow *row)
{
    QStringList out;
    for (int i = 0; i < row->childCount(); ++i)
        out.append(row->label(i) ? row->label(i)->text() : QStringLiteral("<button>"));
    return out;
}
} // namespace

class TestFifthGame : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;

    static Scene *scene() { return SceneManager::instance()->scene(); }
    static CrownScreen *screen() { return scene()->find<CrownScreen>(); }
    static CrownBoard *board() { return scene()->find<CrownBoard>(); }
    static CrownHistory *history() { return scene()->find<CrownHistory>(); }
    static PickerWheel *wheel() { return scene()->find<PickerWheel>(); }

    // Opens the Crown scene counting down from `countdown`, the opening spin landed on the
    // sun and the details its stop asks for answered.
    bool openCounting(int countdown)
    {
        SceneManager::instance()->load(QStringLiteral("Crown"));
        for (int k = 0; k < 2; ++k) // GetDetails and GetLastResult
            if (!m_net->respond("method=gameid", details(countdown)))
                return false;
        if (!m_net->respond("method=getresult", results(1)))
            return false;
        run(1.1);
        while (m_net->respond("method=gameid", details(countdown - 1))) {
        }
        return screen()->timercheck && !wheel()->IsSpinning();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Sound::setAudioEnabled(false);
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        offerCrown();
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    }
    void init()
    {
        m_net = std::make_unique<FakeTransport>();
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ann"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("500"));
        StoredSettings::setInt(QStringLiteral("Show"), 1);
    }
    void cleanup()
    {
        SceneManager::instance()->load(QStringLiteral("Menu"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    void offered()
    {
        QCOMPARE(SceneCatalog::game(QStringLiteral("crown")), &CrownGame::definition());
        QVERIFY(SceneCatalog::games().last().built());
        QVERIFY(SceneManager::instance()->hasScene(QStringLiteral("Crown")));
    }

    // Opening, the marks, the draw moment, the results on the one-ring wheel and the strip,
    // the stop steps and the winnings of the draw revealed, all on the game's own script.
    void drawCycle()
    {
        SceneManager::instance()->load(QStringLiteral("Crown"));
        CrownScreen *s = screen();
        QVERIFY(s && wheel() && wheel()->screen() == s && board() && history());
        QCOMPARE(m_net->requests.first(), kApi + "method=gameid&uname=ann");
        for (const QString &r : m_net->requests)
            QVERIFY2(r.startsWith(kApi), qPrintable(r));

        for (int k = 0; k < 2; ++k)
            QVERIFY(m_net->respond("method=gameid", details(40)));
        QCOMPARE(s->cntdnw, 40.0);
        QCOMPARE(s->gameid->text(), QString::number(kDraw));
        QVERIFY(s->BetBtn->interactable());
        QVERIFY(m_net->respond("method=getresult", results(4, 2)));
        QVERIFY(wheel()->IsSpinning());
        QCOMPARE(s->r.size(), 4);
        QCOMPARE(s->r[0]->picture(), u"crown");
        QCOMPARE(s->x[0]->text(), u"2 X");
        QCOMPARE(s->t[3]->text(), u"10:04 PM");
        const int detailsAsked = m_net->count("method=gameid");
        QTest::ignoreMessage(QtInfoMsg, "Crown result shown");
        run(1.1);
        QVERIFY(!wheel()->IsSpinning());
        QCOMPARE(wheel()->landedPiece()->Amount, 4);
        QCOMPARE(s->resultText()->text(), u"CROWN");
        QVERIFY(!s->LoadingWindoww->shown() && !s->LOADINGcHECKTIME->shown());
        QCOMPARE(m_net->count("method=gameid"), detailsAsked + 1); // asked again at the stop
        QVERIFY(m_net->requests.contains(kApi + QStringLiteral("method=lastwon&uname=ann&gid=%1").arg(kDraw)));
        QVERIFY(m_net->respond("method=lastwon", R"({"message":"success","won":40})"));
        QCOMPARE(s->boxwintext->text(), u"WON:40");
        QVERIFY(s->WonAlertWindow->shown());

        // Betting closes at 11 seconds; the draw moment clears the board of the scene and,
        // half a second later, asks for the results.
        while (m_net->respond("method=gameid", details(13))) {
        }
        s->GetDetails();
        QVERIFY(m_net->respond("method=gameid", details(13)));
        board()->SunClick();
        QCOMPARE(board()->total(), 5);
        run(2.1);
        QVERIFY(!s->BetBtn->interactable());
        QVERIFY(s->ResultShowText->shown());
        const int resultsAsked = m_net->count("method=getresult");
        for (int f = 0; f < 900 && s->timercheck; ++f)
            FrameClock::instance()->advance(1.0 / 60);
        QVERIFY(!s->timercheck);
        QCOMPARE(board()->total(), 0);
        QCOMPARE(board()->sun_chip_point(), 0);
        run(0.6);
        QCOMPARE(m_net->count("method=getresult"), resultsAsked + 1);

        // The next draw's details, then the results: a five-second spin onto the key.
        QVERIFY(m_net->respond("method=gameid", details(55, kDraw + 60)));
        QVERIFY(m_net->respond("method=getresult", results(5)));
        QVERIFY(wheel()->IsSpinning());
        for (int f = 0; f < 100; ++f) {
            FrameClock::instance()->advance(1.0 / 60);
            QVERIFY(CrownGame::definition().deck.names(1, 5).contains(s->resultText()->text()));
        }
        QTest::ignoreMessage(QtInfoMsg, "Crown result shown");
        run(4.0);
        QVERIFY(!wheel()->IsSpinning());
        QCOMPARE(s->resultText()->text(), u"KEY");
        QCOMPARE(s->r[0]->picture(), u"key");
        // The winnings asked are those of the draw the wheel revealed, not of the next one.
        QCOMPARE(m_net->requests.filter("method=lastwon").last(), kApi + QStringLiteral("method=lastwon&uname=ann&gid=%1").arg(kDraw));
    }

    // A sale: the request as the game's table writes it ("total" first, each stake under its
    // card code), the sold ticket's document, stored keys and balance, the second after it.
    void sale()
    {
        RecordingOutput out;
        QVERIFY(openCounting(40));
        CrownBoard *b = board();
        b->CrownClick();
        b->CrownClick();
        b->SunClick();
        b->KeyClick();
        QCOMPARE(b->ticketpriceText()->text(), u"$ 20");
        b->BuyTicket();
        QCOMPARE(m_net->requests.last(), kApi + QStringLiteral("method=buyticket&player=ann&gameid=%1&total=20"
                                                              "&no1=5&no2=0&no3=0&no4=10&no5=5").arg(kDraw));
        QCOMPARE(StoredSettings::getInt(QStringLiteral("crown_crown_point")), 10);
        QVERIFY(!b->BuyBtn()->interactable());
        QVERIFY(m_net->respond("method=buyticket", R"({"message":"success","ticketid":"T-5","balance":480})"));
        QCOMPARE(b->TicketIDText()->text(), u"Ticket ID:T-5");
        QCOMPARE(StoredSettings::getString(QStringLiteral("balance")), u"480");
        QCOMPARE(screen()->balance->text(), u"Point: 480"); // the scene's draw screen shows it at once
        QCOMPARE(StoredSettings::getString(QStringLiteral("sold_crown_ticket_id")), u"T-5");
        QCOMPARE(out.written.size(), 1);
        QCOMPARE(out.titles.first(), u"Game : Crown");
        QCOMPARE(out.written.first().betLines, u" CROWN  Pt : 10,  SUN  Pt : 5,  KEY  Pt : 5,");
        QCOMPARE(out.written.first().total, 20);
        QCOMPARE(out.finishPrints(), 1);
        run(1.1);
        QVERIFY(b->BuyBtn()->interactable());
        QCOMPARE(b->total(), 0);
        b->Repeate();
        QCOMPARE(b->crown_chip_point(), 10);
        QCOMPARE(b->key_chip_point(), 5);
        QCOMPARE(b->total(), 20);

        // A refusal clears the board, as the game's table asks.
        b->AllSky();
        b->BuyTicket();
        QVERIFY(m_net->respond("method=buyticket", R"({"message":"draw closed"})"));
        QCOMPARE(b->ticketpriceText()->text(), u"Failed");
        QCOMPARE(b->total(), 0);
    }

    // Its history: a ticket row laid out by the game's table, its cancellation, and the draw
    // screen asked for the refunded balance; a result row with the game's card name.
    void historyRow()
    {
        QVERIFY(openCounting(40));
        CrownHistory *h = history();
        QJsonObject t{{"id", "T-5"}, {"game_id", kDraw}, {"total", "20"}, {"win_amount", "40"}, {"result", 4}, {"xratio", 2}};
        for (int n = 1; n <= 5; ++n)
            t.insert(QStringLiteral("no%1").arg(n), n == 4 ? "10" : n == 1 || n == 5 ? "5" : "0");
        m_net->answer("getusertickets", json({{"message", "success"}, {"tickets", QJsonArray{t}}}), false);
        h->OpenTicketView();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 1);
        ListRow *row = h->ticketlistitemHolder()->row(0);
        QStringList labels = texts(row);
        labels[2] = QString(); // the draw time, in the machine's time zone
        QCOMPARE(labels, QStringList({"<button>", "T-5", "", "CROWN 2X", "Total: 20", "Won: 40", "CROWN: 10", "SUN: 5",
                                      "MOON: 0", "STAR: 0", "KEY: 5"}));

        const int balances = m_net->count("method=getbalance");
        row->press(0); // the question first, then the cancellation
        QVERIFY(!m_net->requests.last().contains(QStringLiteral("cancleticket")));
        h->ConfirmCancel();
        QCOMPARE(m_net->requests.last(),
                 kApi + QStringLiteral("method=cancleticket&dealer=ann&ticketid=T-5&price=20&gameid=%1").arg(kDraw));
        m_net->answer("getusertickets", json({{"message", "success"}, {"tickets", QJsonArray{}}}), false);
        QVERIFY(m_net->respond("cancleticket", R"({"message":"success"})"));
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->ticketlistitemHolder()->count(), 0);
        QCOMPARE(m_net->count("method=getbalance"), balances + 1);

        m_net->answer("getallresult", json({{"message", "success"},
                                           {"results", QJsonArray{QJsonObject{{"game_id", kDraw + 60}, {"result", 1}, {"ratio", 1}},
                                                                  QJsonObject{{"game_id", kDraw}, {"result", 3}, {"ratio", 2}}}}}));
        h->OpenResultView();
        QCOMPARE(m_net->deliverAll(), 1);
        QCOMPARE(h->resultlistitemHolder()->count(), 1); // the newest draw is not listed
        QCOMPARE(h->resultlistitemHolder()->row(0)->label(ResultRow::Card)->text(), u"STAR");
        QCOMPARE(h->resultlistitemHolder()->row(0)->label(ResultRow::Multiplier)->text(), u"2 X");
    }

    // Its layout, a file of its own, in the terminal's window: the wheel and the board's tiles
    // show, and no binding complains.
    void inTheWindow()
    {
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        QVERIFY(gui.load(QStringLiteral("Crown")));
        for (int k = 0; k < 2; ++k)
            QVERIFY(m_net->respond("method=gameid", details(40)));
        QVERIFY(m_net->respond("method=getresult", results(2)));
        run(1.1);
        QCoreApplication::processEvents();
        for (const char *name : {"pickerWheel", "crownBoard", "tile_crown", "tile_key", "timer"}) {
            QQuickItem *it = gui.item(QLatin1String(name));
            QVERIFY2(it && it->isVisible(), name);
        }
        QCOMPARE(gui.item(QStringLiteral("resultText"))->property("text").toString(), u"MOON");
        QVERIFY(!gui.screenshot(QStringLiteral("crown")).isEmpty());
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }
};

QTEST_MAIN(TestFifthGame)
#include "test_fifth_game.moc"
