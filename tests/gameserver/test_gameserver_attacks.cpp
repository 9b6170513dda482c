// The gameserver process against clients that do not play by the rules, over raw sockets:
// connections that never start TLS, idle and half-sent requests, more connections than it
// takes, a flood of connects and closes, oversized and malformed requests, HEAD, values
// that try to forge log lines, login floods and guessing from other addresses, and calls
// for an agent from where it did not log in.
#include "ConnectFlood.h"
#include "GameServerFixture.h"
#include "core/Protocol.h"
#include "games/Card12Game.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <limits>
#include <memory>

namespace {
// One HTTP answer as it came off the wire.
struct Response
{
    int status = -1; // -1: none came
    QByteArray head;
    QJsonObject body;
    QString message() const { return body.value(QStringLiteral("message")).toString(); }
};

// A client of our own on a raw socket: TLS with the test CA (or plain TCP), optionally from
// another loopback source address, bytes exactly as written, answers read as they come.
class RawClient
{
public:
    explicit RawClient(const GameServerFixture &server, const QString &from = QString()) : m_server(server)
    {
        if (!from.isEmpty())
            m_socket.bind(QHostAddress(from));
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(QSslCertificate::fromPath(server.caFile()));
        conf.setProtocol(QSsl::TlsV1_2OrLater);
        m_socket.setSslConfiguration(conf);
        QObject::connect(&m_socket, &QIODevice::readyRead, [this] { m_in += m_socket.readAll(); });
    }

    bool connectTls(int ms = 10000)
    {
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(m_server.port()));
        return QTest::qWaitFor([this] { return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState; }, ms)
            && m_socket.isEncrypted();
    }
    bool connectPlain(int ms = 10000)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.port()));
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, ms);
    }

    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    void get(const QByteArray &target)
    {
        send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    // The next whole answer, waiting for it at most ms.
    Response read(int ms = 10000)
    {
        Response r;
        (void)QTest::qWaitFor([&] { return take(&r) || m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
        if (r.status < 0)
            take(&r);
        return r;
    }

    // The bytes received and not read as answers yet, once they satisfy done.
    QByteArray received(const std::function<bool(const QByteArray &)> &done, int ms = 10000)
    {
        (void)QTest::qWaitFor([&] { return done(m_in); }, ms);
        return m_in;
    }

    bool closedByServer(int ms)
    {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    QSslSocket &socket() { return m_socket; }

private:
    bool take(Response *r)
    {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = m_in.left(end);
        static const QRegularExpression length(QStringLiteral("(?i)\\r\\ncontent-length: *(\\d+)"));
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(head));
        const qsizetype size = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (m_in.size() < end + 4 + size)
            return false;
        r->head = head;
        r->status = head.mid(9, 3).toInt();
        r->body = QJsonDocument::fromJson(m_in.mid(end + 4, size)).object();
        m_in.remove(0, end + 4 + size);
        return true;
    }

    const GameServerFixture &m_server;
    QSslSocket m_socket;
    QByteArray m_in;
};

constexpr const char *kVersion = "/cp/api/login.php?method=version";
const QString kBadLogin = QStringLiteral("Invalid username or password");

QByteArray api(const QString &scriptAndQuery) { return "/cp/api/" + scriptAndQuery.toUtf8(); }

QByteArray loginTarget(const QString &name, const QString &pass, const QString &device = QStringLiteral("dev-1"))
{
    return api(Protocol::login(name, pass, device, QStringLiteral("Phone")));
}

// One request on a new connection from the given source address; the answer's message.
QString askFrom(const GameServerFixture &gs, const QString &from, const QByteArray &target, qint64 *ms = nullptr)
{
    RawClient c(gs, from);
    if (!c.connectTls())
        return QStringLiteral("(no connection)");
    QElapsedTimer t;
    t.start();
    c.get(target);
    const Response r = c.read(20000);
    if (ms)
        *ms = t.elapsed();
    return r.status < 0 ? QStringLiteral("(no answer)") : r.message();
}
} // namespace

class TestGameServerAttacks : public QObject
{
    Q_OBJECT

    QString m_error;
    std::unique_ptr<GameServerFixture> m_server; // default time-outs and cap, shared
    bool m_boAdded = false;                      // the agent of the binding cases

    GameServerFixture &server()
    {
        if (!m_server) {
            m_server = std::make_unique<GameServerFixture>();
            if (!m_server->start(&m_error))
                qFatal("%s", qPrintable(m_error));
        }
        return *m_server;
    }

    // A new client's version check: its status, or -1, and how long it took.
    int versionCheck(GameServerFixture &gs, qint64 *ms = nullptr)
    {
        QElapsedTimer t;
        t.start();
        RawClient c(gs);
        int status = -1;
        if (c.connectTls()) {
            c.get(kVersion);
            status = c.read().status;
        }
        if (ms)
            *ms = t.elapsed();
        return status;
    }

private slots:
    void initTestCase() { QVERIFY2(!GameServerFixture::serverBinary().isEmpty(), "TERMINAL_GAMESERVER not set"); }
    void cleanupTestCase() { m_server.reset(); }

    // Connections that never start TLS, while they are open and after they closed, leave
    // the server taking new clients at once.
    void connectionBurst()
    {
        GameServerFixture &gs = server();
        std::vector<std::unique_ptr<QTcpSocket>> burst;
        for (int i = 0; i < 60; ++i) {
            burst.push_back(std::make_unique<QTcpSocket>());
            burst.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(gs.port()));
        }
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(burst.begin(), burst.end(), [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
        }, 10000));
        qint64 ms = 0;
        QCOMPARE(versionCheck(gs, &ms), 200);
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("answered after %1 ms beside 60 silent connections").arg(ms)));
        for (auto &s : burst)
            s->abort();
        burst.clear();
        QCOMPARE(versionCheck(gs, &ms), 200);
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("answered after %1 ms once 60 silent connections closed").arg(ms)));
    }

    // Each time-out closes its kind of connection: one that never starts TLS, one that
    // stops in the middle of a request, and a kept-alive one with nothing more to ask.
    void timeOuts()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.extraArgs = {QStringLiteral("--handshake-timeout"), QStringLiteral("1"), QStringLiteral("--idle-timeout"),
                         QStringLiteral("2")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        RawClient silent(gs);
        QVERIFY(silent.connectPlain());
        RawClient halfSent(gs);
        QVERIFY(halfSent.connectTls());
        halfSent.send("GET /cp/api/login.php?method=version HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        RawClient idle(gs);
        QVERIFY(idle.connectTls());
        idle.get(kVersion);
        QCOMPARE(idle.read().status, 200);
        // Meanwhile a connection that keeps asking, for longer than two idle time-outs,
        // stays open: the idle time counts from its last answer.
        RawClient busy(gs);
        QVERIFY(busy.connectTls());
        QElapsedTimer asking;
        asking.start();
        int answers = 0;
        const bool allClosed = QTest::qWaitFor([&] {
            busy.get(kVersion);
            if (busy.read().status != 200)
                return true;
            ++answers;
            return asking.elapsed() > 4500 && silent.socket().state() == QAbstractSocket::UnconnectedState
                && halfSent.socket().state() == QAbstractSocket::UnconnectedState
                && idle.socket().state() == QAbstractSocket::UnconnectedState;
        }, 20000);
        QVERIFY(allClosed);
        QVERIFY2(busy.socket().state() == QAbstractSocket::ConnectedState,
                 qPrintable(QStringLiteral("closed after %1 answers in %2 ms").arg(answers).arg(asking.elapsed())));
        QVERIFY(halfSent.read(0).status < 0); // no answer to half a request
        QCOMPARE(versionCheck(gs), 200);
    }

    // At the cap a newcomer displaces the longest-idle connection, then the oldest
    // half-open one; none of that keeps it waiting. The time-outs are far beyond the
    // test's waits, so only a displacement closes a connection here, and each one is
    // awaited for the connection the rule names.
    void connectionCap()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.extraArgs = {QStringLiteral("--max-connections"), QStringLiteral("6"), QStringLiteral("--handshake-timeout"),
                         QStringLiteral("120"), QStringLiteral("--idle-timeout"), QStringLiteral("120")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        // The fixture's own start-up check may still hold a connection: it is the longest
        // idle when the last of these comes, so it goes first. Oldest first.
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 6; ++i) {
            idle.push_back(std::make_unique<RawClient>(gs));
            QVERIFY(idle.back()->connectTls());
            idle.back()->get(kVersion);
            QCOMPARE(idle.back()->read().status, 200);
        }
        // Each silent newcomer displaces the connection idle the longest.
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < 6; ++i) {
            silent.push_back(std::make_unique<RawClient>(gs));
            QVERIFY(silent.back()->connectPlain());
            QVERIFY2(idle[i]->closedByServer(10000), qPrintable(QStringLiteral("idle connection %1 stayed").arg(i)));
        }
        // Nothing is idle now: a burst of newcomers displaces the half-open ones, oldest
        // first, and then one more displaces the oldest of the burst, and only that one.
        std::vector<std::unique_ptr<RawClient>> burst;
        for (int i = 0; i < 6; ++i) {
            burst.push_back(std::make_unique<RawClient>(gs));
            QVERIFY(burst.back()->connectPlain());
        }
        for (int i = 0; i < 6; ++i)
            QVERIFY2(silent[i]->closedByServer(10000), qPrintable(QStringLiteral("silent connection %1 stayed").arg(i)));
        qint64 ms = 0;
        QCOMPARE(versionCheck(gs, &ms), 200);
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("answered after %1 ms at the cap").arg(ms)));
        QVERIFY(burst.front()->closedByServer(10000));
        for (int i = 1; i < 6; ++i)
            QVERIFY2(burst[i]->socket().state() == QAbstractSocket::ConnectedState,
                     qPrintable(QStringLiteral("connection %1 of the burst closed too").arg(i)));
    }

    // At the cap, a connection in the middle of a request outlasts every one that has said
    // nothing, however much older it is, and gets its answer.
    void capSparesProgress()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.extraArgs = {QStringLiteral("--max-connections"), QStringLiteral("4"), QStringLiteral("--handshake-timeout"),
                         QStringLiteral("120"), QStringLiteral("--idle-timeout"), QStringLiteral("120")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        // A request and the start of the next in one write: once the first is answered, the
        // server holds the second as begun.
        RawClient older(gs);
        QVERIFY(older.connectTls());
        const QByteArray next = QByteArray("GET ") + kVersion + " HTTP/1.1\r\nHost: a\r\n\r\n";
        older.send(next + next.left(20));
        QCOMPARE(older.read().status, 200);
        // Silent ones fill the cap (displacing the fixture's own start-up connection if it is
        // still there, idle); newcomers then displace them, then each other, oldest first.
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < 3; ++i) {
            silent.push_back(std::make_unique<RawClient>(gs));
            QVERIFY(silent.back()->connectPlain());
        }
        std::vector<std::unique_ptr<RawClient>> comers;
        for (int i = 0; i < 4; ++i) {
            comers.push_back(std::make_unique<RawClient>(gs));
            QVERIFY(comers.back()->connectPlain());
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY2(silent[i]->closedByServer(10000), qPrintable(QStringLiteral("silent connection %1 stayed").arg(i)));
        QVERIFY(comers[0]->closedByServer(10000));
        older.send(next.mid(20));
        QCOMPARE(older.read().status, 200);
        for (int i = 1; i < 4; ++i)
            QVERIFY2(comers[i]->socket().state() == QAbstractSocket::ConnectedState,
                     qPrintable(QStringLiteral("newcomer %1 closed too").arg(i)));
    }

    // Five thousand connects and closes a second from 280 addresses, in either way of
    // listening: three seconds into it (a server that cannot keep up has filled its listen
    // queue by then) fresh clients are answered, and so are they once it stops.
    void connectFlood_data()
    {
        QTest::addColumn<bool>("reusePort");
        QTest::newRow("one listener") << false;
        QTest::newRow("reuse-port on") << true;
    }
    void connectFlood()
    {
        QFETCH(bool, reusePort);
        GameServerFixture gs;
        GameServerFixture::Options opt;
        if (reusePort)
            opt.extraArgs = {QStringLiteral("--reuse-port"), QStringLiteral("on")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        ConnectFlood::Options flooding;
        flooding.port = quint16(gs.port());
        flooding.perSecond = 5000;
        flooding.sources = 280;
        ConnectFlood flood(flooding);
        QVERIFY(QTest::qWaitFor([&] { return flood.begun() >= 15000; }, 30000));
        int answered = 0;
        for (int i = 0; i < 10; ++i)
            answered += versionCheck(gs) == 200;
        const long during = flood.setUp();
        flood.stop();
        qInfo("%d of 10 fresh clients answered while %ld connects were begun, %ld set up", answered,
              flood.begun(), during);
        QCOMPARE(answered, 10);
        QCOMPARE(versionCheck(gs), 200);
    }

    // A query far over the limit is refused when the limit is passed, not once it has all
    // arrived, and other clients are answered meanwhile.
    void oversizedRequests()
    {
        GameServerFixture &gs = server();
        RawClient big(gs);
        QVERIFY(big.connectTls());
        QElapsedTimer t;
        t.start();
        big.send("GET /cp/api/login.php?method=version&pad=");
        const QByteArray chunk(1024 * 1024, 'a');
        qint64 queued = 0;
        Response refused;
        // Keeps at most 4 MB on its way, up to 100 MB, until the answer comes.
        (void)QTest::qWaitFor([&] {
            while (queued < 100 * 1024 * 1024 && big.socket().bytesToWrite() < 4 * 1024 * 1024
                   && big.socket().state() == QAbstractSocket::ConnectedState) {
                big.send(chunk);
                queued += chunk.size();
            }
            refused = big.read(0);
            return refused.status > 0 || big.socket().state() != QAbstractSocket::ConnectedState;
        }, 15000);
        if (refused.status < 0)
            refused = big.read(2000);
        const qint64 ms = t.elapsed();
        QCOMPARE(refused.status, 414);
        QCOMPARE(refused.message(), QStringLiteral("query too long"));
        QVERIFY2(ms < 3000, qPrintable(QStringLiteral("refused after %1 ms").arg(ms)));
        qInfo("a 100 MB query refused after %lld ms, %lld MB sent", ms, queued >> 20);
        QVERIFY(big.closedByServer(10000));
        QCOMPARE(versionCheck(gs), 200);

        // Headers that never end are refused once they pass 8 KB.
        RawClient headers(gs);
        QVERIFY(headers.connectTls());
        headers.send("GET /cp/api/login.php?method=version HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        for (int i = 0; i < 40; ++i)
            headers.send("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(500, 'x') + "\r\n");
        const Response tooMany = headers.read();
        QCOMPARE(tooMany.status, 431);
        QCOMPARE(tooMany.message(), QStringLiteral("headers too large"));
    }

    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("raw space in the target") << QByteArray("GET /cp/api/login.php?method=version x HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("no version (HTTP/0.9)") << QByteArray("GET /cp/api/login.php?method=version\r\n\r\n") << 400;
        QTest::newRow("garbage") << QByteArray("\x01\x02\x03 hello\r\n\r\n") << 400;
        QTest::newRow("target without a slash") << QByteArray("GET cp/api/login.php HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("control byte in the target") << QByteArray("GET /cp/api/\x7f HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("two spaces") << QByteArray("GET  /cp/api/login.php HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header without a colon") << QByteArray("GET /cp/api/login.php HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
        QTest::newRow("folded header") << QByteArray("GET /cp/api/login.php HTTP/1.1\r\nHost: a\r\n b\r\n\r\n") << 400;
        QTest::newRow("two lengths") << QByteArray("GET /cp/api/login.php HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << 400;
        QTest::newRow("HTTP/2.0") << QByteArray("GET /cp/api/login.php HTTP/2.0\r\n\r\n") << 505;
    }
    void malformedRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        RawClient c(server());
        QVERIFY(c.connectTls());
        c.send(bytes);
        const Response r = c.read();
        QCOMPARE(r.status, status);
        QVERIFY2(!r.message().isEmpty(), r.head.constData());
        QVERIFY(r.head.contains("\r\nConnection: close"));
        QVERIFY(c.closedByServer(10000));
    }

    // A HEAD request is answered with the head alone: the next answer on the connection
    // follows right after it.
    void headHasNoBody()
    {
        RawClient c(server());
        QVERIFY(c.connectTls());
        c.send(QByteArray("HEAD ") + kVersion + " HTTP/1.1\r\nHost: a\r\n\r\n");
        c.get(kVersion);
        const QByteArray bytes = c.received([](const QByteArray &in) { return in.count("\r\n\r\n") >= 2 && in.endsWith("}"); });
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        QVERIFY2(bytes.startsWith("HTTP/1.1 405 "), bytes.constData());
        QVERIFY2(bytes.left(headEnd).contains("\r\nContent-Length: 32"), bytes.constData());
        QVERIFY2(bytes.mid(headEnd + 4).startsWith("HTTP/1.1 200 OK\r\n"), bytes.constData());
    }

    // HTTP/1.0 closes after its answer unless it asks to keep the connection; a request
    // with a body is answered and its connection closed; blank lines between are allowed.
    void connectionRules()
    {
        RawClient old(server());
        QVERIFY(old.connectTls());
        old.send(QByteArray("GET ") + kVersion + " HTTP/1.0\r\n\r\n");
        QCOMPARE(old.read().status, 200);
        QVERIFY(old.closedByServer(10000));

        RawClient kept(server());
        QVERIFY(kept.connectTls());
        kept.send(QByteArray("GET ") + kVersion + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n\r\n");
        const Response first = kept.read();
        QCOMPARE(first.status, 200);
        QVERIFY(first.head.contains("\r\nConnection: keep-alive"));
        kept.send("POST /cp/api/login.php HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
        const Response post = kept.read();
        QCOMPARE(post.status, 405);
        QCOMPARE(post.message(), QStringLiteral("only GET is served"));
        QVERIFY(kept.closedByServer(10000));
    }

    // Decoded values with line breaks cannot add lines to the request log.
    void logCannotBeForged()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        RawClient c(gs);
        QVERIFY(c.connectTls());
        c.get("/cp/api/x%0A127.0.0.1%20GET%20/cp/api/login.php?method=version%20-%3E%20200%20success");
        QCOMPARE(c.read().status, 404);
        c.get("/cp/api/login.php?method=version&a%0D%0Ab=1&a%0D%0Ab=2");
        const Response repeated = c.read();
        QCOMPARE(repeated.message(), QStringLiteral("repeated parameter a\r\nb"));
        gs.stop();
        QFile log(gs.folder() + QStringLiteral("/server.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression request(QStringLiteral("^127\\.0\\.0\\.1 GET /cp/api/\\S* -> \\d{3} .* \\d+ us$"));
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("gameserver: ")) || request.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.filter(QStringLiteral("/cp/api/x%0A127.0.0.1%20GET")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("repeated parameter a\\x0d\\x0ab")).size() == 1);
    }

    // Forty clients log in with made-up names as fast as they are answered, each from its
    // own address; meanwhile another client's results come at once, not after the hashes.
    void loginFloodStarvesNobody()
    {
        GameServerFixture &gs = server();
        std::vector<std::unique_ptr<RawClient>> flood;
        for (int i = 0; i < 40; ++i) {
            flood.push_back(std::make_unique<RawClient>(gs, QStringLiteral("127.0.1.%1").arg(i + 1)));
            QVERIFY(flood.back()->connectTls());
        }
        int sent = 0;
        int answered = 0;
        auto next = [&](RawClient &c) { c.get(loginTarget(QStringLiteral("nobody-%1").arg(sent++), QStringLiteral("guess"))); };
        for (auto &c : flood)
            next(*c);
        auto serve = [&] {
            for (auto &c : flood) {
                for (Response r = c->read(0); r.status > 0; r = c->read(0)) {
                    ++answered;
                    next(*c);
                }
            }
        };
        // The hashes are under way once the first answers come.
        QVERIFY(QTest::qWaitFor([&] { serve(); return answered > 0; }, 30000));
        RawClient probe(gs);
        QVERIFY(probe.connectTls());
        qint64 worst = 0;
        for (int i = 0; i < 30; ++i) {
            serve();
            QElapsedTimer t;
            t.start();
            probe.get(api(Protocol::results("12cardapi.php")));
            const Response r = probe.read(5000);
            QCOMPARE(r.message(), QStringLiteral("success"));
            worst = std::max(worst, t.elapsed());
        }
        const int during = answered;
        QVERIFY2(worst < 1000, qPrintable(QStringLiteral("a results request took %1 ms during the flood").arg(worst)));
        qInfo("worst results request %lld ms while %d of %d logins were answered", worst, during, sent);
    }

    // Wrong passwords from an address that never logged in as the agent lock that address
    // out of that name, not the agent: from its own address it still logs in. A name that
    // does not exist locks alike, and an address that fails too often is refused outright.
    void guessingLocksOnlyTheGuesser()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 500));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        for (const QString &name : {QStringLiteral("al"), QStringLiteral("ghost")}) {
            RawClient guesser(gs, name == QLatin1String("al") ? QStringLiteral("127.0.2.1") : QStringLiteral("127.0.2.2"));
            QVERIFY(guesser.connectTls());
            for (int i = 0; i < 5; ++i) {
                guesser.get(loginTarget(name, QStringLiteral("guess%1").arg(i)));
                QCOMPARE(guesser.read(20000).message(), kBadLogin);
            }
            guesser.get(loginTarget(name, QStringLiteral("secret1")));
            QCOMPARE(guesser.read(20000).message(), QStringLiteral("locked"));
        }
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        QString out;
        QVERIFY(gs.admin({QStringLiteral("show"), QStringLiteral("al")}, &out));
        QCOMPARE(QJsonDocument::fromJson(out.toUtf8())[QStringLiteral("locked_until")].toInteger(), 0);

        // Twenty failures from one address, over any names: then even the right password is
        // refused from there, without a hash, while the agent's own address goes on.
        const QString flooder = QStringLiteral("127.0.2.3");
        std::vector<std::unique_ptr<RawClient>> lanes;
        for (int i = 0; i < 4; ++i) {
            lanes.push_back(std::make_unique<RawClient>(gs, flooder));
            QVERIFY(lanes.back()->connectTls());
            for (int k = 0; k < 5; ++k)
                lanes.back()->get(loginTarget(QStringLiteral("name%1-%2").arg(i).arg(k), QStringLiteral("x")));
        }
        for (auto &lane : lanes)
            for (int k = 0; k < 5; ++k)
                QCOMPARE(lane->read(30000).message(), kBadLogin);
        qint64 ms = 0;
        QCOMPARE(askFrom(gs, flooder, loginTarget(QStringLiteral("al"), QStringLiteral("secret1")), &ms), QStringLiteral("locked"));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));

        // From its own address, five wrong passwords still lock the agent itself.
        RawClient home(gs);
        QVERIFY(home.connectTls());
        for (int i = 0; i < 5; ++i) {
            home.get(loginTarget(QStringLiteral("al"), QStringLiteral("wrong")));
            QCOMPARE(home.read(20000).message(), kBadLogin);
        }
        home.get(loginTarget(QStringLiteral("al"), QStringLiteral("secret1")));
        QCOMPARE(home.read(20000).message(), QStringLiteral("locked"));
        QVERIFY(gs.admin({QStringLiteral("show"), QStringLiteral("al")}, &out));
        QVERIFY(QJsonDocument::fromJson(out.toUtf8())[QStringLiteral("locked_until")].toInteger() > 0);
    }

    // Forty connections from one address pipeline eight logins each for one agent, the
    // right password last on the first of them, behind seven guesses: no more are checked
    // than the lock allows, every other answer is the same, the right one's too, and
    // afterwards the right password is still refused there while the agent's own terminal
    // logs in.
    void pipelinedGuessesCountOnArrival()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 500));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        const QString guesser = QStringLiteral("127.0.6.1");
        const int connections = 40, each = 8;
        std::vector<std::unique_ptr<RawClient>> lanes;
        for (int c = 0; c < connections; ++c) {
            lanes.push_back(std::make_unique<RawClient>(gs, guesser));
            QVERIFY(lanes.back()->connectTls());
        }
        for (int c = 0; c < connections; ++c)
            for (int k = 0; k < each; ++k)
                lanes[c]->get(loginTarget(QStringLiteral("al"), c == 0 && k == each - 1 ? QStringLiteral("secret1")
                                                                                         : QStringLiteral("guess%1-%2").arg(c).arg(k)));
        QStringList answers;
        for (auto &lane : lanes)
            for (int k = 0; k < each; ++k)
                answers.append(lane->read(30000).message());
        QCOMPARE(answers.count(kBadLogin), 5);
        QCOMPARE(answers.count(QStringLiteral("locked")), connections * each - 5);
        QCOMPARE(answers[each - 1], QStringLiteral("locked"));
        QCOMPARE(askFrom(gs, guesser, loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))), QStringLiteral("locked"));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
    }

    // Twenty addresses send 24 wrong logins each at once, more than their limit and more
    // checks than the hashing can take for a while. The agent's own terminal is checked in
    // its turn: while no more than a few rounds of the server's hash threads go to the
    // flood, not after the flood's queue, which is checked after it. The attempts refused
    // count too: every flooding address ends up locked.
    void manyAddressFlood()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 500));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        RawClient agent(gs);
        QVERIFY(agent.connectTls());
        const int addresses = 20, each = 24;
        std::vector<std::unique_ptr<RawClient>> flood;
        for (int i = 0; i < addresses; ++i) {
            flood.push_back(std::make_unique<RawClient>(gs, QStringLiteral("127.0.7.%1").arg(i + 1)));
            QVERIFY(flood.back()->connectTls());
        }
        for (int i = 0; i < addresses; ++i)
            for (int k = 0; k < each; ++k)
                flood[i]->get(loginTarget(QStringLiteral("ghost-%1-%2").arg(i).arg(k), QStringLiteral("x")));
        int answered = 0, checks = 0;
        auto serve = [&] {
            for (auto &c : flood)
                for (Response r = c->read(0); r.status > 0; r = c->read(0)) {
                    ++answered;
                    checks += r.message() == kBadLogin;
                }
        };
        QVERIFY(QTest::qWaitFor([&] { serve(); return checks > 0; }, 60000));
        const int before = checks;
        agent.get(loginTarget(QStringLiteral("al"), QStringLiteral("secret1")));
        Response answer;
        QVERIFY(QTest::qWaitFor([&] {
            answer = agent.read(0);
            if (answer.status < 0)
                serve();
            return answer.status > 0;
        }, 60000));
        const int meanwhile = checks - before;
        QVERIFY(QTest::qWaitFor([&] { serve(); return answered == addresses * each; }, 120000));
        const int after = checks - before - meanwhile;
        const int threads = std::max(1, QThread::idealThreadCount() - 1); // the server's hash threads here
        qInfo("the agent's login was checked after %d flood checks, %d came after it, %d threads", meanwhile, after, threads);
        QCOMPARE(answer.message(), QStringLiteral("success"));
        QVERIFY2(meanwhile <= 4 * threads + 8,
                 qPrintable(QStringLiteral("%1 flood checks went before the agent's, %2 after").arg(meanwhile).arg(after)));
        QVERIFY2(after > meanwhile, qPrintable(QStringLiteral("only %1 flood checks after the agent's").arg(after)));
        for (const int i : {1, addresses})
            QCOMPARE(askFrom(gs, QStringLiteral("127.0.7.%1").arg(i), loginTarget(QStringLiteral("al"), QStringLiteral("secret1"))),
                     QStringLiteral("locked"));
    }

    // An unknown name costs the same hash as a wrong password, in a login and in a
    // password change, so its answer does not come sooner.
    void unknownNamesTakeAsLong_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("login") << false;
        QTest::newRow("change") << true;
    }
    void unknownNamesTakeAsLong()
    {
        QFETCH(bool, change);
        GameServerFixture &gs = server();
        QVERIFY(gs.addAgent(change ? QStringLiteral("timed-c") : QStringLiteral("timed-l"), QStringLiteral("secret1"), 1));
        const QString known = change ? QStringLiteral("timed-c") : QStringLiteral("timed-l");
        auto fastest = [&](const QString &name, const QString &from, QString *message) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                qint64 ms = 0;
                *message = askFrom(gs, from, change ? api(Protocol::changePassword(name, QStringLiteral("wrong"), QStringLiteral("newpass1")))
                                                   : loginTarget(name, QStringLiteral("wrong")), &ms);
                best = std::min(best, ms);
            }
            return best;
        };
        QString wrongText, unknownText;
        const qint64 wrong = fastest(known, change ? QStringLiteral("127.0.3.1") : QStringLiteral("127.0.3.3"), &wrongText);
        const qint64 unknown = fastest(QStringLiteral("no-such-agent"), change ? QStringLiteral("127.0.3.2") : QStringLiteral("127.0.3.4"), &unknownText);
        QCOMPARE(unknownText, wrongText);
        QVERIFY2(unknown * 10 > wrong, qPrintable(QStringLiteral("unknown name %1 ms, wrong password %2 ms").arg(unknown).arg(wrong)));
    }

    // Requests sent ahead on one connection are answered in their order, though the login
    // in front waits for its hash and the others are ready at once.
    void answersKeepRequestOrder()
    {
        RawClient c(server());
        QVERIFY(c.connectTls());
        c.get(loginTarget(QStringLiteral("nobody"), QStringLiteral("pw")));
        c.get(api(Protocol::results("16cardapi.php")));
        c.get(kVersion);
        QCOMPARE(c.read(20000).message(), kBadLogin);
        QVERIFY(c.read().body.contains(QStringLiteral("r8")));
        QVERIFY(c.read().body.contains(QStringLiteral("notice")));
    }

    // Thousands of requests sent ahead without reading: the server holds back while
    // answers pile up, and every one of them still comes.
    void farPipelining()
    {
        RawClient c(server());
        QVERIFY(c.connectTls());
        const int count = 3000;
        QByteArray burst;
        for (int i = 0; i < count; ++i)
            burst += QByteArray("GET /cp/api/login.php?method=version&n=") + QByteArray::number(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
        c.send(burst);
        int answered = 0;
        for (; answered < count; ++answered) {
            const Response r = c.read(20000);
            if (r.status != 200)
                break;
        }
        QCOMPARE(answered, count);
        c.get(api(Protocol::results("12cardapi.php")));
        QVERIFY(c.read().body.contains(QStringLiteral("r1")));
    }

    void callsBoundToLoginAddress_data()
    {
        QTest::addColumn<QString>("query");
        const QString name = QStringLiteral("bo");
        QTest::newRow("gameid") << Protocol::details("12cardapi.php", name);
        QTest::newRow("getbalance") << Protocol::balance("16cardapi.php", name);
        QTest::newRow("checkgame") << Protocol::checkGame(name);
        QTest::newRow("lastwon") << Protocol::lastWon("52cardapi.php", name, QStringLiteral("60"));
        QTest::newRow("getusertickets") << Protocol::userTickets("numberapi.php", name);
        QTest::newRow("getreport") << Protocol::report("12cardapi.php", name, QStringLiteral("2024-01-01"), QStringLiteral("2024-01-02"));
        QTest::newRow("cancleticket") << Protocol::cancelTicket("12cardapi.php", name, QStringLiteral("1000001"), QStringLiteral("10"),
                                                               QStringLiteral("60"));
    }
    // After a login, the agent's calls are answered only from the address it logged in
    // from; from anywhere else the agent is unknown, until it logs in there.
    void callsBoundToLoginAddress()
    {
        QFETCH(QString, query);
        GameServerFixture &gs = server();
        if (!m_boAdded)
            QVERIFY(m_boAdded = gs.addAgent(QStringLiteral("bo"), QStringLiteral("secret1"), 100));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("bo"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        const QString home = askFrom(gs, QStringLiteral("127.0.0.1"), api(query));
        QVERIFY2(home != QLatin1String("unknown agent"), qPrintable(home));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.4.1"), api(query)), QStringLiteral("unknown agent"));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.4.1"), loginTarget(QStringLiteral("bo"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.4.1"), api(query)), home);
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), api(query)), QStringLiteral("unknown agent"));
    }

    // Purchases, and for terminals behind a changing address the binding can be switched off.
    void addressBindingOption()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.drawIntervalSeconds = 3600;
        // Half way through the hour, on the frozen clock: sales are open whenever the test runs.
        opt.clockStartMs = (QDateTime::currentSecsSinceEpoch() / 3600 * 3600 + 1800) * 1000;
        opt.extraArgs = {QStringLiteral("--address-binding"), QStringLiteral("off")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("cy"), QStringLiteral("secret1"), 100));
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("cy"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        QVector<int> stakes(12, 0);
        stakes[0] = 5;
        auto buy = [&](const GameServerFixture &server) {
            return api(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("cy"), QString::number(server.nextDraw()), stakes, 5));
        };
        QCOMPARE(askFrom(gs, QStringLiteral("127.0.5.1"), buy(gs)), QStringLiteral("success"));

        GameServerFixture bound;
        opt.extraArgs.clear();
        QVERIFY2(bound.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(bound.addAgent(QStringLiteral("cy"), QStringLiteral("secret1"), 100));
        QCOMPARE(askFrom(bound, QStringLiteral("127.0.0.1"), loginTarget(QStringLiteral("cy"), QStringLiteral("secret1"))),
                 QStringLiteral("success"));
        QCOMPARE(askFrom(bound, QStringLiteral("127.0.5.1"), buy(bound)), QStringLiteral("unknown agent"));
        QCOMPARE(askFrom(bound, QStringLiteral("127.0.0.1"), buy(bound)), QStringLiteral("success"));
        QString out;
        QVERIFY2(bound.admin({QStringLiteral("check")}, &out), qPrintable(out));
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestGameServerAttacks)
#include "test_gameserver_attacks.moc"
