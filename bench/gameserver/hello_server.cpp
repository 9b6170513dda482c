// A hello-world QHttpServer over TLS, the floor the gameserver's figures are read against.
// usage: bench_hello_server CERT KEY; prints "listening on PORT".
#include <QCoreApplication>
#include <QFile>
#include <QHttpServer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <cstdio>

// Loads the certificate chain and key named on the command line, gives them to a Qt HTTP server on
// a loopback port, prints that port and then answers /hello from the event loop until the process
// ends.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: %s CERT KEY\n", argv[0]);
        return 2;
    }
    QFile keyFile(QString::fromLocal8Bit(argv[2]));
    if (!keyFile.open(QIODevice::ReadOnly))
        return 1;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[1])));
    const QByteArray pem = keyFile.readAll();
    // QSslKey must be told the algorithm, so the PEM is tried as EC first and, if that gives a
    // null key, as RSA.
    QSslKey key(pem, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Rsa);
    conf.setPrivateKey(key);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    QHttpServer server;
    server.route(QStringLiteral("/hello"), [] { return QStringLiteral("{\"message\":\"success\"}"); });
    server.sslSetup(conf);
    // Port 0 lets the system choose a free one; a return of 0 means listening failed.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (!port)
        return 1;
    printf("listening on %u\n", unsigned(port));
    fflush(stdout);
    return app.exec();
}
