#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace QKeychain {
class Job;
}

// Deletes a credential-store job through the event loop (it may still be delivering).
struct CredentialStoreJobDeleter {
    void operator()(QKeychain::Job* job) const;
};

// The credential store did not answer, is locked, or refused. The message is Spanish, names
// the key at most, never the value, and can be shown to the user as it stands. "Not found" is
// never this error: lookups answer nothing for an absent key.
class CredentialStoreError : public std::runtime_error {
public:
    explicit CredentialStoreError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The platform's secret store (the Secret Service through QtKeychain), holding the
// secret-bearing settings under their key names. There is no clear-text fallback: when no
// secret service answers, writes fail and reads answer nothing.
//
// A store that does not answer within its answer limit (a keyring waiting on an unlock prompt)
// counts as unavailable: the call fails at once and later calls fail fast until the pending
// request answers; then available() turns true again and availabilityChanged(true) is sent.
//
// Whoever composes the program makes one and hands it to the database, which the store and the
// screens reach it through. Every call must come from the UI thread: QtKeychain delivers its
// answers through that thread's event loop.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    // The settings whose values live here and never in the settings table.
    static const QStringList& secretKeys();
    static bool isSecretKey(const QString& key);

    // One request on its way to the keyring; copies stand for the same request. Both calls do
    // nothing once the request has ended.
    class Request {
    public:
        // Hands it to the keyring, which answers it.
        void start() const;
        // Answers it at once, as a keyring that refuses it (a locked one) does.
        void refuse(const QString& reason) const;

    private:
        friend class CredentialStore;
        explicit Request(QKeychain::Job* job);
        QPointer<QObject> m_job;
    };

    // Stands before the keyring: each request reaches it here and may start at once, later or
    // never, or be refused. Without one (the program) every request starts at once.
    class Keyring {
    public:
        virtual ~Keyring() = default;
        virtual void start(Request request) = 0;
    };

    // Left as they are, the program's: service "velmora", a 4 s answer limit, the keyring itself.
    struct Options {
        QString service = QStringLiteral("velmora");
        int answerTimeoutMs = 4000;
        std::shared_ptr<Keyring> keyring;
    };

    CredentialStore();
    explicit CredentialStore(Options options);
    ~CredentialStore() override;
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    const QString& service() const { return m_options.service; }

    // False once a request was refused (locked, no secret service) or went unanswered, until a
    // request is answered again.
    bool available() const { return m_available; }

    // The value, or nothing when the key is absent; throws CredentialStoreError when the store
    // is unavailable, locked or does not answer in time.
    QCoro::Task<std::optional<QString>> lookup(QString key) const;
    // The value, or nothing when absent or when no store answers (then logs one line).
    QCoro::Task<std::optional<QString>> read(QString key) const;
    // The keys among `keys` that hold a value. Stops at the first failure and logs one line.
    QCoro::Task<QMap<QString, QString>> readAll(QStringList keys) const;
    // Throws CredentialStoreError when the value could not be stored.
    QCoro::Task<void> write(QString key, QString value) const;
    // Removing an absent key succeeds; throws CredentialStoreError when no store answers.
    QCoro::Task<void> remove(QString key) const;

Q_SIGNALS:
    void availabilityChanged(bool available);

private:
    // Answered: found or not found. Refused: the store answered with an error. Busy: not
    // started, an earlier request is still unanswered. NoAnswer: started, past its time limit,
    // still running; it deletes itself when it answers.
    enum class Outcome { Answered, Refused, Busy, NoAnswer };
    // Starts the job and waits for it at most the answer limit.
    QCoro::Task<Outcome> runJob(QKeychain::Job* job) const;
    template <typename JobType> using JobPtr = std::unique_ptr<JobType, CredentialStoreJobDeleter>;
    template <typename JobType>
    void throwUnlessAnswered(Outcome outcome, JobPtr<JobType>& job, const QString& action, const QString& key) const;
    void noteAnswer(bool answered) const;

    const Options m_options;
    mutable bool m_available = true;
    // Requests that went past their time limit and have not answered yet.
    mutable int m_unanswered = 0;
};
