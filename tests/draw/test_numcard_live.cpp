// The Number screen against a real gameserver (HTTPS on loopback, its own database and
// test CA): a ticket of single numbers, a group and a random pick bought from the board as
// the server records it, listed in the Number history row, counted in today's report and
// cancelled while its draw is open.
#include "LiveSession.h"
#include "board/NumButtonController.h"
#include "core/FrameClock.h"
#include "core/ListContainer.h"
#include "core/Log.h"
#include "core/StaticStrings.h"
#include "draw/initNumcard.h"
#include "games/GameScene.h"
#include "history/NumHistoryController.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kPass = QStringLiteral("Number-pass-4406");
const QString kAgent = QStringLiteral("nell");
// Where the Number ticket row shows what.
enum Pos { Id = 0, FirstStake = 1, Total = 13, Won = 14, Cancel = 16, GameId = 17 };

Scene *scene() { return SceneManager::instance()->scene(); }
}

class TestNumcardLive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    GameServerFixture m_server;

private slots:
    void initTestCase()
    {
        if (GameServerFixture::serverBinary().isEmpty())
            QSKIP("the gameserver is not part of this build");
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        Log::install(m_dir.path());
        Sound::setAudioEnabled(false);
        SceneManager::instance()->registerScene(QStringLiteral("Number"), QString(), [] {
            return GameScene::make<initNumcard, NumButtonController, NumHistoryController>(GameDefinition::of(Game::Number));
        });
        // No draw is decided while the test runs: the ticket stays open to be cancelled.
        QString why;
        QVERIFY2(live::serveAgent(m_server, live::intervalWithDrawAhead(600, 1800, 600, 1800), kAgent, kPass, 1000, &why),
                 qPrintable(why));
    }

    void cleanupTestCase()
    {
        FrameClock::instance()->stop();
        if (Scene *s = scene())
            s->end();
        Log::uninstall();
        QString out;
        if (m_server.port())
            QVERIFY2(m_server.admin({QStringLiteral("check")}, &out), qPrintable(out));
    }

    void saleListedCountedCancelled()
    {
        SceneManager::instance()->load(QStringLiteral("Number"));
        FrameClock::instance()->startRealTime(16);
        auto *draw = scene()->find<initNumcard>();
        auto *board = scene()->find<NumButtonController>();
        auto *history = scene()->find<NumHistoryController>();
        QVERIFY(draw && board && history);
        QTRY_VERIFY_WITH_TIMEOUT(draw->timercheck && !draw->gameid->text().isEmpty(), 15000);
        const QString gid = draw->gameid->text();

        // A random pick of 4, then number 0 and the Jocky group (0, 3, 6, 9) on top.
        board->Toggelprint(false);
        board->setchipvalue(10);
        board->RandomCard(4);
        board->setchipvalue(5);
        board->SJCardClick();
        board->AllJocky();
        QVector<int> stakes;
        int total = 0;
        for (int n = 0; n < 10; ++n) {
            stakes.append(board->positionAt(n)->point());
            total += stakes.last();
        }
        QCOMPARE(total, 40 + 5 + 20);
        QSignalSpy ended(board, &StakeBoard::purchaseEnded);
        board->BuyTicket();
        QTRY_VERIFY_WITH_TIMEOUT(board->betsuccesstext()->shown(), 15000);
        const QString ticketId = board->TicketIDText()->text().mid(QStringLiteral("Ticket ID:").size());
        QVERIFY(!ticketId.isEmpty());
        QCOMPARE(board->balanceText()->text(), QString::number(1000 - total));
        QVERIFY(ended.wait(5000));
        QCOMPARE(board->total(), 0);

        // As the server keeps it: the ten numbers, then the two unused positions at 0.
        const ServerReply listed = live::ask(Protocol::userTickets(Game::Number, kAgent));
        const QJsonObject t = listed.answer.array(QStringLiteral("tickets")).first().toObject();
        QCOMPARE(t.value(QStringLiteral("id")).toString(), ticketId);
        for (int n = 0; n < 12; ++n)
            QCOMPARE(t.value(QStringLiteral("no%1").arg(n + 1)).toString(), QString::number(n < 10 ? stakes[n] : 0));
        QCOMPARE(t.value(QStringLiteral("total")).toString(), QString::number(total));

        // The history row, today's report and the cancellation.
        history->OpenTicketView();
        ListContainer *rows = history->ticketlistitemHolder();
        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 1, 15000);
        ListRow *row = rows->row(0);
        QCOMPARE(row->label(Id)->text(), ticketId);
        for (int n = 0; n < 12; ++n)
            QCOMPARE(row->label(FirstStake + n)->text(), QString::number(n < 10 ? stakes[n] : 0));
        QCOMPARE(row->label(Total)->text(), QString::number(total));
        QCOMPARE(row->label(Won)->text(), u"0");
        QCOMPARE(row->label(GameId)->text(), gid);

        history->OpenReportView();
        QTRY_COMPARE_WITH_TIMEOUT(history->sales()->text(), QString::number(total), 15000);
        QCOMPARE(history->name()->text(), kAgent);

        draw->balance->setText(QStringLiteral("stale"));
        row->press(Cancel);
        QTRY_COMPARE_WITH_TIMEOUT(draw->balance->text(), u"Point: 1000", 15000);
        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 0, 15000);
        QCOMPARE(live::serverBalance(kAgent), u"1000");
        QCOMPARE(SceneManager::instance()->sceneName(), u"Number");
    }
};

QTEST_MAIN(TestNumcardLive)
#include "test_numcard_live.moc"
