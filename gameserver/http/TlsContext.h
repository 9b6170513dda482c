#pragma once
// The server's TLS set-up: one OpenSSL context that every connection of the process shares,
// made once from the certificate chain and key files. TLS 1.2 or later; TLS 1.2 with ECDHE
// and authenticated encryption only; key exchange on X25519, then P-256 (the cheap groups:
// a client that offers another one first is asked for one of these); an RSA or EC key.
//
// Resumed sessions: clients get a session ticket sealed with a key of this process. The key
// is random, never written anywhere, and replaced every ticketKeyLifetimeMs; the one before
// still opens the tickets it sealed (and the client gets a fresh one) until they expire, one
// lifetime after they were issued. A resumed connection skips the certificate and its
// signature; it is bound to what the first one was, so a server restarted with another
// certificate resumes nothing it sealed before.
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class TlsContext
{
public:
    struct Options
    {
        qint64 ticketKeyLifetimeMs = 60 * 60 * 1000;
        std::function<qint64()> clockMs; // a steady clock; empty: the system's
    };

    // The keys session tickets are sealed with, replaced as they age.
    class TicketKeys
    {
    public:
        struct Key
        {
            std::array<unsigned char, 16> name;
            std::array<unsigned char, 32> cipherKey;
            std::array<unsigned char, 32> macKey;
            qint64 sinceMs = 0;
        };
        enum class Found { No, Current, Previous };

        TicketKeys(qint64 lifetimeMs, std::function<qint64()> clockMs);
        // The key a new ticket is sealed with.
        Key sealing();
        // The key a ticket names: the current one, the one before (the ticket is then replaced
        // by a fresh one), or none (a full handshake follows).
        Found opening(const unsigned char *name, Key *key);

    private:
        void rotate(qint64 now);

        std::mutex m_mutex;
        qint64 m_lifetimeMs;
        std::function<qint64()> m_clockMs;
        std::optional<Key> m_current;
        std::optional<Key> m_previous;
    };

    // Null, with the reason in *error, when the files do not hold a certificate and its key.
    static std::unique_ptr<TlsContext> load(const QString &certFile, const QString &keyFile, QString *error,
                                            const Options &options);
    static std::unique_ptr<TlsContext> load(const QString &certFile, const QString &keyFile, QString *error)
    {
        return load(certFile, keyFile, error, Options{});
    }
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    // A server side TLS session for one connection; the caller frees it with SSL_free.
    SSL *newSession() const;
    TicketKeys &ticketKeys() { return m_keys; }

    static constexpr const char *kGroups = "X25519:P-256";
    static constexpr const char *kTls12Ciphers =
        "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
        "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";

private:
    explicit TlsContext(const Options &options);

    SSL_CTX *m_ctx = nullptr;
    TicketKeys m_keys;
};
