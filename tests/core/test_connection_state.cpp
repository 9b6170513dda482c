// The connection state over real HTTPS, against a server that misbehaves on purpose: every
// way a call can fail turns it offline with its own cause, and the next answer turns it
// online again. An answer the JSON reader rejects is still an answer.
#include "DropServer.h"
#include "core/ConnectionState.h"
#include "core/Controller.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// Makes the mode usable as the type of a column in the data table of causes().
Q_DECLARE_METATYPE(DropServer::Mode)

namespace {
// The smallest controller that can make a call: it counts the replies and ignores what they say.
class Caller : public Controller
{
public:
    using Controller::Controller;
    // The counter goes up for a failed call as well as for an answered one; callOnce() depends on
    // that, since most rows of causes() end in a failure.
    void ask() { call(Protocol::details("12cardapi.php", QStringLiteral("ann")), [this](const ServerReply &) { ++replies; }); }
    int replies = 0;
};
} // namespace

class TestConnectionState : public QObject
{
    Q_OBJECT

    DropServer m_server;

    // One call through the terminal's own transport, waited for.
    bool callOnce()
    {
        // The scene is local and owns the caller, so each call starts with a fresh counter and
        // nothing of it is left for the next one.
        Scene scene(QStringLiteral("A"));
        auto *caller = new Caller(&scene);
        caller->ask();
        // The wait is longer than the 15 seconds serveNormally() allows a call, so a call that
        // runs into its own time-out can still report within it.
        return QTest::qWaitFor([&] { return caller->replies == 1; }, 20000);
    }

    void serveNormally()
    {
        // Puts back each setting that a row of causes() may change, the address, the CA and the
        // time-out included, so no row depends on the one before.
        m_server.mode = DropServer::Mode::Answer;
        m_server.answerStatus = "200 OK";
        m_server.answerBody = R"({"message":"success"})";
        StaticStrings::baseURL = m_server.baseUrl();
        StaticStrings::caFile = m_server.caFile();
        StaticStrings::timeoutMs = 15000;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void causes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<DropServer::Mode>("mode");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason"); // empty: it stays online
        using M = DropServer::Mode;
        const QByteArray ok = R"({"message":"success"})";
        // The fault column covers what the server's mode cannot express: a port nobody listens on
        // and a CA the client does not know. The server itself would answer normally in both rows.
        QTest::newRow("refused") << "closed port" << M::Answer << QByteArray("200 OK") << ok << "refused";
        QTest::newRow("certificate") << "untrusted" << M::Answer << QByteArray("200 OK") << ok << "certificate";
        QTest::newRow("time-out") << "" << M::Silent << QByteArray("200 OK") << ok << "time-out";
        QTest::newRow("answer too large") << "" << M::HugeBody << QByteArray("200 OK") << ok << "answer too large";
        // The body never ends, yet the expected cause is its size and not the 400 ms time-out.
        QTest::newRow("endless answer") << "" << M::EndlessBody << QByteArray("200 OK") << ok << "answer too large";
        QTest::newRow("dropped after the request") << "" << M::DropAfterRead << QByteArray("200 OK") << ok << "connection dropped";
        QTest::newRow("answer cut off") << "" << M::DropMidAnswer << QByteArray("200 OK") << ok << "connection dropped";
        QTest::newRow("server error") << "" << M::Answer << QByteArray("503 Service Unavailable") << ok << "HTTP status 503";
        QTest::newRow("declined") << "" << M::Answer << QByteArray("404 Not Found") << ok << "HTTP status 404";
        // The last two rows leave the reason empty: a page that is not JSON and a refusal both
        // came from the server, so the state stays online.
        QTest::newRow("unreadable body is an answer") << "" << M::Answer << QByteArray("200 OK") << QByteArray("<html>oops") << "";
        QTest::newRow("refusal is an answer") << "" << M::Answer << QByteArray("200 OK") << QByteArray(R"({"message":"fail"})") << "";
    }
    void causes()
    {
        QFETCH(QString, fault);
        QFETCH(DropServer::Mode, mode);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        ConnectionState *state = ConnectionState::instance();

        // The state is one shared object that outlives a row. A good call first brings it to
        // online, and the spy is made only afterwards, so it counts nothing but the change the
        // fault causes.
        serveNormally();
        QVERIFY(callOnce());
        QVERIFY(state->online());

        QSignalSpy changed(state, &ConnectionState::changed);
        m_server.mode = mode;
        m_server.answerStatus = status;
        m_server.answerBody = body;
        // Short enough that the silent server costs the row under half a second instead of 15.
        StaticStrings::timeoutMs = 400;
        QTcpServer closed;
        if (fault == QLatin1String("closed port")) {
            // Port 0 lets the system choose a free port. Closing the listener again leaves a port
            // number that nobody answers on, so the connection is refused.
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            StaticStrings::baseURL = QStringLiteral("https://127.0.0.1:%1/cp/api/").arg(port);
        } else if (fault == QLatin1String("untrusted")) {
            StaticStrings::caFile.clear(); // the system's CAs do not know the test CA
        }
        QVERIFY(callOnce());
        QCOMPARE(state->online(), reason.isEmpty());
        QCOMPARE(state->reason(), reason);
        QCOMPARE(state->accessibleName(), reason.isEmpty() ? QStringLiteral("Connection: online") : QStringLiteral("Connection: offline"));
        // A failed call reports the change exactly once, and an answer that leaves the state
        // online reports none.
        QCOMPARE(changed.size(), reason.isEmpty() ? 0 : 1);

        // The next answer brings it back.
        serveNormally();
        QVERIFY(callOnce());
        QVERIFY(state->online());
        QCOMPARE(state->reason(), QString());
        QCOMPARE(state->accessibleName(), QStringLiteral("Connection: online"));
    }
};

QTEST_GUILESS_MAIN(TestConnectionState)
#include "test_connection_state.moc"
