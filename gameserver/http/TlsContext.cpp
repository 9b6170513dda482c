#include "TlsContext.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace {
QString sslErrors()
{
    QStringList parts;
    char text[256];
    while (const unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, text, sizeof(text));
        parts.append(QString::fromLatin1(text));
    }
    return parts.join(QLatin1String("; "));
}

qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

// Seals and opens session tickets with the context's key ring (OpenSSL's ticket key
// callback): AES-256-CBC with HMAC-SHA256 over it, as OpenSSL's own tickets are.
int ticketKeyCallback(SSL *ssl, unsigned char *name, unsigned char *iv, EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac, int seal)
{
    auto *self = static_cast<TlsContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    TlsContext::TicketKeys::Key key;
    if (seal) {
        key = self->ticketKeys().sealing();
        memcpy(name, key.name.data(), key.name.size());
        if (RAND_bytes(iv, EVP_CIPHER_get_iv_length(EVP_aes_256_cbc())) != 1)
            return -1;
    } else if (self->ticketKeys().opening(name, &key) == TlsContext::TicketKeys::Found::No) {
        return 0;
    }
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY, key.macKey.data(), key.macKey.size()),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_CTX_set_params(mac, params) != 1
        || EVP_CipherInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key.cipherKey.data(), iv, seal) != 1)
        return -1;
    // A ticket that opens is always replaced by a fresh one: a client then never needs to
    // offer one ticket twice (TLS 1.3 would have it used once), and one sealed under the
    // previous key moves to the current one.
    return seal ? 1 : 2;
}
} // namespace

TlsContext::TicketKeys::TicketKeys(qint64 lifetimeMs, std::function<qint64()> clockMs)
    : m_lifetimeMs(std::max<qint64>(1, lifetimeMs)), m_clockMs(clockMs ? std::move(clockMs) : steadyMs)
{
}

void TlsContext::TicketKeys::rotate(qint64 now)
{
    if (m_current && now - m_current->sinceMs < m_lifetimeMs)
        return;
    // A ticket lives one lifetime after it was sealed, and a key seals for one lifetime:
    // a key opens tickets until two lifetimes after it began.
    m_previous = m_current;
    if (m_previous && now - m_previous->sinceMs >= 2 * m_lifetimeMs)
        m_previous.reset();
    Key k;
    if (RAND_bytes(k.name.data(), int(k.name.size())) != 1 || RAND_bytes(k.cipherKey.data(), int(k.cipherKey.size())) != 1
        || RAND_bytes(k.macKey.data(), int(k.macKey.size())) != 1)
        qFatal("gameserver: no random bytes for a session ticket key");
    k.sinceMs = now;
    m_current = k;
}

TlsContext::TicketKeys::Key TlsContext::TicketKeys::sealing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rotate(m_clockMs());
    return *m_current;
}

TlsContext::TicketKeys::Found TlsContext::TicketKeys::opening(const unsigned char *name, Key *key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rotate(m_clockMs());
    if (memcmp(name, m_current->name.data(), m_current->name.size()) == 0) {
        *key = *m_current;
        return Found::Current;
    }
    if (m_previous && memcmp(name, m_previous->name.data(), m_previous->name.size()) == 0) {
        *key = *m_previous;
        return Found::Previous;
    }
    return Found::No;
}

TlsContext::TlsContext(const Options &options) : m_keys(options.ticketKeyLifetimeMs, options.clockMs) {}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

std::unique_ptr<TlsContext> TlsContext::load(const QString &certFile, const QString &keyFile, QString *error, const Options &options)
{
    std::unique_ptr<TlsContext> self(new TlsContext(options));
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        *error = QStringLiteral("cannot set up TLS: ") + sslErrors();
        return nullptr;
    }
    self->m_ctx = ctx;
    SSL_CTX_set_app_data(ctx, self.get());

    QFile certs(certFile);
    if (!certs.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no certificate in %1").arg(certFile);
        return nullptr;
    }
    const QByteArray certPem = certs.readAll();
    {
        BIO *in = BIO_new_mem_buf(certPem.constData(), int(certPem.size()));
        X509 *leaf = PEM_read_bio_X509_AUX(in, nullptr, nullptr, nullptr);
        bool ok = leaf && SSL_CTX_use_certificate(ctx, leaf) == 1;
        X509_free(leaf);
        // The rest of the file is the chain, sent after the server's own certificate.
        while (ok) {
            X509 *more = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
            if (!more)
                break;
            if (SSL_CTX_add0_chain_cert(ctx, more) != 1) {
                X509_free(more);
                ok = false;
            }
        }
        BIO_free(in);
        ERR_clear_error(); // the end of the file reads as an error
        if (!ok) {
            *error = QStringLiteral("no certificate in %1").arg(certFile);
            return nullptr;
        }
    }

    QFile keys(keyFile);
    if (!keys.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read key %1: %2").arg(keyFile, keys.errorString());
        return nullptr;
    }
    const QByteArray keyPem = keys.readAll();
    BIO *in = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    const int type = key ? EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
        EVP_PKEY_free(key);
        ERR_clear_error();
        *error = QStringLiteral("no RSA or EC private key in %1").arg(keyFile);
        return nullptr;
    }
    const bool matches = SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    EVP_PKEY_free(key);
    if (!matches) {
        ERR_clear_error();
        *error = QStringLiteral("the key in %1 is not the key of the certificate in %2").arg(keyFile, certFile);
        return nullptr;
    }

    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Renegotiation would let one client make the server do handshake after handshake on one
    // connection; nothing needs it.
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1 || SSL_CTX_set1_groups_list(ctx, kGroups) != 1) {
        *error = QStringLiteral("cannot set up TLS: ") + sslErrors();
        return nullptr;
    }
    // Agents sign in with a password; no client certificate is asked for.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // Buffers are given back while a connection is quiet; writes may end within a record and
    // go on from a buffer that has moved.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Tickets only: nothing of a session is kept in the server, and one ticket is enough for a
    // terminal, which uses each connection once.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx, 1);
    SSL_CTX_set_timeout(ctx, long(std::max<qint64>(1, options.ticketKeyLifetimeMs / 1000)));
    static const unsigned char sessionContext[] = "gameserver";
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof(sessionContext) - 1);
    SSL_CTX_set_tlsext_ticket_key_evp_cb(ctx, ticketKeyCallback);
    return self;
}

SSL *TlsContext::newSession() const
{
    return SSL_new(m_ctx);
}
