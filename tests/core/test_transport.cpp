// The server call over real HTTPS against a server that misbehaves on purpose: one call
// reaches the server once whatever the fault, an answer that never came is told apart
// from a request that never left, and answers that are too big, never end or drip end
// within the time-out without filling memory or the log.
#include "DropServer.h"
#include "TlsPeer.h"
#include "GameServerFixture.h"
#include "RequestProbe.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/Controller.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/card12/Card12HistoryController.h"
#include "login/Authentication.h"
#include "login/Menu.h"
#include "games/Card12Game.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

Q_DECLARE_METATYPE(DropServer::Mode)
Q_DECLARE_METATYPE(ServerReply::Delivery)

class TransportProbe : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;
    void ask(const QString &q) { call(q, [this](const ServerReply &r) { replies.append(r); }); }
    QList<ServerReply> replies;
};

// The terminal's own transport, watched: how many of its requests have ended.
class WatchedNetwork : public HttpTransport
{
public:
    WatchedNetwork() { HttpTransport::setInstance(this); }
    ~WatchedNetwork() override { HttpTransport::setInstance(nullptr); }
    PendingRequest *get(const QUrl &url, QObject *owner) override
    {
        PendingRequest *p = m_net.get(url, owner);
        QObject::connect(p, &PendingRequest::finished, p, [this] { ++ended; });
        return p;
    }
    int ended = 0;
private:
    NetworkTransport m_net;
};

namespace {
QString buyQuery()
{
    QVector<int> stakes(12, 0);
    stakes[1] = 10;
    return Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("ann"), QStringLiteral("1700000000"), stakes, 10);
}

struct NamedCall
{
    const char *name;
    QString query;
};

QVector<NamedCall> moneyAndReadCalls()
{
    return {
        {"buyticket", buyQuery()},
        {"cancleticket", Protocol::cancelTicket("12cardapi.php", "ann", "77", "10", "1700000000")},
        {"login", Protocol::login("ann", "secret", "dev-1", "Desktop")},
        {"change", Protocol::changePassword("ann", "old", "new")},
        {"details", Protocol::details("12cardapi.php", "ann")},
    };
}

// One GET through the terminal's own transport (a fresh one, with no connections kept,
// unless one is given), waited for.
HttpResult fetch(const QString &url, NetworkTransport *through = nullptr)
{
    QObject owner;
    NetworkTransport fresh;
    NetworkTransport &net = through ? *through : fresh;
    HttpResult out;
    bool done = false;
    QObject::connect(net.get(QUrl(url), &owner), &PendingRequest::finished, &owner, [&](const HttpResult &r) {
        out = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return HttpResult::failure(HttpResult::Delivery::Unknown, QStringLiteral("no outcome within 20 s"));
    return out;
}

// The status page of openssl s_server -www, without its markup.
QString peerPage(const HttpResult &r)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return QString::fromUtf8(r.body).remove(tag);
}

QString peerUrl(const QString &host, quint16 port) { return QStringLiteral("https://%1:%2/").arg(host).arg(port); }

qint64 peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

qint64 logBytes(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath(QStringLiteral("terminal.log"))).size()
           + QFileInfo(QDir(dir).filePath(QStringLiteral("terminal.log.1"))).size();
}

int longestLogLine(const QString &dir)
{
    int longest = 0;
    for (const QString &name : {QStringLiteral("terminal.log"), QStringLiteral("terminal.log.1")}) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (!f.atEnd())
            longest = std::max(longest, int(f.readLine().size()));
    }
    return longest;
}
} // namespace

class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        StaticStrings::baseURL = m_server.baseUrl();
        StaticStrings::caFile = m_server.caFile();
    }

    void init()
    {
        m_server.mode = DropServer::Mode::Answer;
        m_server.answerStatus = "200 OK";
        m_server.answerBody = R"({"message":"success","ticket_id":"77"})";
        m_server.connections = 0;
        m_server.requests = 0;
        m_server.requestLines.clear();
        m_server.bodyBytesSent = 0;
        StaticStrings::baseURL = m_server.baseUrl();
        StaticStrings::caFile = m_server.caFile();
        StaticStrings::timeoutMs = 15000;
    }

    // One press, one request on the wire: the calls that move money or credentials, and
    // one that only reads, each meet every way a connection can drop.
    void oneRequestPerCall_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<DropServer::Mode>("mode");
        QTest::addColumn<int>("requests");
        QTest::addColumn<ServerReply::Delivery>("delivery");
        using D = ServerReply::Delivery;
        for (const NamedCall &c : moneyAndReadCalls()) {
            const char *name = c.name;
            QTest::addRow("%s dropped after reading", name) << c.query << DropServer::Mode::DropAfterRead << 1 << D::Unknown;
            QTest::addRow("%s dropped mid-answer", name) << c.query << DropServer::Mode::DropMidAnswer << 1 << D::Unknown;
            QTest::addRow("%s dropped before the handshake", name) << c.query << DropServer::Mode::DropOnConnect << 0 << D::NotSent;
            // Whether the request was written before the close arrived is a race: either
            // kind is honest, a resend is not.
            QTest::addRow("%s dropped before reading", name) << c.query << DropServer::Mode::DropBeforeRead << 0 << D::Answered;
        }
    }
    void oneRequestPerCall()
    {
        QFETCH(QString, query);
        QFETCH(DropServer::Mode, mode);
        QFETCH(int, requests);
        QFETCH(ServerReply::Delivery, delivery);
        m_server.mode = mode;
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        probe->ask(query);
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        const ServerReply &r = probe->replies.first();
        QVERIFY(r.transferFailed); // every one of them is a transfer failure to the screens
        QVERIFY2(!r.errorText.contains(QStringLiteral("time-out")), qPrintable(r.errorText)); // a drop ends the call at once
        QCOMPARE(m_server.connections, 1);
        QCOMPARE(m_server.requests, requests);
        if (delivery == ServerReply::Delivery::Answered)
            QVERIFY2(r.neverSent() || r.outcomeUnknown(), qPrintable(r.errorText));
        else
            QCOMPARE(r.delivery, delivery);
        if (requests == 1)
            QVERIFY(m_server.requestLines.first().startsWith(QStringLiteral("GET /cp/api/") + query.left(20)));
    }

    // The same through the buttons themselves: one press of BUY, cancel, log in and change
    // password reaches a server that drops after reading exactly once, and the screen is
    // given the failure.
    void onePressOneRequest_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("buyticket") << "buyticket";
        QTest::newRow("cancleticket") << "cancleticket";
        QTest::newRow("login") << "login";
        QTest::newRow("change") << "change";
    }
    void onePressOneRequest()
    {
        QFETCH(QString, method);
        QTemporaryDir data;
        StoredSettings::setDataDir(data.path());
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("ann"));
        StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("1000"));
        m_server.mode = DropServer::Mode::DropAfterRead;
        WatchedNetwork net;
        Scene scene(QStringLiteral("press")); // not started: no opening requests, only the press
        if (method == QLatin1String("buyticket")) {
            auto *board = new Card12ButtonController(&scene, new TextLabel(&scene, QStringLiteral("1700000000")));
            board->Toggelprint(false);
            board->add(QStringLiteral("sq"));
            board->BuyTicket();
        } else if (method == QLatin1String("cancleticket")) {
            (new Card12HistoryController(&scene))->Cancle(QStringLiteral("77"), QStringLiteral("10"));
        } else if (method == QLatin1String("login")) {
            auto *auth = new Authentication(&scene);
            auth->usernameField()->setText(QStringLiteral("ann"));
            auth->passwordField()->setText(QStringLiteral("secret"));
            auth->OnLoginButtonClicked();
        } else {
            auto *menu = new Menu(&scene);
            menu->oldPass()->setText(QStringLiteral("old"));
            menu->newPass()->setText(QStringLiteral("new"));
            menu->Change();
        }
        // A sale or a cancellation whose answer is lost is then asked after in the ticket list
        // (which this server drops too): another request, never the same one again.
        const int calls = method == QLatin1String("buyticket") || method == QLatin1String("cancleticket") ? 2 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(net.ended, calls, 20000);
        QCOMPARE(m_server.connections, calls);
        QCOMPARE(m_server.requests, calls);
        QVERIFY(m_server.requestLines.first().contains(QStringLiteral("method=") + method));
        QCOMPARE(m_server.requestLines.filter(QStringLiteral("method=") + method).size(), 1);
    }

    // "Sent, outcome unknown" means what it says: a sale whose answer is lost on the way
    // back was made by a real gameserver, and the terminal is told it cannot know.
    void lostAnswerOfARealSale()
    {
        GameServerFixture gs;
        GameServerFixture::Options options;
        options.drawIntervalSeconds = 1800;
        QString error;
        QVERIFY2(gs.start(options, &error), qPrintable(error));
        QVERIFY2(gs.placeNextDraw(600), qPrintable(gs.lastError()));
        QVERIFY(gs.addAgent(QStringLiteral("ann"), QStringLiteral("pw-ann-123"), 1000));
        Scene scene(QStringLiteral("A"));
        auto *direct = new RequestProbe(&scene);
        // Calls after login are answered from the address the agent logged in from.
        QVERIFY(direct->ask(Protocol::login(QStringLiteral("ann"), QStringLiteral("pw-ann-123"), QStringLiteral("dev-1"),
                                            QStringLiteral("Desktop"))).success());
        const ServerReply details = direct->ask(Protocol::details("12cardapi.php", QStringLiteral("ann")));
        QVERIFY(details.success());
        const QString gameId = details.answer.text(QStringLiteral("gameid"));

        m_server.mode = DropServer::Mode::ForwardThenDrop;
        m_server.setUpstream(QStringLiteral("127.0.0.1"), quint16(gs.port()), gs.caFile());
        StaticStrings::baseURL = m_server.baseUrl();
        StaticStrings::caFile = m_server.caFile();
        QVector<int> stakes(12, 0);
        stakes[1] = 10;
        auto *probe = new TransportProbe(&scene);
        probe->ask(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("ann"), gameId, stakes, 10));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        QVERIFY(probe->replies.first().outcomeUnknown());
        QCOMPARE(m_server.requests, 1);
        QCOMPARE(m_server.upstreamAnswers.size(), 1);
        QVERIFY(m_server.upstreamAnswers.first().contains("\"success\""));

        StaticStrings::baseURL = gs.baseUrl();
        StaticStrings::caFile = gs.caFile();
        const ServerReply tickets = direct->ask(Protocol::userTickets("12cardapi.php", QStringLiteral("ann")));
        QVERIFY(tickets.success());
        QCOMPARE(tickets.answer.array(QStringLiteral("tickets")).size(), 1); // sold once, not again
    }

    // A kept-alive connection the server closes under the next request is the classic
    // silent resend: every call here goes on its own connection, and each is answered once.
    void staleKeepAliveConnection()
    {
        m_server.mode = DropServer::Mode::KeepAliveThenDrop;
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        probe->ask(buyQuery());
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        probe->ask(buyQuery());
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 2, 20000);
        QVERIFY(probe->replies[0].success());
        QVERIFY(probe->replies[1].success());
        QCOMPARE(m_server.requests, 2);
        QCOMPARE(m_server.connections, 2);
    }

    // A read may take the connection an earlier read left open; a money call never does.
    // When the kept connection closed before any byte of the answer the read goes once
    // more on a fresh one; when the answer was cut off it is not sent again.
    void keptAliveReads_data()
    {
        QTest::addColumn<DropServer::Mode>("first");
        QTest::addColumn<DropServer::Mode>("second");
        QTest::addColumn<ServerReply::Delivery>("delivery");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("connections");
        using M = DropServer::Mode;
        using D = ServerReply::Delivery;
        QTest::newRow("kept and taken again") << M::Answer << M::Answer << D::Answered << 2 << 1;
        QTest::newRow("closed by the server between the reads") << M::AnswerThenClose << M::Answer << D::Answered << 2 << 2;
        QTest::newRow("closed as the second read arrived") << M::KeepAliveThenDrop << M::KeepAliveThenDrop << D::Answered << 3 << 2;
        QTest::newRow("second answer cut off") << M::Answer << M::DropMidAnswer << D::Unknown << 2 << 1;
    }
    void keptAliveReads()
    {
        QFETCH(DropServer::Mode, first);
        QFETCH(DropServer::Mode, second);
        QFETCH(ServerReply::Delivery, delivery);
        QFETCH(int, requests);
        QFETCH(int, connections);
        WatchedNetwork net; // a pool of its own
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        m_server.mode = first;
        probe->ask(Protocol::details("12cardapi.php", "ann"));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        QVERIFY(probe->replies[0].success());
        if (first == DropServer::Mode::AnswerThenClose)
            QTRY_COMPARE_WITH_TIMEOUT(m_server.openSockets(), 0, 20000);
        m_server.mode = second;
        probe->ask(Protocol::balance("12cardapi.php", "ann"));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 2, 20000);
        QCOMPARE(probe->replies[1].delivery, delivery);
        QCOMPARE(m_server.requests, requests);
        QCOMPARE(m_server.connections, connections);

        // A purchase after them has a connection of its own, however many are open.
        m_server.mode = DropServer::Mode::Answer;
        probe->ask(Protocol::details("12cardapi.php", "ann"));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 3, 20000);
        const int before = m_server.connections;
        probe->ask(buyQuery());
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 4, 20000);
        QVERIFY(probe->replies[3].success());
        QCOMPARE(m_server.connections, before + 1);
        QVERIFY(m_server.requestLines.last().contains("buyticket"));
    }

    void notSent_data()
    {
        QTest::addColumn<bool>("trustServer");
        QTest::addColumn<bool>("closedPort");
        QTest::newRow("connection refused") << true << true;
        QTest::newRow("certificate not trusted") << false << false;
    }
    void notSent()
    {
        QFETCH(bool, trustServer);
        QFETCH(bool, closedPort);
        QTcpServer closed;
        if (closedPort) {
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close(); // nothing listens there any more
            StaticStrings::baseURL = QStringLiteral("https://127.0.0.1:%1/cp/api/").arg(port);
        }
        if (!trustServer)
            StaticStrings::caFile.clear();
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        probe->ask(buyQuery());
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        const ServerReply &r = probe->replies.first();
        QVERIFY(r.transferFailed);
        QCOMPARE(r.delivery, ServerReply::Delivery::NotSent);
        QVERIFY(!r.errorText.isEmpty());
        QCOMPARE(m_server.requests, 0);
    }

    // An answer with an error status: refusals before the work are told apart from server
    // errors, which may come after it; a redirect is not followed (it would send again).
    void statusKinds_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<ServerReply::Delivery>("delivery");
        using D = ServerReply::Delivery;
        QTest::newRow("200") << QByteArray("200 OK") << D::Answered;
        QTest::newRow("404") << QByteArray("404 Not Found") << D::Declined;
        QTest::newRow("301 not followed") << QByteArray("301 Moved Permanently\r\nLocation: /elsewhere") << D::Declined;
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << D::Unknown;
        QTest::newRow("504 from a gateway") << QByteArray("504 Gateway Timeout") << D::Unknown;
    }
    void statusKinds()
    {
        QFETCH(QByteArray, status);
        QFETCH(ServerReply::Delivery, delivery);
        m_server.answerStatus = status;
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        probe->ask(buyQuery());
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        const ServerReply &r = probe->replies.first();
        QCOMPARE(r.delivery, delivery);
        QCOMPARE(r.transferFailed, delivery != ServerReply::Delivery::Answered);
        QCOMPARE(r.status, status.left(3).toInt());
        QCOMPARE(r.declined(), delivery == ServerReply::Delivery::Declined);
        QCOMPARE(m_server.requests, 1);
        if (delivery == ServerReply::Delivery::Answered)
            QCOMPARE(r.answer.text("ticket_id"), QStringLiteral("77"));
    }

    // Answers that are too big, never end or drip: each ends as a transfer failure within
    // the time-out, the memory it took stays small and the log stays under its cap.
    void boundedAnswers_data()
    {
        QTest::addColumn<DropServer::Mode>("mode");
        QTest::addColumn<QString>("why");
        QTest::newRow("100 MB body") << DropServer::Mode::HugeBody << "larger than";
        QTest::newRow("endless body") << DropServer::Mode::EndlessBody << "larger than";
        QTest::newRow("endless chunks") << DropServer::Mode::EndlessChunked << "larger than";
        QTest::newRow("slow drip") << DropServer::Mode::Drip << "time-out";
        QTest::newRow("no answer at all") << DropServer::Mode::Silent << "time-out";
    }
    void boundedAnswers()
    {
        QFETCH(DropServer::Mode, mode);
        QFETCH(QString, why);
        QTemporaryDir logDir;
        constexpr qint64 cap = 64 * 1024;
        Log::install(logDir.path(), cap);
        m_server.mode = mode;
        StaticStrings::timeoutMs = 1500;
        const qint64 rssBefore = peakRssKiB();
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        probe->ask(buyQuery());
        // Before the answer was bounded the drip was still pending after 70 s.
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 30000);
        Log::uninstall();
        const ServerReply &r = probe->replies.first();
        QVERIFY(r.transferFailed);
        QCOMPARE(r.delivery, ServerReply::Delivery::Unknown);
        QVERIFY2(r.errorText.contains(why), qPrintable(r.errorText));
        QCOMPARE(m_server.requests, 1);
        QVERIFY2(peakRssKiB() - rssBefore < 64 * 1024, qPrintable(QString::number(peakRssKiB() - rssBefore)));
        QVERIFY2(m_server.bodyBytesSent < 32 * 1024 * 1024, qPrintable(QString::number(m_server.bodyBytesSent)));
        QVERIFY(logBytes(logDir.path()) <= 2 * cap);
        QVERIFY(longestLogLine(logDir.path()) < 8 * 1024);
    }

    // A body up to the cap is read and logged cut short with its length; one byte more is
    // a transfer failure.
    void answerSizeCap()
    {
        QTemporaryDir logDir;
        Log::install(logDir.path(), 2 * 1024 * 1024);
        Scene scene(QStringLiteral("A"));
        auto *probe = new TransportProbe(&scene);
        const QByteArray start = "{\"message\":\"success\",\"pad\":\"";
        const QByteArray end = "\"}";
        const QByteArray fits = start + QByteArray(HttpTransport::kMaxAnswerBytes - start.size() - end.size(), 'p') + end;
        QCOMPARE(fits.size(), HttpTransport::kMaxAnswerBytes);
        m_server.answerBody = fits;
        probe->ask(Protocol::details("12cardapi.php", "ann"));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 1, 20000);
        m_server.answerBody = fits + ' ';
        probe->ask(Protocol::details("12cardapi.php", "ann"));
        QTRY_COMPARE_WITH_TIMEOUT(probe->replies.size(), 2, 20000);
        Log::uninstall();
        QVERIFY(probe->replies[0].success());
        QCOMPARE(probe->replies[0].body.size(), HttpTransport::kMaxAnswerBytes);
        QVERIFY(probe->replies[1].transferFailed);
        QCOMPARE(probe->replies[1].delivery, ServerReply::Delivery::Unknown);
        QVERIFY(longestLogLine(logDir.path()) < 8 * 1024);
        QFile log(QDir(logDir.path()).filePath(QStringLiteral("terminal.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QByteArray::number(HttpTransport::kMaxAnswerBytes) + " bytes"));
    }

    // What the terminal's handshake offers, as the server saw it: the two cheap groups, and
    // on TLS 1.2 only ECDHE with authenticated encryption (no CBC, static RSA or PSK suites).
    void tlsOffer()
    {
        TlsPeer peer;
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        StaticStrings::caFile = peer.caFile();
        const HttpResult r = fetch(peerUrl(QStringLiteral("127.0.0.1"), peer.port()));
        QVERIFY2(r.delivery == HttpResult::Delivery::Answered, qPrintable(r.errorText));
        const QString page = peerPage(r);
        QVERIFY2(page.contains(QLatin1String("\nSupported groups: x25519:secp256r1\n")), qPrintable(page));
        const qsizetype from = page.indexOf(QLatin1String("Ciphers common between both SSL end points:"));
        const qsizetype to = page.indexOf(QLatin1String("Signature Algorithms"), from);
        QVERIFY(from >= 0 && to > from);
        const QStringList offered = page.mid(from, to - from).section(QLatin1Char(':'), 1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QVERIFY(offered.contains(QLatin1String("TLS_AES_128_GCM_SHA256")));
        QVERIFY(offered.contains(QLatin1String("ECDHE-ECDSA-AES128-GCM-SHA256")));
        QVERIFY(offered.contains(QLatin1String("ECDHE-RSA-CHACHA20-POLY1305")));
        for (const QString &suite : offered) {
            const bool aead = suite.contains(QLatin1String("-GCM-")) || suite.contains(QLatin1String("CHACHA20-POLY1305"));
            const bool strong = suite.startsWith(QLatin1String("TLS_"))
                || (suite.startsWith(QLatin1String("ECDHE-")) && !suite.contains(QLatin1String("PSK")) && aead);
            QVERIFY2(strong, qPrintable(suite));
        }
    }

    // The session a server handed out is offered on the next connection to it, on TLS 1.3
    // and 1.2, and only to that host and port.
    void resumesSession_data()
    {
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("TLS 1.3") << QStringList() << "TLSv1.3";
        QTest::newRow("TLS 1.2") << QStringList{QStringLiteral("-tls1_2")} << "TLSv1.2";
    }
    void resumesSession()
    {
        QFETCH(QStringList, serverOptions);
        QFETCH(QString, protocol);
        TlsPeer peer;
        QString error;
        QVERIFY2(peer.start(&error, 0, QString(), serverOptions), qPrintable(error));
        StaticStrings::caFile = peer.caFile();
        const QString ip = peerUrl(QStringLiteral("127.0.0.1"), peer.port());
        const QStringList pages = {peerPage(fetch(ip)), peerPage(fetch(ip)), peerPage(fetch(peerUrl(QStringLiteral("localhost"), peer.port())))};
        QVERIFY2(pages[0].contains(QStringLiteral("New, ") + protocol), qPrintable(pages[0]));
        QVERIFY2(pages[1].contains(QStringLiteral("Reused, ") + protocol), qPrintable(pages[1]));
        QVERIFY2(pages[2].contains(QStringLiteral("New, ") + protocol), qPrintable(pages[2]));
    }

    // A kept session never stands in for the certificate: a server on the same address with
    // a certificate the terminal does not trust is refused, before any request is written;
    // the trusted one again is answered with a full handshake.
    void changedCertificateRefused()
    {
        TlsPeer trusted;
        QString error;
        QVERIFY2(trusted.start(&error), qPrintable(error));
        const quint16 port = trusted.port();
        const QString url = peerUrl(QStringLiteral("127.0.0.1"), port);
        StaticStrings::caFile = trusted.caFile();
        QVERIFY(peerPage(fetch(url)).contains(QLatin1String("New, ")));
        QVERIFY(peerPage(fetch(url)).contains(QLatin1String("Reused, ")));
        const QString trustedCerts = trusted.certDir();
        trusted.stop();
        TlsPeer stranger;
        QVERIFY2(stranger.start(&error, port), qPrintable(error));
        const HttpResult refused = fetch(url);
        QCOMPARE(refused.delivery, HttpResult::Delivery::NotSent);
        QVERIFY2(!refused.errorText.isEmpty(), "the refusal says why");
        QVERIFY(refused.body.isEmpty());
        stranger.stop();
        QVERIFY2(trusted.start(&error, port, trustedCerts), qPrintable(error));
        QVERIFY(peerPage(fetch(url)).contains(QLatin1String("New, ")));
    }

    // Against the real gameserver, which resumes sessions: the second fresh connection is
    // resumed, and once the CA file is no longer trusted neither a kept connection nor a
    // kept session stands in for the certificate.
    void trustChangedOnTheGameserver()
    {
        GameServerFixture gs;
        QString error;
        QVERIFY2(gs.start(&error), qPrintable(error));
        const QString url = gs.baseUrl() + Protocol::version();
        NetworkTransport net;
        QCOMPARE(fetch(url, &net).delivery, HttpResult::Delivery::Answered);
        QCOMPARE(fetch(url, &net).delivery, HttpResult::Delivery::Answered);
        StaticStrings::caFile.clear(); // the system's CAs do not know the test CA
        const HttpResult refused = fetch(url, &net);
        QVERIFY2(refused.delivery == HttpResult::Delivery::NotSent, qPrintable(refused.errorText));
        QCOMPARE(refused.cause, HttpResult::Cause::Certificate);
    }

private:
    DropServer m_server;
};

QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
