/*
 * Reads, writes and erases one vault entry, named by g_service and kKey, through asynchronous
 * keychain jobs. Each method sets up a job, connects to its finished signal and starts it, so the
 * result reaches done later and not as a return value. The jobs delete themselves after finishing.
 */
#include "core/CredentialStore.h"
#include "core/Log.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
QString g_service = QStringLiteral("RetailTerminal");
const QString kKey = QStringLiteral("password");
}

// Affects only jobs created afterwards, since each job takes the service name when it is
// constructed.
void CredentialStore::setService(const QString &service) { g_service = service; }
QString CredentialStore::service() { return g_service; }

void CredentialStore::readPassword(QObject *context, std::function<void(const QString &)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(g_service);
    job->setAutoDelete(true);
    job->setKey(kKey);
    QPointer<QObject> guard(context);
    // A null QPointer looks the same whether no context was given or the context has died. This
    // flag keeps the two apart: without a context done still runs, with a dead one it is skipped.
    const bool hasContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [job, guard, hasContext, done](QKeychain::Job *) {
        QString value;
        // A missing entry is the normal case of nothing remembered, so it is not logged; done gets
        // an empty string for it as for a real error.
        if (job->error() == QKeychain::NoError)
            value = job->textData();
        else if (job->error() != QKeychain::EntryNotFound)
            qCWarning(lcLogin) << "remembered password not available:" << job->errorString();
        if (done && (!hasContext || guard))
            done(value);
    });
    job->start();
}

void CredentialStore::writePassword(const QString &password, QObject *context, std::function<void(bool)> done)
{
    auto *job = new QKeychain::WritePasswordJob(g_service);
    job->setAutoDelete(true);
    job->setKey(kKey);
    job->setTextData(password);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [job, guard, hasContext, done](QKeychain::Job *) {
        const bool ok = job->error() == QKeychain::NoError;
        if (!ok)
            qCWarning(lcLogin) << "password not remembered: no credential vault answered:" << job->errorString();
        if (done && (!hasContext || guard))
            done(ok);
    });
    job->start();
}

void CredentialStore::erasePassword(QObject *context, std::function<void(bool)> done)
{
    auto *job = new QKeychain::DeletePasswordJob(g_service);
    job->setAutoDelete(true);
    job->setKey(kKey);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [job, guard, hasContext, done](QKeychain::Job *) {
        // A missing entry counts as success, because the password is absent afterwards either way.
        const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        if (done && (!hasContext || guard))
            done(ok);
    });
    job->start();
}
