// One gameserver process on PostgreSQL answering on several store sessions (lanes), each
// client's address handed to one of them. Clients here call from addresses of their own on
// 127.0.0.0/8, chosen so that they land on different lanes, and log in from them (the
// server binds an agent to its login's address): one client's pipelined requests are
// answered in the order it sent them, agents on different lanes buy on one draw with the
// ledger sound, a draw the lanes race to decide is decided and paid once, every lane's
// kept results following it, and a process killed while every lane buys has stored every
// sale it answered.
#include "GameServerFixture.h"
#include "PostgresFixture.h"
#include "core/Protocol.h"
#include "games/Card12Game.h"
#include "http/HttpFront.h"
#include "store/Store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
constexpr int kLanes = 4;
constexpr qint64 kOpening = 100000;

// Requests on one TLS connection from a source address of its own, all written at once
// (pipelined), the last with "Connection: close"; the answers read in order as they come.
class Caller : public QObject
{
public:
    Caller(const QString &source, quint16 port, const QString &caFile, const QStringList &queries)
    {
        QSslConfiguration tls = m_socket.sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile));
        m_socket.setSslConfiguration(tls);
        connect(&m_socket, &QSslSocket::encrypted, this, [this, queries] {
            QByteArray out;
            for (int i = 0; i < queries.size(); ++i)
                out += "GET /cp/api/" + queries[i].toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    + (i + 1 == queries.size() ? "Connection: close\r\n" : "") + "\r\n";
            m_socket.write(out);
        });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] { m_in += m_socket.readAll(); parse(); });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_in += m_socket.readAll(); parse(); m_done = true; });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError) {
                m_error = m_socket.errorString();
                m_done = true;
            }
        });
        connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            m_error = errors.value(0).errorString();
        });
        if (!m_socket.bind(QHostAddress(source), 0)) {
            m_error = QStringLiteral("cannot bind %1: %2").arg(source, m_socket.errorString());
            m_done = true;
            return;
        }
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    // Called with each answer as it is read.
    std::function<void(const QJsonObject &)> onAnswer;
    int lane = 0;
    bool done() const { return m_done; }
    QString error() const { return m_error; }
    const QList<QJsonObject> &answers() const { return m_answers; }

private:
    void parse()
    {
        for (;;) {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = m_in.toLower().indexOf("content-length:");
            if (at < 0 || at > end)
                return;
            const qsizetype length = m_in.mid(at + 15, m_in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            if (m_in.size() < end + 4 + length)
                return;
            QJsonObject body = QJsonDocument::fromJson(m_in.mid(end + 4, length)).object();
            body.insert(QStringLiteral("status"), m_in.mid(9, 3).toInt());
            m_answers.append(body);
            m_in.remove(0, end + 4 + length);
            if (onAnswer)
                onAnswer(body);
        }
    }

    QSslSocket m_socket;
    QByteArray m_in;
    QList<QJsonObject> m_answers;
    QString m_error;
    bool m_done = false;
};

QString message(const QJsonObject &answer) { return answer.value(QStringLiteral("message")).toString(); }
} // namespace

class TestGameServerLanes : public QObject
{
    Q_OBJECT

    PostgresFixture m_pg;
    QString m_why;
    std::unique_ptr<GameServerFixture> m_gs;
    QStringList m_sources; // one client address per lane, in lane order

    // Every caller's answers, once all are in.
    QList<QList<QJsonObject>> callAll(const QList<QPair<QString, QStringList>> &calls)
    {
        std::vector<std::unique_ptr<Caller>> callers;
        for (const auto &[source, queries] : calls)
            callers.push_back(std::make_unique<Caller>(source, quint16(m_gs->port()), m_gs->caFile(), queries));
        const bool finished = QTest::qWaitFor([&] {
            return std::all_of(callers.begin(), callers.end(), [](const auto &c) { return c->done(); });
        }, 60000);
        QList<QList<QJsonObject>> out;
        for (const auto &c : callers) {
            if (!finished || !c->error().isEmpty())
                qWarning("a caller failed: %s", qPrintable(finished ? c->error() : QStringLiteral("no answer in 60 s")));
            out.append(c->answers());
        }
        return out;
    }
    QList<QJsonObject> call(const QString &source, const QStringList &queries) { return callAll({{source, queries}}).value(0); }

    QString agentOf(int lane) const { return QStringLiteral("lane%1").arg(lane); }

    QString buy(int lane, qint64 gid, const QVector<int> &stakes)
    {
        int total = 0;
        for (int s : stakes)
            total += s;
        return Protocol::buyTicket(QStringLiteral("12cardapi.php"), Card12Game::definition().board, agentOf(lane),
                                   QString::number(gid), stakes, total);
    }

    qint64 balanceOf(int lane)
    {
        const QJsonObject b = call(m_sources[lane], {Protocol::balance(QStringLiteral("12cardapi.php"), agentOf(lane))}).value(0);
        return b.value(QStringLiteral("balance")).toVariant().toLongLong();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!GameServerFixture::serverBinary().isEmpty(), "TERMINAL_GAMESERVER not set");
        if (!m_pg.start(&m_why))
            m_why = m_why.isEmpty() ? QStringLiteral("the server did not start") : m_why;
        if (!m_pg.isRunning())
            return;
        // The first addresses of 127.0.0.0/8 that land on each lane.
        m_sources.resize(kLanes);
        for (int host = 2, found = 0; found < kLanes && host < 250; ++host) {
            const QString source = QStringLiteral("127.0.0.%1").arg(host);
            QString &slot = m_sources[HttpFront::laneOf(source, kLanes)];
            if (slot.isEmpty()) {
                slot = source;
                ++found;
            }
        }
        QVERIFY(!m_sources.contains(QString()));
    }

    void init()
    {
        if (!m_pg.isRunning())
            PG_SKIP_OR_FAIL(m_why);
        QString error;
        GameServerFixture::Options opt;
        opt.database = m_pg.createDatabase(&error);
        QVERIFY2(!opt.database.isEmpty(), qPrintable(error));
        opt.extraArgs = {QStringLiteral("--store-sessions"), QString::number(kLanes)};
        m_gs = std::make_unique<GameServerFixture>();
        QVERIFY2(m_gs->start(opt, &error), qPrintable(error));
        for (int lane = 0; lane < kLanes; ++lane) {
            QVERIFY(m_gs->addAgent(agentOf(lane), QStringLiteral("secret1"), kOpening));
            const QJsonObject login = call(m_sources[lane], {Protocol::login(agentOf(lane), QStringLiteral("secret1"),
                                                                             QStringLiteral("dev%1").arg(lane),
                                                                             QStringLiteral("Desktop"))})
                                          .value(0);
            QCOMPARE(message(login), QStringLiteral("success"));
        }
        QVERIFY2(m_gs->placeNextDraw(30), qPrintable(m_gs->lastError()));
    }

    void cleanup()
    {
        // What the server said of a failure, before its folder goes.
        if (QTest::currentTestFailed() && m_gs) {
            QFile log(m_gs->folder() + QStringLiteral("/server.log"));
            if (log.open(QIODevice::ReadOnly))
                qWarning("the server's log ends: %s", log.readAll().right(3000).constData());
        }
        m_gs.reset();
    }

    // Each client's requests are answered as it sent them, one after another, though four
    // clients send theirs at once: the balance after each purchase is the one it left.
    void oneClientsRequestsKeepTheirOrder()
    {
        constexpr int kPairs = 4; // a purchase and a balance each: 8 requests, the pipelining limit
        QList<QPair<QString, QStringList>> calls;
        for (int lane = 0; lane < kLanes; ++lane) {
            QStringList queries;
            for (int i = 0; i < kPairs; ++i)
                queries << buy(lane, m_gs->nextDraw(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, lane + 1})
                        << Protocol::balance(QStringLiteral("12cardapi.php"), agentOf(lane));
            calls.append({m_sources[lane], queries});
        }
        const QList<QList<QJsonObject>> answers = callAll(calls);
        for (int lane = 0; lane < kLanes; ++lane) {
            QCOMPARE(answers[lane].size(), 2 * kPairs);
            for (int i = 0; i < kPairs; ++i) {
                QCOMPARE(message(answers[lane][2 * i]), QStringLiteral("success"));
                QCOMPARE(answers[lane][2 * i + 1].value(QStringLiteral("balance")).toVariant().toLongLong(),
                         kOpening - qint64(i + 1) * (lane + 1));
            }
        }
    }

    // Agents on different lanes buy on one draw at once; every answered sale is stored once,
    // the draw pays each ticket once, and the ledger holds.
    void agentsOnDifferentLanesBuyOnOneDraw()
    {
        const qint64 gid = m_gs->nextDraw();
        constexpr int kRounds = 3, kPerRound = 8;
        QHash<int, int> sold;
        for (int round = 0; round < kRounds; ++round) {
            QList<QPair<QString, QStringList>> calls;
            for (int lane = 0; lane < kLanes; ++lane) {
                QStringList queries;
                for (int i = 0; i < kPerRound; ++i)
                    queries << buy(lane, gid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}); // wins whatever is drawn
                calls.append({m_sources[lane], queries});
            }
            const QList<QList<QJsonObject>> answers = callAll(calls);
            for (int lane = 0; lane < kLanes; ++lane)
                for (const QJsonObject &a : answers[lane]) {
                    QCOMPARE(message(a), QStringLiteral("success"));
                    ++sold[lane];
                }
        }
        QVERIFY2(m_gs->advancePastDraw(5), qPrintable(m_gs->lastError()));
        QString out;
        QVERIFY2(m_gs->admin({QStringLiteral("check")}, &out), qPrintable(out));
        QCOMPARE(out.trimmed(), QStringLiteral("ledger ok"));
        const QJsonObject drawn = call(m_sources[0], {Protocol::results(QStringLiteral("12cardapi.php"))}).value(0);
        const qint64 winPerTicket = 11 * drawn.value(QStringLiteral("x1")).toVariant().toLongLong();
        QVERIFY(winPerTicket > 0);
        for (int lane = 0; lane < kLanes; ++lane) {
            QCOMPARE(sold.value(lane), kRounds * kPerRound);
            QCOMPARE(balanceOf(lane), kOpening + qint64(sold.value(lane)) * (winPerTicket - 12));
        }
    }

    // The lanes' schedules race to decide a draw with a winning ticket: it is decided and
    // paid once, and every lane, its decided draws kept from before, answers the new one.
    void drawDecidedOnceAcrossLanes()
    {
        const qint64 gid = m_gs->nextDraw();
        QCOMPARE(message(call(m_sources[0], {buy(0, gid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}).value(0)),
                 QStringLiteral("success"));
        const auto newest = [this](int lane) {
            const QJsonObject all = call(m_sources[lane], {Protocol::allResults(QStringLiteral("12cardapi.php"))}).value(0);
            return all.value(QStringLiteral("results")).toArray().first().toObject();
        };
        for (int lane = 0; lane < kLanes; ++lane)
            QVERIFY(newest(lane).value(QStringLiteral("game_id")).toInteger() < gid);
        // A second before the draw, the clock runs: the lanes decide it, not the admin.
        QVERIFY(m_gs->advanceClockMs((gid * 1000 - 1000) - m_gs->clockMs()));
        QVERIFY(m_gs->runClock());
        QVERIFY2(QTest::qWaitFor([&] { return newest(1).value(QStringLiteral("game_id")).toInteger() == gid; }, 30000),
                 "the draw was not decided");
        QVERIFY(m_gs->freezeClock());
        const QJsonObject decided = newest(1);
        for (int lane = 0; lane < kLanes; ++lane) {
            QCOMPARE(newest(lane), decided);
            const QJsonObject results = call(m_sources[lane], {Protocol::results(QStringLiteral("12cardapi.php"))}).value(0);
            QCOMPARE(results.value(QStringLiteral("r1")), decided.value(QStringLiteral("result")));
        }
        QString out;
        QVERIFY2(m_gs->admin({QStringLiteral("check")}, &out), qPrintable(out));
        QCOMPARE(balanceOf(0), kOpening - 12 + 11 * decided.value(QStringLiteral("ratio")).toInteger());
    }

    // Killed (SIGKILL) while every lane has purchases in flight: after a restart every sale
    // that was answered is there, and the balances and the ledger agree with what is stored.
    void killedWhileEveryLaneBuys()
    {
        const qint64 gid = m_gs->nextDraw();
        QSet<QString> answered;
        bool killed = false;
        std::vector<std::unique_ptr<Caller>> callers;
        // Each lane's client keeps two connections of eight pipelined purchases going, a new
        // one as each ends, until the kill.
        std::function<void(int)> start = [&](int lane) {
            QStringList queries;
            for (int i = 0; i < 8; ++i)
                queries << buy(lane, gid, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
            callers.push_back(std::make_unique<Caller>(m_sources[lane], quint16(m_gs->port()), m_gs->caFile(), queries));
            callers.back()->lane = lane;
            callers.back()->onAnswer = [&](const QJsonObject &a) {
                if (message(a) == QLatin1String("success"))
                    answered.insert(a.value(QStringLiteral("ticketid")).toVariant().toString());
                if (!killed && answered.size() >= 80) {
                    killed = true;
                    m_gs->kill();
                }
            };
        };
        for (int lane = 0; lane < kLanes; ++lane)
            for (int k = 0; k < 2; ++k)
                start(lane);
        const bool over = QTest::qWaitFor([&] {
            if (killed)
                return std::all_of(callers.begin(), callers.end(), [](const auto &c) { return c->done(); });
            for (size_t i = 0; i < callers.size(); ++i)
                if (callers[i]->done() && callers.size() < 400) {
                    callers[i]->onAnswer = {};
                    start(callers[i]->lane);
                    callers[i].swap(callers.back());
                    callers.pop_back();
                }
            return false;
        }, 90000);
        QVERIFY2(over && killed, "the purchases did not reach the kill");
        QString error;
        QVERIFY2(m_gs->restart(&error), qPrintable(error));
        QString out;
        QVERIFY2(m_gs->admin({QStringLiteral("check")}, &out), qPrintable(out));
        Store store;
        QVERIFY2(store.open(m_gs->database(), &error), qPrintable(error));
        QList<Row> rows;
        QVERIFY(store.run(QStringLiteral("SELECT id FROM tickets"), {}, &rows));
        QSet<QString> stored;
        for (const Row &r : rows)
            stored.insert(r[0].toString());
        for (const QString &id : std::as_const(answered))
            QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("answered ticket %1 is not stored").arg(id)));
        qint64 balances = 0;
        for (int lane = 0; lane < kLanes; ++lane)
            balances += balanceOf(lane);
        QCOMPARE(balances, kLanes * kOpening - qint64(stored.size()));
        qInfo("%lld answered, %lld stored", qint64(answered.size()), qint64(stored.size()));
    }
};

QTEST_GUILESS_MAIN(TestGameServerLanes)
#include "test_gameserver_lanes.moc"
