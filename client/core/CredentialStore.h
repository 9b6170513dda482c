#pragma once
// The remembered password, kept in the platform's credential vault through qtkeychain
// (Secret Service on Linux, Credential Manager on Windows, Keystore on Android) under the
// key "password". Without a vault that answers, nothing is remembered and the log says why.
#include <QObject>
#include <QString>
#include <functional>

class CredentialStore
{
public:
    // Service name under which the entry is kept; tests use their own.
    static void setService(const QString &service);
    static QString service();

    // Reads the remembered password; done gets "" when there is none or no vault answers.
    // done runs only while context is alive (always, when context is nullptr).
    static void readPassword(QObject *context, std::function<void(const QString &)> done);
    // Stores the password; done (optional) gets whether the vault took it.
    static void writePassword(const QString &password, QObject *context = nullptr,
                              std::function<void(bool)> done = {});
    static void erasePassword(QObject *context = nullptr, std::function<void(bool)> done = {});
};
