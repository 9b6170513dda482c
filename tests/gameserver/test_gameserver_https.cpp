// The gameserver as a process, over real HTTPS with the test CA: the terminal's own
// transport against its answers, TLS rules, refusals on the wire, the admin command
// beside a running server, two servers on one database, and a SIGKILL in the middle of
// a burst of purchases.
#include "GameServerFixture.h"
#include "core/HttpTransport.h"
#include "core/Protocol.h"
#include "core/StaticStrings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
struct Answer
{
    HttpResult http;
    QJsonObject body;
    QString message() const { return body.value(QStringLiteral("message")).toString(); }
};

// Through the terminal's transport, as a screen would ask; base is a server's base URL.
Answer ask(const QString &base, const QString &scriptAndQuery)
{
    QObject owner;
    Answer a;
    bool done = false;
    PendingRequest *req = HttpTransport::instance()->get(QUrl(base + scriptAndQuery), &owner);
    QObject::connect(req, &PendingRequest::finished, &owner, [&](const HttpResult &r) {
        a.http = r;
        a.body = QJsonDocument::fromJson(r.body).object();
        done = true;
    });
    QDeadlineTimer deadline(15000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(2);
    if (!done) {
        a.http.transferFailed = true;
        a.http.errorText = QStringLiteral("no answer within 15 s");
    }
    return a;
}

Answer ask(const QString &scriptAndQuery) { return ask(StaticStrings::baseURL, scriptAndQuery); }

QVector<int> everyCode(int cards, int factor, qint64 *total)
{
    QVector<int> s;
    *total = 0;
    for (int k = 1; k <= cards; ++k) {
        s.append(k * factor);
        *total += k * factor;
    }
    return s;
}

QString login(const QString &name, const QString &pass, const QString &device = QStringLiteral("dev-1"))
{
    return ask(Protocol::login(name, pass, device, QStringLiteral("Phone"))).message();
}
} // namespace

class TestGameServerHttps : public QObject
{
    Q_OBJECT

    QString m_error;
    std::unique_ptr<GameServerFixture> m_shared;

private slots:
    void initTestCase()
    {
        QVERIFY2(!GameServerFixture::serverBinary().isEmpty(), "TERMINAL_GAMESERVER not set");
    }

    void cleanupTestCase() { m_shared.reset(); }

    void wireAnswers()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        // The draw far enough ahead that the purchase and its cancellation below come while
        // it is open, and the 12- and 16-card details are read within the same draw.
        opt.drawIntervalSeconds = GameServerFixture::intervalWithDrawAhead(60, 600, 90, 600);
        opt.extraArgs = {QStringLiteral("--client-version"), QStringLiteral("7"), QStringLiteral("--notice"),
                         QStringLiteral("Draws every minute")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("Ann & Co"), QStringLiteral("pa ss&word"), 5000));

        Answer v = ask(Protocol::version());
        QCOMPARE(v.http.status, 200);
        QCOMPARE(v.body.value(QStringLiteral("version")), QJsonValue(7));
        QCOMPARE(v.body.value(QStringLiteral("notice")).toString(), QStringLiteral("Draws every minute"));

        const Answer in = ask(Protocol::login(QStringLiteral("Ann & Co"), QStringLiteral("pa ss&word"), QStringLiteral("dev-1"), QStringLiteral("Phone")));
        QCOMPARE(in.message(), QStringLiteral("success"));
        QCOMPARE(in.body.value(QStringLiteral("name")).toString(), QStringLiteral("Ann & Co"));
        QCOMPARE(in.body.value(QStringLiteral("balance")), QJsonValue(5000));
        const QString name = in.body.value(QStringLiteral("name")).toString();
        QCOMPARE(ask(Protocol::checkGame(name)).body.value(QStringLiteral("16card")), QJsonValue(0));

        const Answer d12 = ask(Protocol::details(Game::Card12, name));
        const qint64 gid = d12.body.value(QStringLiteral("gameid")).toInteger();
        QCOMPARE(gid % opt.drawIntervalSeconds, 0);
        const qint64 left = gid - QDateTime::currentSecsSinceEpoch();
        QVERIFY(qAbs(d12.body.value(QStringLiteral("timeleft")).toInteger() - 11 - left) <= 1); // rounded up, plus 11
        const double left16 = ask(Protocol::details(Game::Card16, name)).body.value(QStringLiteral("timeleft")).toDouble();
        QVERIFY(left16 > 0 && left16 <= opt.drawIntervalSeconds && qAbs(left16 - left) <= 1.5);

        const Answer r52 = ask(Protocol::results(Game::Card52));
        QVERIFY(r52.body.value(QStringLiteral("r16")).isDouble());
        QVERIFY(r52.body.value(QStringLiteral("x16")).isDouble());
        QVERIFY(r52.body.value(QStringLiteral("t16")).isString());

        QVERIFY2(left > 30, qPrintable(QStringLiteral("%1 s to the draw").arg(left)));
        qint64 total = 0;
        const QVector<int> stakes = everyCode(10, 1, &total);
        const Answer buy = ask(Protocol::buyTicket(Game::Number, name, QString::number(gid), stakes, total));
        QCOMPARE(buy.message(), QStringLiteral("success"));
        QCOMPARE(buy.body.value(QStringLiteral("balance")), QJsonValue(5000 - total));
        const QJsonArray tickets = ask(Protocol::userTickets(Game::Number, name)).body.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 1);
        QCOMPARE(tickets.first()[QStringLiteral("id")].toString(), buy.body.value(QStringLiteral("ticketid")).toString());
        QCOMPARE(ask(Protocol::cancelTicket(Game::Number, name, tickets.first()[QStringLiteral("id")].toString(),
                                            tickets.first()[QStringLiteral("total")].toString(), QString::number(gid))).message(),
                 QStringLiteral("success"));
        QCOMPARE(ask(Protocol::balance(Game::Number, name)).body.value(QStringLiteral("balance")), QJsonValue(5000));
        const QDate today = QDate::currentDate();
        const Answer rep = ask(Protocol::report(Game::Number, name, today.toString(Qt::ISODate), today.addDays(1).toString(Qt::ISODate)));
        QCOMPARE(rep.body.value(QStringLiteral("tsales")), QJsonValue(0));

        // The password travels in the query, but never reaches the log.
        gs.stop();
        QFile log(gs.folder() + QStringLiteral("/server.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("method=login&uname=Ann%20%26%20Co&pass=***&deviceid="));
        QVERIFY(!text.contains("pa%20ss"));
    }

    void transport()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QNetworkAccessManager nam;
        auto request = [&](const QString &path) {
            QNetworkRequest req(QUrl(gs.baseUrl() + path));
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setCaCertificates(QSslCertificate::fromPath(gs.caFile()));
            req.setSslConfiguration(conf);
            return req;
        };
        auto finish = [](QNetworkReply *reply) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        };
        std::unique_ptr<QNetworkReply> post(nam.post(request(QStringLiteral("login.php?method=version")), QByteArray("x")));
        finish(post.get());
        QCOMPARE(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        QCOMPARE(QJsonDocument::fromJson(post->readAll())[QStringLiteral("message")].toString(), QStringLiteral("only GET is served"));
        std::unique_ptr<QNetworkReply> big(nam.get(request(QStringLiteral("login.php?method=version&pad=") + QString(9000, QLatin1Char('a')))));
        finish(big.get());
        QCOMPARE(big->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 414);
        QCOMPARE(QJsonDocument::fromJson(big->readAll())[QStringLiteral("message")].toString(), QStringLiteral("query too long"));

        // Without the test CA the certificate is not trusted: verification is on.
        QNetworkAccessManager plain;
        std::unique_ptr<QNetworkReply> untrusted(plain.get(QNetworkRequest(QUrl(gs.baseUrl() + QStringLiteral("login.php?method=version")))));
        finish(untrusted.get());
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(untrusted->readAll().isEmpty());
        QCOMPARE(ask(Protocol::version()).message(), QStringLiteral("success"));
    }

    void tlsVersions_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("alert");
        // The lowest security level lets the client offer TLS 1.1 and old suites at all;
        // the server must refuse them.
        QTest::newRow("TLS 1.1") << QStringList{"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"} << false << "alert protocol version";
        QTest::newRow("TLS 1.2") << QStringList{"-tls1_2"} << true << "";
        QTest::newRow("TLS 1.3") << QStringList{"-tls1_3"} << true << "";
        // TLS 1.2: ECDHE with authenticated encryption only.
        const QString noCipher = QStringLiteral("alert handshake failure");
        QTest::newRow("1.2 static RSA, CBC") << QStringList{"-tls1_2", "-cipher", "AES128-SHA@SECLEVEL=0"} << false << noCipher;
        QTest::newRow("1.2 static RSA, GCM") << QStringList{"-tls1_2", "-cipher", "AES256-GCM-SHA384"} << false << noCipher;
        QTest::newRow("1.2 ECDHE, CBC") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA@SECLEVEL=0"} << false << noCipher;
        QTest::newRow("1.2 ECDHE, CBC-SHA384") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-SHA384"} << false << noCipher;
        QTest::newRow("1.2 DHE, GCM") << QStringList{"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"} << false << noCipher;
        QTest::newRow("1.2 ECDHE, AES-GCM") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"} << true << "";
        QTest::newRow("1.2 ECDHE, ChaCha20") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"} << true << "";
        QTest::newRow("1.3 AES-128-GCM") << QStringList{"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"} << true << "";
        QTest::newRow("1.3 ChaCha20") << QStringList{"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"} << true << "";
    }
    void tlsVersions()
    {
        QFETCH(QStringList, flags);
        QFETCH(bool, accepted);
        QFETCH(QString, alert);
        if (!m_shared) {
            m_shared = std::make_unique<GameServerFixture>();
            QVERIFY2(m_shared->start(&m_error), qPrintable(m_error));
        }
        GameServerFixture &gs = *m_shared;
        QProcess s;
        QStringList args = {QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(gs.port()),
                            QStringLiteral("-CAfile"), gs.caFile(), QStringLiteral("-verify_return_error")};
        s.start(QStringLiteral("openssl"), args + flags);
        QVERIFY(s.waitForStarted());
        s.closeWriteChannel();
        QVERIFY(s.waitForFinished(15000));
        const QString out = QString::fromUtf8(s.readAllStandardOutput() + s.readAllStandardError());
        QCOMPARE(out.contains(QLatin1String("Verify return code: 0 (ok)")) && !out.contains(QLatin1String("Cipher is (NONE)")), accepted);
        if (!accepted)
            QVERIFY2(out.contains(alert), qPrintable(out));
    }

    void adminBesideServer()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 700));
        QVERIFY(!gs.addAgent(QStringLiteral("al"), QStringLiteral("other"), 1));
        QString out;
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1")), QStringLiteral("success"));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("dev-2")), QStringLiteral("wrong_device"));
        QVERIFY(gs.admin({QStringLiteral("unbind"), QStringLiteral("al")}));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("dev-2")), QStringLiteral("success"));
        QVERIFY(gs.admin({QStringLiteral("bar"), QStringLiteral("al")}));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1"), QStringLiteral("dev-2")), QStringLiteral("banned"));
        QVERIFY(gs.admin({QStringLiteral("unbar"), QStringLiteral("al")}));
        QVERIFY(gs.admin({QStringLiteral("set-games"), QStringLiteral("al"), QStringLiteral("12card=1"), QStringLiteral("number_game=1")}));
        const QJsonObject games = ask(Protocol::checkGame(QStringLiteral("al"))).body;
        QCOMPARE(games.value(QStringLiteral("12card")), QJsonValue(1));
        QCOMPARE(games.value(QStringLiteral("16card")), QJsonValue(0));
        QCOMPARE(games.value(QStringLiteral("number_game")), QJsonValue(1));
        QVERIFY(gs.admin({QStringLiteral("set-balance"), QStringLiteral("al"), QStringLiteral("950")}));
        QCOMPARE(ask(Protocol::balance(Game::Card16, QStringLiteral("al"))).body.value(QStringLiteral("balance")), QJsonValue(950));
        QVERIFY(gs.admin({QStringLiteral("set-password"), QStringLiteral("al"), QStringLiteral("--password"), QStringLiteral("fresh-one")}));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("fresh-one"), QStringLiteral("dev-2")), QStringLiteral("success"));
        QVERIFY(gs.admin({QStringLiteral("set-commission"), QStringLiteral("al"), QStringLiteral("12.5")}));
        QVERIFY(gs.admin({QStringLiteral("show"), QStringLiteral("al")}, &out));
        const QJsonObject shown = QJsonDocument::fromJson(out.toUtf8()).object();
        QCOMPARE(shown.value(QStringLiteral("balance")), QJsonValue(950));
        QCOMPARE(shown.value(QStringLiteral("ledger_sum")), QJsonValue(250));
        QCOMPARE(shown.value(QStringLiteral("device")).toString(), QStringLiteral("dev-2"));
        QCOMPARE(shown.value(QStringLiteral("commission_percent")).toDouble(), 12.5);
        QVERIFY(gs.admin({QStringLiteral("check")}, &out));

        const QList<QStringList> refused = {
            {QStringLiteral("show"), QStringLiteral("nobody")},
            {QStringLiteral("set-games"), QStringLiteral("al"), QStringLiteral("52card=1")},
            {QStringLiteral("set-games"), QStringLiteral("al"), QStringLiteral("12card=2")},
            {QStringLiteral("set-balance"), QStringLiteral("al"), QStringLiteral("-5")},
            {QStringLiteral("set-commission"), QStringLiteral("al"), QStringLiteral("101")},
            {QStringLiteral("add-agent"), QStringLiteral("bo")},
            {QStringLiteral("drop-everything")},
        };
        for (const QStringList &args : refused) {
            QVERIFY2(!gs.admin(args, &out), qPrintable(args.join(QLatin1Char(' '))));
            QVERIFY2(out.contains(QLatin1String("gameserver:")), qPrintable(out));
        }
    }

    // A brand-new database whose first writer is still at work: the next process to open it
    // waits for the lock as it does for any other, instead of failing on the switch to WAL.
    void firstOpeningWaits()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("new.db"));
        {
            QSqlDatabase first = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
            first.setDatabaseName(file);
            QVERIFY(first.open());
            QSqlQuery q(first);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE first_writer (x)")));
            QProcess admin;
            admin.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), file, QStringLiteral("check")});
            QVERIFY(admin.waitForStarted());
            // Given time to reach the lock, it must still be waiting for it.
            QVERIFY2(!admin.waitForFinished(1000), admin.readAllStandardError().constData());
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
            QVERIFY(admin.waitForFinished(15000));
            QCOMPARE(admin.exitCode(), 0);
            QCOMPARE(admin.readAllStandardOutput().trimmed(), QByteArray("ledger ok"));
            first.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));
    }

    void twoServersShareDraws()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        // Five seconds a draw, purchases 1 s before it at the latest: each draw is bought
        // with over 4 s to go, time enough for both servers' answers.
        opt.drawIntervalSeconds = 5;
        opt.extraArgs = {QStringLiteral("--close-seconds"), QStringLiteral("1")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 1000000));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1")), QStringLiteral("success"));
        QProcess second;
        second.setStandardErrorFile(gs.folder() + QStringLiteral("/second.log"));
        second.start(GameServerFixture::serverBinary(),
                     {QStringLiteral("serve"), QStringLiteral("--db"), gs.databaseFile(), QStringLiteral("--cert"),
                      gs.folder() + QStringLiteral("/server.pem"), QStringLiteral("--key"), gs.folder() + QStringLiteral("/server.key"),
                      QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("5"),
                      QStringLiteral("--close-seconds"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(second.canReadLine(), 15000);
        const QString line = QString::fromUtf8(second.readLine()).trimmed();
        const QString otherBase = line.section(QLatin1Char(' '), 3);
        QVERIFY2(otherBase.startsWith(QLatin1String("https://127.0.0.1:")), qPrintable(line));

        QList<qint64> draws;
        while (draws.size() < 3) {
            const QJsonObject d = ask(Protocol::details(Game::Card12, QStringLiteral("al"))).body;
            QCOMPARE(d.value(QStringLiteral("message")).toString(), QStringLiteral("success"));
            const qint64 gid = d.value(QStringLiteral("gameid")).toInteger();
            // timeleft is the whole seconds left rounded up, plus 11: buy with over 4 s left.
            if (draws.contains(gid) || d.value(QStringLiteral("timeleft")).toInteger() - 11 < 5) {
                QTest::qWait(200);
                continue;
            }
            qint64 total = 0;
            const QVector<int> stakes = everyCode(12, 1, &total);
            const QString q = Protocol::buyTicket(Game::Card12, QStringLiteral("al"), QString::number(gid), stakes, total);
            QCOMPARE(ask(q).message(), QStringLiteral("success"));
            QCOMPARE(ask(otherBase, q).message(), QStringLiteral("success"));
            draws.append(gid);
        }
        // Both timers fire at every draw; wait until the last one is past and decided.
        QTRY_VERIFY_WITH_TIMEOUT(ask(Protocol::allResults(Game::Card12)).body.value(QStringLiteral("results")).toArray().first()
                                     [QStringLiteral("game_id")].toInteger() >= draws.last(), 15000);
        const QJsonArray mine = ask(Protocol::allResults(Game::Card12)).body.value(QStringLiteral("results")).toArray();
        QCOMPARE(ask(otherBase, Protocol::allResults(Game::Card12)).body.value(QStringLiteral("results")).toArray(), mine);
        QHash<qint64, qint64> expected; // draw -> win of one ticket
        for (const QJsonValue &v : mine)
            expected.insert(v[QStringLiteral("game_id")].toInteger(), v[QStringLiteral("result")].toInteger() * 11 * v[QStringLiteral("ratio")].toInteger());
        const QJsonArray tickets = ask(Protocol::userTickets(Game::Card12, QStringLiteral("al"))).body.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 6);
        qint64 wins = 0;
        for (const QJsonValue &t : tickets) {
            QCOMPARE(t[QStringLiteral("win_amount")].toString().toLongLong(), expected.value(t[QStringLiteral("game_id")].toInteger(), -1));
            wins += expected.value(t[QStringLiteral("game_id")].toInteger());
        }
        QCOMPARE(ask(otherBase, Protocol::balance(Game::Card12, QStringLiteral("al"))).body.value(QStringLiteral("balance")).toInteger(),
                 1000000 - 6 * 78 + wins);
        QString out;
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));
        second.terminate();
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitCode(), 0);
    }

    void killDuringPurchases()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        // No draw closes betting while the burst runs.
        opt.drawIntervalSeconds = GameServerFixture::intervalWithDrawAhead(3600, 7200, 600, 7200);
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        const int agents = 6;
        for (int i = 0; i < agents; ++i) {
            QVERIFY(gs.addAgent(QStringLiteral("agent%1").arg(i), QStringLiteral("secret1"), 1000000));
            QCOMPARE(login(QStringLiteral("agent%1").arg(i), QStringLiteral("secret1")), QStringLiteral("success"));
        }
        const qint64 gid = ask(Protocol::details(Game::Card16, QStringLiteral("agent0"))).body.value(QStringLiteral("gameid")).toInteger();

        struct Sold { QString agent; qint64 total; };
        QHash<QString, Sold> sold; // ticket id -> what was answered
        int answered = 0;
        QObject owner;
        const int burst = 360;
        for (int n = 0; n < burst; ++n) {
            const QString agent = QStringLiteral("agent%1").arg(n % agents);
            QVector<int> stakes(16, 0);
            stakes[n % 16] = 1 + n % 7;
            const qint64 total = 1 + n % 7;
            PendingRequest *req = HttpTransport::instance()->get(
                QUrl(gs.baseUrl() + Protocol::buyTicket(Game::Card16, agent, QString::number(gid), stakes, total)), &owner);
            connect(req, &PendingRequest::finished, &owner, [&, agent, total](const HttpResult &r) {
                ++answered;
                const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                if (!r.transferFailed && o.value(QStringLiteral("message")).toString() == QLatin1String("success"))
                    sold.insert(o.value(QStringLiteral("ticketid")).toString(), {agent, total});
                // The kill lands while most of the burst is still queued or in a transaction.
                if (sold.size() == 60)
                    gs.kill();
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(sold.size() >= 60, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(answered, burst, 15000); // the rest fail in transfer
        QVERIFY2(sold.size() < burst, "the kill came after the burst; nothing was in flight");

        QVERIFY2(gs.restart(&m_error), qPrintable(m_error));
        QString out;
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));
        QSet<QString> stored;
        for (int i = 0; i < agents; ++i) {
            const QString agent = QStringLiteral("agent%1").arg(i);
            const QJsonArray tickets = ask(Protocol::userTickets(Game::Card16, agent)).body.value(QStringLiteral("tickets")).toArray();
            qint64 spent = 0;
            for (const QJsonValue &t : tickets) {
                stored.insert(t[QStringLiteral("id")].toString());
                spent += t[QStringLiteral("total")].toString().toLongLong();
            }
            QCOMPARE(ask(Protocol::balance(Game::Card16, agent)).body.value(QStringLiteral("balance")).toInteger(), 1000000 - spent);
        }
        for (auto it = sold.cbegin(); it != sold.cend(); ++it)
            QVERIFY2(stored.contains(it.key()), qPrintable(QStringLiteral("answered ticket %1 lost").arg(it.key())));
        qInfo() << sold.size() << "answered of" << burst << "sent;" << stored.size() << "stored";
    }
};

QTEST_GUILESS_MAIN(TestGameServerHttps)
#include "test_gameserver_https.moc"
