#pragma once
// What the screen targets share: an application object, a data folder of their own, the
// fuzz server, no sound and a quiet log (messages are still formatted, redacted and cut,
// as they would be, and then dropped).
#include "FuzzTransport.h"
#include "core/Fields.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

struct FuzzSession
{
    static FuzzSession &get()
    {
        static FuzzSession s;
        return s;
    }

    // Lets deleted objects go and queued calls run, as the event loop would between answers.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int argc = 1;
    char name[8] = "fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    FuzzTransport net;

private:
    FuzzSession()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        Sound::setAudioEnabled(false);
        StoredSettings::setDataDir(dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent 7"));
    }
};
