// The gameserver as a process, over real HTTPS with the test CA: the terminal's own
// transport against its answers, TLS rules (versions, suites, key exchange groups, RSA and
// EC certificates, resumed sessions and their ticket keys), refusals on the wire, the
// admin command beside a running server, the test clock, two servers on one database and
// one clock, and a SIGKILL in the middle of a burst of purchases. In process: the front
// and the store's thread, to see where a purchase's commit deadline counts from.
#include "GameServerFixture.h"
#include "api/Api.h"
#include "api/Passwords.h"
#include "http/HttpFront.h"
#include "http/TlsContext.h"
#include "store/Store.h"
#include "core/HttpTransport.h"
#include "core/Protocol.h"
#include "core/StaticStrings.h"
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/NumberGame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSemaphore>
#include <QSslSocket>
#include <QtTest>
#include <functional>
#include <atomic>

namespace {
// A reply that is not a JSON object leaves body empty, so message() gives an empty string and a
// comparison with an expected word fails instead of crashing.
struct Answer
{
    HttpResult http;
    QJsonObject body;
    QString message() const { return body.value(QStringLiteral("message")).toString(); }
};

// Through the terminal's transport, as a screen would ask; base is a server's base URL.
Answer ask(const QString &base, const QString &scriptAndQuery)
{
    // Context object for both the request and the connection below. The lambda writes to locals of
    // this function, so if the wait times out, the destruction of owner on return cuts the
    // connection and a late answer cannot touch a dead stack frame.
    QObject owner;
    Answer a;
    bool done = false;
    PendingRequest *req = HttpTransport::instance()->get(QUrl(base + scriptAndQuery), &owner);
    QObject::connect(req, &PendingRequest::finished, &owner, [&](const HttpResult &r) {
        a.http = r;
        a.body = QJsonDocument::fromJson(r.body).object();
        done = true;
    });
    // The wait runs the event loop, which the network reply needs in order to arrive at all. It
    // ends as soon as done is set.
    if (!QTest::qWaitFor([&] { return done; }, 15000)) {
        // A timeout is reported in the same form as a failed transfer, so callers need no separate
        // case: status and body stay empty and errorText says why.
        a.http.transferFailed = true;
        a.http.errorText = QStringLiteral("no answer within 15 s");
    }
    return a;
}

// Tests call this right after starting a fixture and set no URL themselves, so it relies on
// baseURL pointing at that fixture's server by then.
Answer ask(const QString &scriptAndQuery) { return ask(StaticStrings::baseURL, scriptAndQuery); }

// Stakes k * factor on code k, held at index k - 1, and puts the sum in total. With 12 cards and
// factor 1 the stakes are 1 to 12 and the total is 78; with 10 cards it is 55. Because no code is
// left without a stake, such a ticket wins whatever is drawn, and with factor 1 the winning stake
// equals the winning code, which the payout checks below use.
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

const QByteArray kVersionRequest = "GET /cp/api/login.php?method=version HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";

// openssl s_client against a server, verifying it with caFile; what it printed. With a
// request it waits for the answer and the server's end of the connection.
QString sClient(int port, const QString &caFile, const QStringList &flags, const QByteArray &request = QByteArray())
{
    QProcess s;
    QStringList args = {QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(port),
                        QStringLiteral("-CAfile"), caFile, QStringLiteral("-verify_return_error")};
    if (!request.isEmpty())
        args << QStringLiteral("-ign_eof");
    s.start(QStringLiteral("openssl"), args + flags);
    if (!s.waitForStarted())
        return QStringLiteral("(openssl did not start)");
    s.write(request);
    s.closeWriteChannel();
    if (!s.waitForFinished(15000))
        s.kill();
    return QString::fromUtf8(s.readAllStandardOutput() + s.readAllStandardError());
}

// A server key and certificate for 127.0.0.1 and localhost, signed by the CA in caDir, into
// dir as server.pem and server.key; keyArgs choose the key (openssl req's -newkey ...).
bool makeServerCertificate(const QString &dir, const QString &caDir, const QStringList &keyArgs, QString *error)
{
    QTemporaryDir work;
    QFile ext(work.filePath(QStringLiteral("ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QString csr = work.filePath(QStringLiteral("csr"));
    const QList<QStringList> steps = {
        QStringList{QStringLiteral("req")} + keyArgs
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
                          dir + QStringLiteral("/server.key"), QStringLiteral("-out"), csr},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"), caDir + QStringLiteral("/ca.pem"),
         QStringLiteral("-CAkey"), caDir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-CAserial"),
         work.filePath(QStringLiteral("serial")), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-sha256"),
         QStringLiteral("-extfile"), ext.fileName(), QStringLiteral("-out"), dir + QStringLiteral("/server.pem")},
    };
    for (const QStringList &args : steps) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            *error = QString::fromUtf8(p.readAllStandardError());
            return false;
        }
    }
    return true;
}

// A CA of its own in dir (ca.pem, ca.key), that no client here trusts.
bool makeOtherCa(const QString &dir, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                                        QStringLiteral("-subj"), QStringLiteral("/CN=another CA"), QStringLiteral("-days"), QStringLiteral("30"),
                                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                        QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                                        dir + QStringLiteral("/ca.pem")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

const QStringList kEcP256 = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256")};

// A client socket as the terminal's: the test CA, TLS 1.2 or later, session tickets kept.
QSslConfiguration clientTls(const QString &caFile, const QByteArray &ticket = QByteArray())
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!ticket.isEmpty())
        conf.setSessionTicket(ticket);
    return conf;
}

// One version check on a socket of its own; the answer's first line, or the TLS errors.
QString versionOver(QSslSocket &socket, int port, const QString &peerName = QString())
{
    QByteArray in;
    QList<QSslError> errors;
    QObject::connect(&socket, &QIODevice::readyRead, [&] { in += socket.readAll(); });
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError> &e) { errors += e; });
    if (!peerName.isEmpty())
        socket.setPeerVerifyName(peerName);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    if (!QTest::qWaitFor([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 15000)
        || !socket.isEncrypted()) {
        QStringList texts;
        for (const QSslError &e : std::as_const(errors))
            texts << e.errorString();
        return QStringLiteral("refused: ") + texts.join(QLatin1String("; "));
    }
    socket.write(kVersionRequest);
    (void)QTest::qWaitFor([&] { return in.contains("\r\n\r\n") && in.endsWith("}"); }, 15000);
    return QString::fromLatin1(in.left(in.indexOf("\r\n")));
}
} // namespace

class TestGameServerHttps : public QObject
{
    Q_OBJECT

    QString m_error;
    // Created by the first tlsVersions row that runs and kept until cleanupTestCase; null when no
    // such row was selected.
    std::unique_ptr<GameServerFixture> m_shared;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so a missing binary
        // gives one clear message instead of a failed start in each test.
        QVERIFY2(!GameServerFixture::serverBinary().isEmpty(), "TERMINAL_GAMESERVER not set");
        // A zone whose days start at 00:00 all year (its clocks change at 2 AM); the servers
        // this test starts keep it too.
        qputenv("TZ", "America/New_York");
    }

    void cleanupTestCase() { m_shared.reset(); }

    void wireAnswers()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.drawIntervalSeconds = 120;
        opt.extraArgs = {QStringLiteral("--client-version"), QStringLiteral("7"), QStringLiteral("--notice"),
                         QStringLiteral("Draws every minute")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        // The clock stands 100.25 s before a draw while the test runs.
        QVERIFY2(gs.placeNextDraw(100.25), qPrintable(gs.lastError()));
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

        const Answer d12 = ask(Protocol::details("12cardapi.php", name));
        const qint64 gid = d12.body.value(QStringLiteral("gameid")).toInteger();
        QCOMPARE(gid % opt.drawIntervalSeconds, 0);
        QCOMPARE(gid, gs.nextDraw());
        QCOMPARE(d12.body.value(QStringLiteral("timeleft")).toInteger(), 101 + 11); // rounded up, plus 11
        QCOMPARE(ask(Protocol::details("16cardapi.php", name)).body.value(QStringLiteral("timeleft")).toDouble(), 101.25); // exact, plus 1

        const Answer r52 = ask(Protocol::results("52cardapi.php"));
        QVERIFY(r52.body.value(QStringLiteral("r16")).isDouble());
        QVERIFY(r52.body.value(QStringLiteral("x16")).isDouble());
        QVERIFY(r52.body.value(QStringLiteral("t16")).isString());

        qint64 total = 0;
        const QVector<int> stakes = everyCode(10, 1, &total);
        const Answer buy = ask(Protocol::buyTicket("numberapi.php", NumberGame::definition().board, name, QString::number(gid), stakes, total));
        QCOMPARE(buy.message(), QStringLiteral("success"));
        QCOMPARE(buy.body.value(QStringLiteral("balance")), QJsonValue(5000 - total));
        const QJsonArray tickets = ask(Protocol::userTickets("numberapi.php", name)).body.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 1);
        QCOMPARE(tickets.first()[QStringLiteral("id")].toString(), buy.body.value(QStringLiteral("ticketid")).toString());
        QCOMPARE(ask(Protocol::cancelTicket("numberapi.php", name, tickets.first()[QStringLiteral("id")].toString(),
                                            tickets.first()[QStringLiteral("total")].toString(), QString::number(gid))).message(),
                 QStringLiteral("success"));
        QCOMPARE(ask(Protocol::balance("numberapi.php", name)).body.value(QStringLiteral("balance")), QJsonValue(5000));
        const QDate today = gs.clockTime().date();
        const Answer rep = ask(Protocol::report("numberapi.php", name, today.toString(Qt::ISODate), today.addDays(1).toString(Qt::ISODate)));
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
        // A plain manager is used here because the test needs a POST and the raw status codes. The
        // replies are declared after their managers and so are destroyed before them.
        QNetworkAccessManager nam;
        // The test CA goes into a copy of the default TLS configuration and is set on this request
        // alone. The process default stays untouched, which the untrusted request further down
        // depends on.
        auto request = [&](const QString &path) {
            QNetworkRequest req(QUrl(gs.baseUrl() + path));
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setCaCertificates(QSslCertificate::fromPath(gs.caFile()));
            req.setSslConfiguration(conf);
            return req;
        };
        // On a timeout the macro returns from this lambda, not from the test; the checks after the
        // call then find no status or the wrong error and fail the test.
        auto finish = [](QNetworkReply *reply) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        };
        std::unique_ptr<QNetworkReply> post(nam.post(request(QStringLiteral("login.php?method=version")), QByteArray("x")));
        finish(post.get());
        QCOMPARE(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        QCOMPARE(QJsonDocument::fromJson(post->readAll())[QStringLiteral("message")].toString(), QStringLiteral("only GET is served"));
        // The padding makes the query longer than 9000 characters, past what the server accepts.
        // The refusal is still a complete HTTP answer with a JSON message, not a dropped
        // connection.
        std::unique_ptr<QNetworkReply> big(nam.get(request(QStringLiteral("login.php?method=version&pad=") + QString(9000, QLatin1Char('a')))));
        finish(big.get());
        QCOMPARE(big->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 414);
        QCOMPARE(QJsonDocument::fromJson(big->readAll())[QStringLiteral("message")].toString(), QStringLiteral("query too long"));

        // Without the test CA the certificate is not trusted: verification is on.
        QNetworkAccessManager plain;
        std::unique_ptr<QNetworkReply> untrusted(plain.get(QNetworkRequest(QUrl(gs.baseUrl() + QStringLiteral("login.php?method=version")))));
        finish(untrusted.get());
        // The exact error matters: a refused connection or a timeout would also be an error, but
        // would say nothing about certificate checks.
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(untrusted->readAll().isEmpty());
        // The server must go on serving after the broken handshake, and the terminal's own
        // transport must accept the certificate that the plain manager rejected.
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
        QTest::newRow("1.2 ECDHE, CBC") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA@SECLEVEL=0"} << false << noCipher;
        QTest::newRow("1.2 ECDHE, CBC-SHA384") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-SHA384:ECDHE-ECDSA-AES256-SHA384"} << false << noCipher;
        QTest::newRow("1.2 DHE, GCM") << QStringList{"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"} << false << noCipher;
        QTest::newRow("1.2 ECDHE, AES-GCM") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES128-GCM-SHA256"} << true << "";
        QTest::newRow("1.2 ECDHE, ChaCha20") << QStringList{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-CHACHA20-POLY1305"} << true << "";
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
        // A suite the machine's OpenSSL cannot list (its configuration or its build may
        // leave out the finite-field DHE suites) cannot be offered: nothing to refuse then.
        const qsizetype cipherAt = flags.indexOf(QStringLiteral("-cipher"));
        if (cipherAt >= 0) {
            QProcess list;
            list.start(QStringLiteral("openssl"), {QStringLiteral("ciphers"), flags.at(cipherAt + 1)});
            QVERIFY(list.waitForFinished(15000));
            if (list.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("this machine's OpenSSL cannot offer ") + flags.at(cipherAt + 1)));
        }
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

    // Key exchange on X25519, else P-256: a client that offers another group first is asked
    // for one of those (TLS 1.3), and one that has neither is refused.
    void keyExchangeGroups_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("group"); // as s_client names it; empty: refused
        QTest::newRow("1.3, the client's default") << QStringList{"-tls1_3"} << "X25519";
        QTest::newRow("1.3, P-256 only") << QStringList{"-tls1_3", "-groups", "P-256"} << "ECDH, prime256v1";
        QTest::newRow("1.3, a P-384 share first") << QStringList{"-tls1_3", "-groups", "P-384:X25519"} << "X25519";
        QTest::newRow("1.3, P-384 only") << QStringList{"-tls1_3", "-groups", "P-384"} << "";
        QTest::newRow("1.2, the client's default") << QStringList{"-tls1_2"} << "X25519";
        QTest::newRow("1.2, P-384 before P-256") << QStringList{"-tls1_2", "-groups", "P-384:P-256"} << "ECDH, prime256v1";
        QTest::newRow("1.2, P-521 only") << QStringList{"-tls1_2", "-groups", "P-521"} << "";
    }
    void keyExchangeGroups()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, group);
        if (!m_shared) {
            m_shared = std::make_unique<GameServerFixture>();
            QVERIFY2(m_shared->start(&m_error), qPrintable(m_error));
        }
        const QString out = sClient(m_shared->port(), m_shared->caFile(), flags);
        if (group.isEmpty()) {
            QVERIFY2(out.contains(QLatin1String("alert handshake failure")) && out.contains(QLatin1String("Cipher is (NONE)")),
                     qPrintable(out));
        } else {
            QVERIFY2(out.contains(QStringLiteral("Server Temp Key: ") + group + QLatin1Char(',')), qPrintable(out));
            QVERIFY2(out.contains(QLatin1String("Verify return code: 0 (ok)")), qPrintable(out));
        }
    }

    // The server's key may be EC P-256 or RSA: the terminal's transport verifies either, and
    // TLS 1.2 picks the ECDHE suite for the key's kind.
    void certificateKinds_data()
    {
        QTest::addColumn<QStringList>("keyArgs");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("tls12Suite");
        QTest::newRow("EC P-256") << kEcP256 << "ECDSA" << "ECDHE-ECDSA-AES256-GCM-SHA384";
        QTest::newRow("RSA 2048") << QStringList{"-newkey", "rsa:2048"} << "RSA-PSS" << "ECDHE-RSA-AES256-GCM-SHA384";
    }
    void certificateKinds()
    {
        QFETCH(QStringList, keyArgs);
        QFETCH(QString, signature);
        QFETCH(QString, tls12Suite);
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY2(makeServerCertificate(gs.folder(), gs.folder(), keyArgs, &m_error), qPrintable(m_error));
        QVERIFY2(gs.restart(&m_error), qPrintable(m_error));
        const QString tls13 = sClient(gs.port(), gs.caFile(), {QStringLiteral("-tls1_3")});
        QVERIFY2(tls13.contains(QStringLiteral("Peer signature type: ") + signature + QLatin1Char('\n')), qPrintable(tls13));
        QVERIFY2(tls13.contains(QLatin1String("Verify return code: 0 (ok)")), qPrintable(tls13));
        const QString tls12 = sClient(gs.port(), gs.caFile(), {QStringLiteral("-tls1_2")});
        QVERIFY2(tls12.contains(QStringLiteral("Cipher is ") + tls12Suite), qPrintable(tls12));
        QCOMPARE(ask(Protocol::version()).message(), QStringLiteral("success"));
    }

    // A second connection resumes the first one's session, on TLS 1.3 and 1.2. A client
    // that holds a ticket still verifies whom it talks to: another name than the
    // certificate's, or a server whose certificate has changed, is refused.
    void sessionResumption()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QTemporaryDir dir;
        for (const QString &version : {QStringLiteral("-tls1_3"), QStringLiteral("-tls1_2")}) {
            const QString session = dir.filePath(version);
            const QString first = sClient(gs.port(), gs.caFile(), {version, QStringLiteral("-sess_out"), session}, kVersionRequest);
            QVERIFY2(first.contains(QLatin1String("\nNew, TLSv1.")) && first.contains(QLatin1String("HTTP/1.1 200 OK")), qPrintable(first));
            const QString second = sClient(gs.port(), gs.caFile(), {version, QStringLiteral("-sess_in"), session}, kVersionRequest);
            QVERIFY2(second.contains(QLatin1String("\nReused, TLSv1.")) && second.contains(QLatin1String("HTTP/1.1 200 OK")),
                     qPrintable(second));
        }

        QSslSocket first;
        first.setSslConfiguration(clientTls(gs.caFile()));
        QCOMPARE(versionOver(first, gs.port()), QStringLiteral("HTTP/1.1 200 OK"));
        QVERIFY(QTest::qWaitFor([&] { return !first.sslConfiguration().sessionTicket().isEmpty(); }, 15000));
        const QByteArray ticket = first.sslConfiguration().sessionTicket();
        QSslSocket again;
        again.setSslConfiguration(clientTls(gs.caFile(), ticket));
        QCOMPARE(versionOver(again, gs.port()), QStringLiteral("HTTP/1.1 200 OK"));
        QSslSocket otherName;
        otherName.setSslConfiguration(clientTls(gs.caFile(), ticket));
        const QString named = versionOver(otherName, gs.port(), QStringLiteral("elsewhere.example"));
        QVERIFY2(named.startsWith(QLatin1String("refused: ")), qPrintable(named));

        // The same address and port, a certificate from a CA the client does not trust (the
        // fixture's start would refuse it, so this server is started here).
        const int port = gs.port();
        gs.stop();
        QTemporaryDir other;
        QVERIFY2(makeOtherCa(other.path(), &m_error), qPrintable(m_error));
        QVERIFY2(makeServerCertificate(gs.folder(), other.path(), kEcP256, &m_error), qPrintable(m_error));
        QProcess server;
        server.setProcessEnvironment(GameServerFixture::serverEnvironment());
        server.setStandardErrorFile(gs.folder() + QStringLiteral("/changed.log"));
        server.start(GameServerFixture::serverBinary(), gs.serveArguments(port));
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 15000);
        QVERIFY(server.readLine().contains(QByteArray(":") + QByteArray::number(port) + "/"));
        QSslSocket changed;
        changed.setSslConfiguration(clientTls(gs.caFile(), ticket));
        const QString refused = versionOver(changed, port);
        QVERIFY2(refused.startsWith(QLatin1String("refused: ")), qPrintable(refused));
        const QString resumed = sClient(port, gs.caFile(), {QStringLiteral("-tls1_3"), QStringLiteral("-sess_in"), dir.filePath(QStringLiteral("-tls1_3"))},
                                        kVersionRequest);
        QVERIFY2(!resumed.contains(QLatin1String("Reused,")) && !resumed.contains(QLatin1String("HTTP/1.1 200")), qPrintable(resumed));
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }

    // Ticket keys: each seals for one lifetime, and opens what it sealed for one more (the
    // ticket then replaced by one under the current key); after that its tickets are not
    // opened, and a full handshake follows.
    void ticketKeysRotate()
    {
        qint64 now = 5000;
        TlsContext::TicketKeys keys(1000, [&] { return now; });
        const auto a = keys.sealing();
        TlsContext::TicketKeys::Key found;
        QCOMPARE(keys.opening(a.name.data(), &found), TlsContext::TicketKeys::Found::Current);
        now += 999;
        QVERIFY(keys.sealing().name == a.name);
        now += 1;
        const auto b = keys.sealing();
        QVERIFY(b.name != a.name);
        QCOMPARE(keys.opening(a.name.data(), &found), TlsContext::TicketKeys::Found::Previous);
        QVERIFY(found.cipherKey == a.cipherKey && found.macKey == a.macKey);
        now += 999;
        QCOMPARE(keys.opening(a.name.data(), &found), TlsContext::TicketKeys::Found::Previous);
        now += 1;
        QCOMPARE(keys.opening(a.name.data(), &found), TlsContext::TicketKeys::Found::No);
        QCOMPARE(keys.opening(b.name.data(), &found), TlsContext::TicketKeys::Found::Previous);
        // After a long quiet spell nothing older than two lifetimes opens.
        now += 10000;
        QCOMPARE(keys.opening(b.name.data(), &found), TlsContext::TicketKeys::Found::No);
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
        QCOMPARE(ask(Protocol::balance("16cardapi.php", QStringLiteral("al"))).body.value(QStringLiteral("balance")), QJsonValue(950));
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

    // A test database's draw can be given its card ahead: the draw is decided with it when
    // its time comes. An operator's admin has no such command.
    void drawResultSetAhead()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        const QString gid = QString::number(gs.nextDraw());
        QString out;
        QVERIFY(!gs.adminAsOperator({QStringLiteral("draw-result"), QStringLiteral("16card"), gid, QStringLiteral("14")}, &out));
        QVERIFY2(out.contains(QLatin1String("unknown admin command draw-result")), qPrintable(out));
        QVERIFY(!gs.admin({QStringLiteral("draw-result"), QStringLiteral("16card"), gid, QStringLiteral("17")}, &out));
        QVERIFY2(out.contains(QLatin1String("cards 1 to 16")), qPrintable(out));
        QVERIFY2(gs.admin({QStringLiteral("draw-result"), QStringLiteral("16card"), gid, QStringLiteral("14"), QStringLiteral("2")}, &out),
                 qPrintable(out));
        QVERIFY2(gs.advancePastDraw(1), qPrintable(gs.lastError()));
        const QJsonObject r = ask(Protocol::results("16cardapi.php")).body;
        QCOMPARE(r.value(QStringLiteral("r1")), QJsonValue(14));
        QCOMPARE(r.value(QStringLiteral("x1")), QJsonValue(2));
        QVERIFY(!gs.admin({QStringLiteral("draw-result"), QStringLiteral("16card"), gid, QStringLiteral("1")}, &out));
        QVERIFY2(out.contains(QLatin1String("decided already")), qPrintable(out));
    }

    // A brand-new database whose first writer is still at work: the next process to open it
    // waits for the lock as it does for any other, instead of failing on the switch to WAL.
    void firstOpeningWaits()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("new.db"));
        {
            // The connection and its query live in an inner block because removeDatabase, called
            // after it, requires that no object still uses the connection.
            QSqlDatabase first = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
            first.setDatabaseName(file);
            QVERIFY(first.open());
            QSqlQuery q(first);
            // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at
            // the first write.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE first_writer (x)")));
            QProcess admin;
            // Started directly rather than through a fixture, since no server may have opened the
            // file before and the test has to go on while the command waits.
            admin.start(GameServerFixture::serverBinary(), {QStringLiteral("admin"), QStringLiteral("--db"), file, QStringLiteral("check")});
            QVERIFY(admin.waitForStarted());
            // Given time to reach the lock, it must still be waiting for it.
            QVERIFY2(!admin.waitForFinished(1000), admin.readAllStandardError().constData());
            // The commit releases the lock, after which the waiting command must finish normally.
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
            QVERIFY(admin.waitForFinished(15000));
            QCOMPARE(admin.exitCode(), 0);
            QCOMPARE(admin.readAllStandardOutput().trimmed(), QByteArray("ledger ok"));
            first.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));
    }

    // An operator's admin has no clock; the test's clock is what the server answers by, and
    // moving it settles what it passes without anyone asking; a running clock's draws are
    // decided by the server's own timer as they come; it never goes back before what the
    // database holds.
    void testClock()
    {
        GameServerFixture gs;
        QVERIFY2(gs.start(&m_error), qPrintable(m_error)); // 60-second draws, the clock frozen
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 1000));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1")), QStringLiteral("success"));
        QString out;
        QVERIFY(!gs.adminAsOperator({QStringLiteral("clock"), QStringLiteral("show")}, &out));
        QVERIFY2(out.contains(QLatin1String("unknown admin command clock")), qPrintable(out));
        QVERIFY(!gs.adminAsOperator({QStringLiteral("backdate-ticket"), QStringLiteral("1000001"), QStringLiteral("2024-01-01T00:00:00")}, &out));

        // Ten seconds before a local midnight (a multiple of the 60-second interval).
        QVERIFY2(gs.setClockToLocal(QTime(23, 59, 50)), qPrintable(gs.lastError()));
        const QDate day = gs.clockTime().date();
        const QJsonObject d = ask(Protocol::details("12cardapi.php", QStringLiteral("al"))).body;
        QCOMPARE(d.value(QStringLiteral("gameid")).toInteger(), gs.clockMs() / 1000 + 10);
        QCOMPARE(d.value(QStringLiteral("timeleft")).toInteger(), 10 + 11);
        qint64 total = 0;
        const QVector<int> stakes = everyCode(12, 1, &total);
        const qint64 gid = gs.nextDraw();
        QCOMPARE(ask(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(gid), stakes, total)).message(),
                 QStringLiteral("success"));
        // Frozen: the draw closes only when the test says so.
        QCOMPARE(ask(Protocol::details("12cardapi.php", QStringLiteral("al"))).body.value(QStringLiteral("timeleft")).toInteger(), 10 + 11);

        QVERIFY2(gs.advancePastDraw(2), qPrintable(gs.lastError()));
        QCOMPARE(gs.clockTime(), QDateTime(day.addDays(1), QTime(0, 0, 2)));
        // Settled by the move itself: every code was staked, so the ticket won.
        auto balance = [&] {
            QString shown;
            return gs.admin({QStringLiteral("show"), QStringLiteral("al")}, &shown)
                ? QJsonDocument::fromJson(shown.toUtf8())[QStringLiteral("balance")].toInteger() : -1;
        };
        const qint64 settled = balance();
        int code = 0, ratio = 0;
        for (const QJsonValue &v : ask(Protocol::allResults("12cardapi.php")).body.value(QStringLiteral("results")).toArray())
            if (v[QStringLiteral("game_id")].toInteger() == gid) {
                code = v[QStringLiteral("result")].toInt();
                ratio = v[QStringLiteral("ratio")].toInt();
            }
        QVERIFY(code >= 1 && code <= 12);
        QCOMPARE(settled, 1000 - total + code * 11 * ratio);
        // Bought at 23:59:50: the day before the draw.
        QCOMPARE(ask(Protocol::report("12cardapi.php", QStringLiteral("al"), day.toString(Qt::ISODate), day.toString(Qt::ISODate)))
                     .body.value(QStringLiteral("tsales")), QJsonValue(total));
        QCOMPARE(ask(Protocol::report("12cardapi.php", QStringLiteral("al"), day.addDays(1).toString(Qt::ISODate),
                                      day.addDays(1).toString(Qt::ISODate))).body.value(QStringLiteral("tsales")), QJsonValue(0));

        // Running: the next draw a second away comes and is decided with nobody asking.
        const qint64 next = gs.nextDraw();
        QCOMPARE(ask(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(next), stakes, total)).message(),
                 QStringLiteral("success"));
        QVERIFY2(gs.placeNextDraw(1) && gs.runClock(), qPrintable(gs.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(balance() > settled - total, 15000);
        QVERIFY(gs.freezeClock());
        QVERIFY(gs.clockMs() >= next * 1000);

        // Not back before what the database holds.
        QVERIFY(!gs.setClock(next * 1000 - 3600 * 1000));
        QVERIFY2(gs.lastError().contains(QLatin1String("cannot go back")), qPrintable(gs.lastError()));
        QVERIFY(gs.admin({QStringLiteral("check")}, &out));
    }

    void twoServersShareDraws()
    {
        GameServerFixture gs;
        GameServerFixture::Options opt;
        opt.drawIntervalSeconds = 5;
        opt.extraArgs = {QStringLiteral("--close-seconds"), QStringLiteral("1")};
        QVERIFY2(gs.start(opt, &m_error), qPrintable(m_error));
        QVERIFY(gs.addAgent(QStringLiteral("al"), QStringLiteral("secret1"), 1000000));
        QCOMPARE(login(QStringLiteral("al"), QStringLiteral("secret1")), QStringLiteral("success"));
        QProcess second;
        second.setStandardErrorFile(gs.folder() + QStringLiteral("/second.log"));
        second.setProcessEnvironment(GameServerFixture::serverEnvironment());
        second.start(GameServerFixture::serverBinary(), gs.serveArguments());
        QTRY_VERIFY_WITH_TIMEOUT(second.canReadLine(), 15000);
        const QString line = QString::fromUtf8(second.readLine()).trimmed();
        const QString otherBase = line.section(QLatin1Char(' '), 3);
        QVERIFY2(otherBase.startsWith(QLatin1String("https://127.0.0.1:")), qPrintable(line));

        QList<qint64> draws;
        for (int i = 0; i < 3; ++i) {
            // Both read one clock: the same draw, the same time left, and both sell for it.
            QVERIFY2(gs.placeNextDraw(3.5), qPrintable(gs.lastError()));
            const QJsonObject mineNow = ask(Protocol::details("12cardapi.php", QStringLiteral("al"))).body;
            const QJsonObject theirsNow = ask(otherBase, Protocol::details("12cardapi.php", QStringLiteral("al"))).body;
            QCOMPARE(mineNow.value(QStringLiteral("gameid")).toInteger(), gs.nextDraw());
            QCOMPARE(theirsNow.value(QStringLiteral("gameid")), mineNow.value(QStringLiteral("gameid")));
            QCOMPARE(theirsNow.value(QStringLiteral("timeleft")), QJsonValue(4 + 11));
            QCOMPARE(mineNow.value(QStringLiteral("timeleft")), QJsonValue(4 + 11));
            const qint64 gid = gs.nextDraw();
            qint64 total = 0;
            const QVector<int> stakes = everyCode(12, 1, &total);
            const QString q = Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, QStringLiteral("al"), QString::number(gid), stakes, total);
            QCOMPARE(ask(q).message(), QStringLiteral("success"));
            QCOMPARE(ask(otherBase, q).message(), QStringLiteral("success"));
            draws.append(gid);
            // Under a second to go: both refuse, as the one-second close says.
            QVERIFY(gs.advanceClock(2.75));
            QCOMPARE(ask(otherBase, q).message(), QStringLiteral("draw closed"));
            QCOMPARE(ask(q).message(), QStringLiteral("draw closed"));
        }
        QVERIFY(gs.advancePastDraw(0.5));
        const QJsonArray mine = ask(Protocol::allResults("12cardapi.php")).body.value(QStringLiteral("results")).toArray();
        QCOMPARE(mine.first()[QStringLiteral("game_id")].toInteger(), draws.last());
        QCOMPARE(ask(otherBase, Protocol::allResults("12cardapi.php")).body.value(QStringLiteral("results")).toArray(), mine);
        QHash<qint64, qint64> expected; // draw -> win of one ticket
        for (const QJsonValue &v : mine)
            expected.insert(v[QStringLiteral("game_id")].toInteger(), v[QStringLiteral("result")].toInteger() * 11 * v[QStringLiteral("ratio")].toInteger());
        const QJsonArray tickets = ask(Protocol::userTickets("12cardapi.php", QStringLiteral("al"))).body.value(QStringLiteral("tickets")).toArray();
        QCOMPARE(tickets.size(), 6);
        qint64 wins = 0;
        for (const QJsonValue &t : tickets) {
            QCOMPARE(t[QStringLiteral("win_amount")].toString().toLongLong(), expected.value(t[QStringLiteral("game_id")].toInteger(), -1));
            wins += expected.value(t[QStringLiteral("game_id")].toInteger());
        }
        QCOMPARE(ask(otherBase, Protocol::balance("12cardapi.php", QStringLiteral("al"))).body.value(QStringLiteral("balance")).toInteger(),
                 1000000 - 6 * 78 + wins);
        QString out;
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));
        second.terminate();
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitCode(), 0);
    }

    // A purchase's commit deadline counts from the moment the front has read it on its own
    // thread, so the time it then waits for the store's thread is part of it. Here that
    // thread (this one) is held while the front reads the request, and the clock moves on
    // before the request is handed to it.
    void deadlineCountsFromReading_data()
    {
        QTest::addColumn<qint64>("held"); // ms from the reading to the handing over
        QTest::addColumn<QString>("answer");
        const qint64 d = ServerConfig().commitDeadlineMs;
        QTest::newRow("held up to the deadline") << d << "200 success";
        QTest::newRow("held past the deadline") << d + 1 << "503 server busy, try again";
    }
    void deadlineCountsFromReading()
    {
        QFETCH(qint64, held);
        QFETCH(QString, answer);
        QTemporaryDir dir;
        QVERIFY2(makeOtherCa(dir.path(), &m_error) && makeServerCertificate(dir.path(), dir.path(), kEcP256, &m_error),
                 qPrintable(m_error));
        const std::unique_ptr<TlsContext> tls = TlsContext::load(dir.filePath(QStringLiteral("server.pem")),
                                                                 dir.filePath(QStringLiteral("server.key")), &m_error);
        QVERIFY2(tls, qPrintable(m_error));
        constexpr qint64 kEpoch = 1704067200; // a multiple of the interval: betting is open on the next draw
        ServerConfig config;
        config.defaultInterval = 60;
        config.bindToLoginAddress = false;
        config.nowMs = [] { return (kEpoch + 5) * 1000; };
        std::atomic<qint64> steady{1000};
        QSemaphore read; // released as the front reads the steady clock on its own thread
        QThread *const storeThread = QThread::currentThread();
        config.steadyMs = [&steady, &read, storeThread] {
            // Read before the test is told, or the clock may move on between the two.
            const qint64 now = steady.load();
            if (QThread::currentThread() != storeThread)
                read.release();
            return now;
        };
        Store store;
        QVERIFY2(store.open(dir.filePath(QStringLiteral("games.db")), &m_error), qPrintable(m_error));
        Api api(store, config);
        QVERIFY2(api.accounts().add(QStringLiteral("al"), Passwords::make(QStringLiteral("secret1"), 1000), 1000, &m_error),
                 qPrintable(m_error));
        store.setGroupCommit(true);
        HttpFront::Settings settings;
        settings.threads = 1;
        settings.log = false;
        HttpFront front(api, store, *tls, settings);
        const quint16 port = front.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);

        QProcess client;
        client.start(QStringLiteral("openssl"), {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-CAfile"),
                                                  dir.filePath(QStringLiteral("ca.pem")), QStringLiteral("-verify_return_error"),
                                                  QStringLiteral("-quiet")});
        QVERIFY(client.waitForStarted());
        client.write("GET /cp/api/12cardapi.php?method=buyticket&player=al&gameid=" + QByteArray::number(kEpoch + 60)
                     + "&no1=10&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=10"
                       " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
        QVERIFY(client.waitForBytesWritten(15000));
        client.closeWriteChannel();
        QVERIFY2(read.tryAcquire(1, 30000), "the front never read the request");
        steady += held;
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 30000));
        const QByteArray out = client.readAllStandardOutput();
        const qsizetype body = out.indexOf("\r\n\r\n");
        QVERIFY2(out.startsWith("HTTP/1.1 ") && body > 0, out.constData());
        const QString message = QJsonDocument::fromJson(out.mid(body + 4)).object().value(QStringLiteral("message")).toString();
        QCOMPARE(QString::fromLatin1(out.mid(9, 3)) + QLatin1Char(' ') + message, answer);
        QCOMPARE(store.value(QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(), answer.startsWith(QLatin1String("200")) ? 1 : 0);
    }

    void killDuringPurchases()
    {
        GameServerFixture gs;
        // The clock is frozen with betting open: no draw closes it while the burst runs.
        QVERIFY2(gs.start(&m_error), qPrintable(m_error));
        QVERIFY2(gs.placeNextDraw(30), qPrintable(gs.lastError()));
        const int agents = 6;
        for (int i = 0; i < agents; ++i) {
            QVERIFY(gs.addAgent(QStringLiteral("agent%1").arg(i), QStringLiteral("secret1"), 1000000));
            QCOMPARE(login(QStringLiteral("agent%1").arg(i), QStringLiteral("secret1")), QStringLiteral("success"));
        }
        const qint64 gid = ask(Protocol::details("16cardapi.php", QStringLiteral("agent0"))).body.value(QStringLiteral("gameid")).toInteger();

        struct Sold { QString agent; qint64 total; };
        QHash<QString, Sold> sold; // ticket id -> what was answered
        int answered = 0;
        int sent = 0;
        bool killed = false;
        QObject owner;
        // A window of purchases in flight, each answered one making room for the next: when
        // the kill lands, a window's worth are sent and not yet answered (queued, in a
        // transaction or being committed) however fast the server is, and the rest of the
        // burst is never sent.
        const int burst = 360;
        const int window = 24;
        std::function<void()> sendNext = [&] {
            const int n = sent++;
            const QString agent = QStringLiteral("agent%1").arg(n % agents);
            QVector<int> stakes(16, 0);
            stakes[n % 16] = 1 + n % 7;
            const qint64 total = 1 + n % 7;
            PendingRequest *req = HttpTransport::instance()->get(
                QUrl(gs.baseUrl() + Protocol::buyTicket("16cardapi.php", Card16Game::definition().board, agent, QString::number(gid), stakes, total)), &owner);
            connect(req, &PendingRequest::finished, &owner, [&, agent, total](const HttpResult &r) {
                ++answered;
                const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                if (!r.transferFailed && o.value(QStringLiteral("message")).toString() == QLatin1String("success"))
                    sold.insert(o.value(QStringLiteral("ticketid")).toString(), {agent, total});
                if (!killed && sold.size() == 60) {
                    killed = true;
                    gs.kill();
                }
                if (!killed && sent < burst)
                    sendNext();
            });
        };
        for (int n = 0; n < window; ++n)
            sendNext();
        QTRY_VERIFY_WITH_TIMEOUT(killed, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(answered, sent, 15000); // the ones in flight fail in transfer
        QVERIFY2(sent < burst, "the kill came after the burst; nothing was in flight");

        QVERIFY2(gs.restart(&m_error), qPrintable(m_error));
        QString out;
        QVERIFY2(gs.admin({QStringLiteral("check")}, &out), qPrintable(out));
        QSet<QString> stored;
        for (int i = 0; i < agents; ++i) {
            const QString agent = QStringLiteral("agent%1").arg(i);
            const QJsonArray tickets = ask(Protocol::userTickets("16cardapi.php", agent)).body.value(QStringLiteral("tickets")).toArray();
            qint64 spent = 0;
            for (const QJsonValue &t : tickets) {
                stored.insert(t[QStringLiteral("id")].toString());
                spent += t[QStringLiteral("total")].toString().toLongLong();
            }
            QCOMPARE(ask(Protocol::balance("16cardapi.php", agent)).body.value(QStringLiteral("balance")).toInteger(), 1000000 - spent);
        }
        for (auto it = sold.cbegin(); it != sold.cend(); ++it)
            QVERIFY2(stored.contains(it.key()), qPrintable(QStringLiteral("answered ticket %1 lost").arg(it.key())));
        qInfo() << sold.size() << "answered of" << sent << "sent;" << stored.size() << "stored";
    }
};

// No window system is needed, but the application object is: the network requests and timed waits
// run on its event loop.
QTEST_GUILESS_MAIN(TestGameServerHttps)
#include "test_gameserver_https.moc"
