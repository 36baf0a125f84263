#include "core/platform/CredentialStore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType> using JobPtr = std::unique_ptr<JobType, JobDeleter>;

template <typename JobType> JobPtr<JobType> makeJob(const QString& service, const QString& key)
{
    // QtKeychain answers through the event loop of the thread that owns the job.
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job)
{
    // The signal is delivered queued, so connecting after start() cannot miss it.
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

QString unavailableText(const QString& action, const QString& key, const QKeychain::Job& job)
{
    return QStringLiteral("No hay un almacén de credenciales disponible: no se pudo %1 «%2» (%3). "
                          "Abra o desbloquee el llavero del sistema e inténtelo de nuevo.")
        .arg(action, key, job.errorString());
}

} // namespace

const QStringList& CredentialStore::secretKeys()
{
    static const QStringList keys{
        QStringLiteral("smtp_password"),
        QStringLiteral("ftp_password"),
        QStringLiteral("ai_api_key"),
        QStringLiteral("invoice_digital_api_key"),
        QStringLiteral("ai_cloudflare_tunnel_token"),
        QStringLiteral("ai_bot_api_token"),
    };
    return keys;
}

bool CredentialStore::isSecretKey(const QString& key)
{
    return secretKeys().contains(key);
}

CredentialStore& CredentialStore::instance()
{
    static CredentialStore store;
    return store;
}

CredentialStore::CredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> CredentialStore::lookup(QString key) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await runJob(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw CredentialStoreError(unavailableText(QStringLiteral("leer"), key, *job));
    }
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key) const
{
    try {
        co_return co_await lookup(key);
    } catch (const CredentialStoreError& error) {
        qWarning().noquote() << "CredentialStore:" << error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> CredentialStore::readAll(QStringList keys) const
{
    QMap<QString, QString> values;
    try {
        for (const QString& key : keys) {
            const std::optional<QString> value = co_await lookup(key);
            if (value)
                values.insert(key, *value);
        }
    } catch (const CredentialStoreError& error) {
        // One line for the whole group: when the store is gone every key fails the same way.
        qWarning().noquote() << "CredentialStore:" << error.message();
    }
    co_return values;
}

QCoro::Task<void> CredentialStore::write(QString key, QString value) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw CredentialStoreError(unavailableText(QStringLiteral("guardar"), key, *job));
}

QCoro::Task<void> CredentialStore::remove(QString key) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw CredentialStoreError(unavailableText(QStringLiteral("borrar"), key, *job));
}
