/*
 * A local TLS server that plays out one chosen network failure per mode, so that a client can be
 * tested against lost, cut-off, endless or missing answers. After a successful start(), each
 * accepted socket is encrypted, its bytes are gathered until a request head is complete, and
 * onRequest() then acts on the current mode. Large bodies are fed out by pump() as the socket
 * drains. Requests can also go on to a real upstream server through forward(), with its answer
 * passed back or withheld from the client.
 */
#include "DropServer.h"
#include "core/HttpResponseReader.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <utility>

namespace {
constexpr qint64 kHugeBody = 100 * 1024 * 1024;
constexpr qint64 kPumpChunk = 64 * 1024;
constexpr qint64 kPumpQueued = 512 * 1024; // keep at most this much waiting in a socket

// Each entry in fields must bring its own CRLF, because the last one added here is the blank line
// that ends the head.
QByteArray head(const QByteArray &status, const QByteArray &fields)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + fields + "\r\n";
}
} // namespace

DropServer::DropServer(QObject *parent) : QTcpServer(parent) {}

// Needs TERMINAL_SOURCE_DIR for the make-certs script, which fills the temporary folder with the
// certificate and key read below. On failure it returns false with the reason in error, which must
// not be null.
bool DropServer::start(QString *error)
{
    const QString source = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    if (source.isEmpty() || !m_dir.isValid()) {
        *error = QStringLiteral("TERMINAL_SOURCE_DIR is not set or no temporary folder");
        return false;
    }
    QProcess certs;
    certs.start(source + QStringLiteral("/scripts/make-certs"), {m_dir.path()});
    if (!certs.waitForFinished(60000) || certs.exitCode() != 0) {
        *error = QStringLiteral("make-certs failed: ") + QString::fromUtf8(certs.readAllStandardError());
        return false;
    }
    const QList<QSslCertificate> certsRead = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("server.pem")));
    QFile keyFile(m_dir.filePath(QStringLiteral("server.key")));
    if (certsRead.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no server certificate or key");
        return false;
    }
    m_cert = certsRead.first();
    const QByteArray pem = keyFile.readAll();
    // The key's algorithm has to be named to read it, and a mismatch gives a null key, so EC is
    // tried first and RSA next.
    m_key = QSslKey(pem, QSsl::Ec);
    if (m_key.isNull())
        m_key = QSslKey(pem, QSsl::Rsa);
    // Port 0 lets the system pick a free port, which baseUrl() then reports.
    if (!listen(QHostAddress::LocalHost, 0)) {
        *error = errorString();
        return false;
    }
    return true;
}

QString DropServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/cp/api/").arg(serverPort());
}

QString DropServer::caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

int DropServer::openSockets() const
{
    int n = 0;
    // Sockets delete themselves after disconnecting and their entries stay in the list as null
    // pointers, hence the null test.
    for (const QPointer<QSslSocket> &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void DropServer::incomingConnection(qintptr fd)
{
    ++connections;
    auto *s = new QSslSocket(this);
    if (!s->setSocketDescriptor(fd)) {
        delete s;
        return;
    }
    m_sockets.append(s);
    connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    // Dropped before the TLS handshake, yet already counted in connections.
    if (mode == Mode::DropOnConnect) {
        s->abort();
        return;
    }
    s->setLocalCertificate(m_cert);
    s->setPrivateKey(m_key);
    s->setProtocol(QSsl::TlsV1_2OrLater);
    s->setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
    // Here the handshake succeeds and the connection goes before any request is counted.
    connect(s, &QSslSocket::encrypted, this, [this, s] {
        if (mode == Mode::DropBeforeRead)
            s->abort();
    });
    connect(s, &QSslSocket::readyRead, this, [this, s] {
        if (mode == Mode::DropBeforeRead)
            return;
        // A request may arrive in pieces or several at once, so unfinished bytes wait in the
        // socket's "buf" property. Only the blank line ends a request: bodies are not expected.
        QByteArray buf = s->property("buf").toByteArray() + s->readAll();
        int end;
        while ((end = buf.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray request = buf.left(end);
            buf.remove(0, end + 4);
            ++requests;
            requestLines.append(QString::fromLatin1(request.left(request.indexOf("\r\n"))));
            // Saved before onRequest(), which may abort the socket and make the loop return early.
            s->setProperty("buf", buf);
            onRequest(s, request + "\r\n\r\n");
            if (s->state() != QAbstractSocket::ConnectedState)
                return;
        }
        s->setProperty("buf", buf);
    });
    connect(s, &QSslSocket::encryptedBytesWritten, this, [this, s] { pump(s); });
    s->startServerEncryption();
}

void DropServer::setUpstream(const QString &host, quint16 port, const QString &caFile)
{
    m_upHost = host;
    m_upPort = port;
    m_upCa = QSslCertificate::fromPath(caFile);
}

int DropServer::forwardHeld()
{
    // The list is emptied as it is taken, so a second call does not send the same requests again.
    const QList<QByteArray> held = std::exchange(m_held, {});
    for (const QByteArray &request : held)
        forward(nullptr, request, false);
    return int(held.size());
}

// Sends the request upstream over its own TLS connection. With passAnswer the raw answer goes back
// to s, which must then not be null; otherwise the body is only recorded in upstreamAnswers and
// the client is cut off. With a client, the upstream socket is its child and is deleted with it.
void DropServer::forward(QSslSocket *s, const QByteArray &request, bool passAnswer)
{
    // Without a client (a held request) the upstream connection is the proxy's own.
    auto *up = s ? new QSslSocket(s) : new QSslSocket(this);
    auto reader = std::make_shared<HttpResponseReader>(1024 * 1024);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(m_upCa);
    up->setSslConfiguration(conf);
    connect(up, &QSslSocket::encrypted, up, [up, request] { up->write(request); });
    auto raw = std::make_shared<QByteArray>();
    auto done = [this, s, up, reader, raw, passAnswer] {
        // Still reading means that upstream closed first, so the reader is told that no more is
        // coming.
        if (reader->state() == HttpResponseReader::State::Reading)
            reader->finish();
        // Must come before abort(), whose disconnected signal would otherwise run done a second
        // time.
        up->disconnect(this);
        up->abort();
        if (passAnswer) {
            s->write(*raw);
            s->disconnectFromHost(); // after the answer has gone out
            return;
        }
        upstreamAnswers.append(reader->body());
        if (s)
            s->abort(); // the client never hears of it
        else
            up->deleteLater();
    };
    connect(up, &QSslSocket::readyRead, this, [up, reader, raw, done] {
        const QByteArray data = up->readAll();
        raw->append(data);
        if (reader->feed(data) != HttpResponseReader::State::Reading)
            done();
    });
    connect(up, &QSslSocket::disconnected, this, done);
    up->connectToHostEncrypted(m_upHost, m_upPort);
}

void DropServer::onRequest(QSslSocket *s, const QByteArray &request)
{
    // Counts requests per connection, not per server: KeepAliveThenDrop answers the first on a
    // connection and aborts at the second.
    const int served = s->property("served").toInt();
    s->setProperty("served", served + 1);
    if (!faultOn.isEmpty()) {
        // With faultOn set, only requests whose first line contains it meet the mode's fault; the
        // others are passed through to upstream unharmed.
        if (!request.left(request.indexOf("\r\n")).contains(faultOn)) {
            forward(s, request, true);
            return;
        }
        if (goneAfterFault)
            close();
    }
    switch (mode) {
    case Mode::Answer:
    case Mode::KeepAliveThenDrop:
        if (mode == Mode::KeepAliveThenDrop && served > 0) {
            s->abort();
            return;
        }
        s->write(head(answerStatus, "Content-Length: " + QByteArray::number(answerBody.size()) + "\r\n") + answerBody);
        return;
    case Mode::AnswerThenClose:
        s->write(head(answerStatus, "Content-Length: " + QByteArray::number(answerBody.size()) + "\r\n") + answerBody);
        s->disconnectFromHost(); // after what was written has gone out
        return;
    case Mode::DropAfterRead:
        s->abort();
        return;
    case Mode::DropMidAnswer:
        // Promises 1000 bytes but sends half of answerBody, so with a 200-byte body the client
        // gets 100 and then the close.
        s->write(head("200 OK", "Content-Length: 1000\r\n") + answerBody.left(answerBody.size() / 2));
        s->disconnectFromHost(); // after what was written has gone out
        return;
    case Mode::HugeBody:
        s->write(head("200 OK", "Content-Length: " + QByteArray::number(kHugeBody) + "\r\n"));
        s->setProperty("left", kHugeBody);
        pump(s);
        return;
    case Mode::EndlessBody:
        // Without a length or chunking, only the close of the connection would end this body.
        s->write(head("200 OK", "Connection: close\r\n"));
        s->setProperty("left", std::numeric_limits<qint64>::max());
        pump(s);
        return;
    case Mode::EndlessChunked:
        s->write(head("200 OK", "Transfer-Encoding: chunked\r\n"));
        s->setProperty("left", std::numeric_limits<qint64>::max());
        s->setProperty("chunked", true);
        pump(s);
        return;
    case Mode::Drip: {
        s->write(head("200 OK", "Content-Length: 100000\r\n"));
        // One KiB every half second: the promised 100000 bytes take 98 ticks, about 49 seconds.
        // The timer is the socket's child and stops with it.
        auto *drip = new QTimer(s);
        connect(drip, &QTimer::timeout, s, [this, s] {
            s->write(QByteArray(1024, ' '));
            bodyBytesSent += 1024;
        });
        drip->start(500);
        return;
    }
    case Mode::ForwardThenDrop:
        forward(s, request, false);
        return;
    case Mode::DropThenForwardLater:
        // Kept for forwardHeld(), so upstream can act on the request long after the client saw its
        // connection fail.
        m_held.append(request);
        s->abort();
        return;
    case Mode::DropOnConnect:
    case Mode::DropBeforeRead:
    case Mode::Silent:
        return;
    }
}

// Tops up the socket until 512 KiB are waiting, then returns; encryptedBytesWritten calls it again
// as data leaves. In modes that set no "left" property it reads as 0 and nothing is sent.
void DropServer::pump(QSslSocket *s)
{
    qint64 left = s->property("left").toLongLong();
    const bool chunked = s->property("chunked").toBool();
    while (left > 0 && s->state() == QAbstractSocket::ConnectedState
           && s->bytesToWrite() + s->encryptedBytesToWrite() < kPumpQueued) {
        const qint64 n = std::min(left, kPumpChunk);
        QByteArray data(n, 'x');
        if (chunked)
            data = QByteArray::number(n, 16) + "\r\n" + data + "\r\n";
        s->write(data);
        bodyBytesSent += n;
        left -= n;
    }
    s->setProperty("left", left);
}
