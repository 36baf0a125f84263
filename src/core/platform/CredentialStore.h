#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// The credential store did not answer or refused. The message is Spanish, names the key at
// most, never the value, and can be shown to the user as it stands.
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
// Every call must come from the UI thread: QtKeychain delivers its answers through that
// thread's event loop.
class CredentialStore {
public:
    // The settings whose values live here and never in the settings table.
    static const QStringList& secretKeys();
    static bool isSecretKey(const QString& key);

    // The store the program uses (service "velmora").
    static CredentialStore& instance();

    explicit CredentialStore(QString service = QStringLiteral("velmora"));

    QString service() const { return m_service; }
    // Lets a test process keep its entries apart from the program's.
    void setService(const QString& service) { m_service = service; }

    // The value, or nothing when the key is absent; throws CredentialStoreError when no store answers.
    QCoro::Task<std::optional<QString>> lookup(QString key) const;
    // The value, or nothing when absent or when no store answers (then logs one line).
    QCoro::Task<std::optional<QString>> read(QString key) const;
    // The keys among `keys` that hold a value. Stops at the first failure and logs one line.
    QCoro::Task<QMap<QString, QString>> readAll(QStringList keys) const;
    // Throws CredentialStoreError when the value could not be stored.
    QCoro::Task<void> write(QString key, QString value) const;
    // Removing an absent key succeeds; throws CredentialStoreError when no store answers.
    QCoro::Task<void> remove(QString key) const;

private:
    QString m_service;
};
