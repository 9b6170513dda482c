// The remembered password goes to the Secret Service and comes back unchanged; it is never
// written to the stored settings file. Needs a D-Bus session with a keyring (./test starts one).
#include "core/CredentialStore.h"
#include "core/StoredSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCredentials : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session: run through scripts/with-test-session (./test does)");
        CredentialStore::setService(QStringLiteral("RetailTerminalTest-%1").arg(QCoreApplication::applicationPid()));
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        StoredSettings::setDataDir(dir.path());
        StoredSettings::setString("uname", "ann");
        const QString secret = QStringLiteral("pä ss&=word");
        bool written = false, done = false;
        CredentialStore::writePassword(secret, this, [&](bool ok) { written = ok; done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(written);
        QString back;
        done = false;
        CredentialStore::readPassword(this, [&](const QString &p) { back = p; done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(back, secret);
        StoredSettings::sync();
        QFile f(StoredSettings::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("ss&=word"));

        done = false;
        CredentialStore::erasePassword(this, [&](bool) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        done = false;
        CredentialStore::readPassword(this, [&](const QString &p) { back = p; done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(back, QString()); // a missing entry reads as empty
    }
};

QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
