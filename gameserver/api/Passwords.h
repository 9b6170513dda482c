#pragma once
// Agent passwords are kept only as PBKDF2-HMAC-SHA256 hashes with a random salt per
// agent; a check recomputes the hash and compares in constant time.
#include <QByteArray>
#include <QString>

namespace Passwords {
constexpr int kIterations = 100000;

struct Hash
{
    QByteArray salt;
    QByteArray hash;
    int iterations = kIterations;
};

Hash make(const QString &password, int iterations = kIterations);
bool verify(const QString &password, const Hash &stored);
bool equalConstantTime(const QByteArray &a, const QByteArray &b);
}
