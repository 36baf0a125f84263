/*
 * Reads, writes and deletes secrets in the system keyring through coroutines that suspend instead
 * of blocking the event loop. Lookups, writes and removals follow one path: makeJob builds the
 * job, runJob races its answer against a timer, and throwUnlessAnswered turns a bad outcome into
 * an exception; read and readAll build on lookup and log that exception instead. The calls share
 * m_unanswered: a request that overruns its limit raises it, and later calls end as Busy,
 * unstarted, until the late answer lowers it again.
 */
#include "core/platform/CredentialStore.h"

#include "core/platform/LogCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <memory>

namespace {

template <typename JobType> std::unique_ptr<JobType, CredentialStoreJobDeleter> makeJob(const QString& service, const QString& key)
{
    // QtKeychain answers through the event loop of the thread that owns the job.
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    std::unique_ptr<JobType, CredentialStoreJobDeleter> job(new JobType(service));
    // QtKeychain jobs delete themselves after finishing by default; here the caller still reads
    // the error and the text after runJob returns, so the pointer must stay the owner.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// `action` is a Spanish infinitive that completes "no se pudo". The three-argument arg() fills all
// places in one pass, so a "%1" inside the key or the reason stays as text.
QString unavailableText(const QString& action, const QString& key, const QString& reason)
{
    return QStringLiteral("No hay un almacén de credenciales disponible: no se pudo %1 «%2» (%3). "
                          "Abra o desbloquee el llavero del sistema e inténtelo de nuevo.")
        .arg(action, key, reason);
}

QString noAnswerReason()
{
    return QStringLiteral("el llavero del sistema no responde; puede estar esperando que se desbloquee");
}

// A missing entry counts as an answer, since it shows that the keyring is reachable and unlocked;
// any other error marks the store unavailable.
bool isAnswer(QKeychain::Error error)
{
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

void CredentialStoreJobDeleter::operator()(QKeychain::Job* job) const
{
    if (job)
        job->deleteLater();
}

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

CredentialStore::Request::Request(QKeychain::Job* job) : m_job(job) {}

void CredentialStore::Request::start() const
{
    // The header only forward-declares the job class, so the pointer is kept as a QObject and cast
    // back here; it is null once the job has been deleted.
    if (auto* job = qobject_cast<QKeychain::Job*>(m_job.data()))
        job->start();
}

void CredentialStore::Request::refuse(const QString& reason) const
{
    // AccessDenied is not among the errors isAnswer accepts, so a refusal within the limit comes
    // out of runJob as Refused, with `reason` as the job's error text.
    if (auto* job = qobject_cast<QKeychain::Job*>(m_job.data()))
        job->emitFinishedWithError(QKeychain::AccessDenied, reason);
}

CredentialStore::CredentialStore() : CredentialStore(Options()) {}

CredentialStore::CredentialStore(Options options) : m_options(std::move(options)) {}

CredentialStore::~CredentialStore() = default;

void CredentialStore::noteAnswer(bool answered) const
{
    if (m_available == answered)
        return;
    // Set before the signal goes out, so that a slot calling available() sees the new value.
    m_available = answered;
    Q_EMIT const_cast<CredentialStore*>(this)->availabilityChanged(answered);
}

QCoro::Task<CredentialStore::Outcome> CredentialStore::runJob(QKeychain::Job* job) const
{
    // While an earlier request is still unanswered, this one would wait just as long.
    if (m_unanswered > 0)
        co_return Outcome::Busy;

    // Settled once, by whichever comes first: the answer or the limit. A request past its limit is
    // counted as unanswered there and then, so that its answer, however soon it follows (even
    // before this coroutine resumes), is the one that takes it off the count again.
    struct State {
        QPromise<void> promise;
        bool settled = false;
        bool answered = false;
    };
    // Shared with both callbacks, because a late answer can arrive after this coroutine has ended
    // and its frame is gone.
    auto state = std::make_shared<State>();
    QFuture<void> settled = state->promise.future();
    state->promise.start();

    QPointer<const CredentialStore> self(this);
    QObject::connect(job, &QKeychain::Job::finished, job, [self, state, job] {
        if (!state->settled) {
            state->settled = true;
            state->answered = true;
            state->promise.finish();
            return;
        }
        // The job finished once within its limit and its owner deletes it; a second finish must
        // change nothing.
        if (state->answered)
            return;
        // A request that went past its time limit: the store has answered after all.
        job->deleteLater();
        if (!self)
            return;
        // Requests started before the first one overran can overrun too: two begun at 0 s and 1 s
        // with a 4 s limit bring the count to 2 at 5 s, and both must answer before new requests
        // start.
        self->m_unanswered = std::max(0, self->m_unanswered - 1);
        self->noteAnswer(isAnswer(job->error()));
    });
    // With the job as context, the timer's call is dropped if the job is deleted first.
    QTimer::singleShot(m_options.answerTimeoutMs, job, [self, state] {
        if (state->settled)
            return;
        state->settled = true;
        if (self) {
            ++self->m_unanswered;
            self->noteAnswer(false);
        }
        state->promise.finish();
    });

    // Connected before the start, so an answer given at once is not missed either.
    if (m_options.keyring)
        m_options.keyring->start(Request(job));
    else
        job->start();
    co_await settled;
    // Checked before the job is touched: after an overrun, a late answer may already have deleted
    // it.
    if (!state->answered)
        co_return Outcome::NoAnswer;
    const bool answered = isAnswer(job->error());
    noteAnswer(answered);
    co_return answered ? Outcome::Answered : Outcome::Refused;
}

template <typename JobType>
void CredentialStore::throwUnlessAnswered(Outcome outcome, JobPtr<JobType>& job, const QString& action,
                                          const QString& key) const
{
    // `job` is the caller's own pointer, so releasing it here keeps the caller from deleting a
    // running job as the exception unwinds. For Busy and Refused the caller keeps it and deletes
    // it.
    switch (outcome) {
    case Outcome::Answered:
        return;
    case Outcome::NoAnswer:
        static_cast<void>(job.release()); // still running; it deletes itself when it answers
        [[fallthrough]];
    case Outcome::Busy:
        throw CredentialStoreError(unavailableText(action, key, noAnswerReason()));
    case Outcome::Refused:
        break;
    }
    throw CredentialStoreError(unavailableText(action, key, job->errorString()));
}

QCoro::Task<std::optional<QString>> CredentialStore::lookup(QString key) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_options.service, key);
    const Outcome outcome = co_await runJob(job.get());
    throwUnlessAnswered(outcome, job, QStringLiteral("leer"), key);
    // Absence passed as Answered, so it is told apart here: nothing for a missing key, but an
    // empty string for an entry stored empty.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key) const
{
    try {
        co_return co_await lookup(key);
    } catch (const CredentialStoreError& error) {
        qCWarning(lcStore()).noquote() << "CredentialStore:" << error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> CredentialStore::readAll(QStringList keys) const
{
    QMap<QString, QString> values;
    try {
        // One key at a time. If the second of three fails, the map holds at most the first, and
        // the caller cannot tell the unread keys from absent ones.
        for (const QString& key : keys) {
            const std::optional<QString> value = co_await lookup(key);
            if (value)
                values.insert(key, *value);
        }
    } catch (const CredentialStoreError& error) {
        // One line for the whole group: when the store is gone every key fails the same way.
        qCWarning(lcStore()).noquote() << "CredentialStore:" << error.message();
    }
    co_return values;
}

QCoro::Task<void> CredentialStore::write(QString key, QString value) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_options.service, key);
    job->setTextData(value);
    const Outcome outcome = co_await runJob(job.get());
    throwUnlessAnswered(outcome, job, QStringLiteral("guardar"), key);
    // Answered also covers EntryNotFound, which does not mean the value was stored, so a write
    // accepts NoError alone.
    if (job->error() != QKeychain::NoError)
        throw CredentialStoreError(unavailableText(QStringLiteral("guardar"), key, job->errorString()));
}

QCoro::Task<void> CredentialStore::remove(QString key) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_options.service, key);
    const Outcome outcome = co_await runJob(job.get());
    // EntryNotFound passes here as Answered and is not looked at again, which is how removing an
    // absent key succeeds.
    throwUnlessAnswered(outcome, job, QStringLiteral("borrar"), key);
}
