#include "core/HttpTransport.h"
#include "core/Log.h"
#include "core/StaticStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {
HttpTransport *g_override = nullptr;
HttpTransport *g_network = nullptr;

QSslConfiguration tlsConfiguration()
{
    // Built once per CA file setting, not per request.
    static QString builtFor;
    static bool built = false;
    static QSslConfiguration cached;
    if (built && builtFor == StaticStrings::caFile)
        return cached;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!StaticStrings::caFile.isEmpty()) {
        // An extra CA replaces the lazily loaded system store, so the system CAs are
        // listed too (parsing them costs about a tenth of a second, once).
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(StaticStrings::caFile, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcNet) << "no certificate could be read from the CA file" << StaticStrings::caFile;
        conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    cached = conf;
    builtFor = StaticStrings::caFile;
    built = true;
    return conf;
}

class NetworkPending : public PendingRequest
{
public:
    NetworkPending(QNetworkReply *reply, QObject *owner) : PendingRequest(owner), m_reply(reply)
    {
        connect(reply, &QNetworkReply::finished, this, [this] {
            HttpResult r;
            r.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r.body = m_reply->readAll();
            if (m_reply->error() != QNetworkReply::NoError) {
                r.transferFailed = true;
                r.errorText = m_reply->errorString();
            } else if (r.status >= 400) {
                r.transferFailed = true;
                r.errorText = QStringLiteral("HTTP status %1").arg(r.status);
            }
            QNetworkReply *reply = m_reply;
            m_reply = nullptr;
            reply->deleteLater();
            emit finished(r);
        });
    }
    ~NetworkPending() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
    }
private:
    QNetworkReply *m_reply;
};
} // namespace

HttpTransport *HttpTransport::instance()
{
    if (g_override)
        return g_override;
    // Made on first use and gone before the application object, so that no network
    // object outlives the event loop it belongs to.
    if (!g_network) {
        g_network = new NetworkTransport;
        // Post routines run first thing in the application's destructor, while the TLS
        // backend is still loaded for the sockets that close.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { delete g_network; g_network = nullptr; });
    }
    return g_network;
}

void HttpTransport::setInstance(HttpTransport *t) { g_override = t; }

NetworkTransport::NetworkTransport() : m_nam(new QNetworkAccessManager) {}
NetworkTransport::~NetworkTransport() { delete m_nam; }

void NetworkTransport::reloadCertificates() {}

PendingRequest *NetworkTransport::get(const QUrl &url, QObject *owner)
{
    QNetworkRequest req(url);
    // The TLS settings are applied to every request: TLS 1.2 or later, verified peer.
    req.setSslConfiguration(tlsConfiguration());
    req.setTransferTimeout(StaticStrings::timeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_nam->get(req);
    return new NetworkPending(reply, owner);
}
