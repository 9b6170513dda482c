/*
 * Derives a 32-byte key from a password's UTF-8 bytes; make() keeps it with its salt and iteration
 * count, and verify() repeats the derivation with those stored values.
 */
#include "Passwords.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace Passwords {
namespace {
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}
} // namespace

Hash make(const QString &password, int iterations)
{
    Hash h;
    h.salt.resize(16);
    // Four 32-bit words fill exactly the 16 bytes sized above.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.salt.data()), 4);
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool verify(const QString &password, const Hash &stored)
{
    if (stored.salt.isEmpty() || stored.hash.isEmpty() || stored.iterations <= 0)
        return false;
    return equalConstantTime(derive(password, stored.salt, stored.iterations), stored.hash);
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences gather over the whole length, so the time taken does not show where the first
    // one lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}
} // namespace Passwords
