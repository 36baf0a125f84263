#pragma once

#include "clients/AiExitCondition.h"
#include "models/Property.h"
#include "providers/DatabaseUser.h"
#include "providers/SettingsForms.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class AppDatabase;
class CredentialStore;
class EvolutionService;

enum class ThemeMode { Dark, Light, System };

// The store's settings: a copy of every stored setting, read through typed getters that never
// touch the database and never fail, and the savers of the settings screens. A getter applies
// the key's built-in default only when the key is absent: a stored empty text stays empty.
// Lives on the UI thread, as a part of the store (TaveloProvider::settings()).
class StoreSettings : public QObject {
    Q_OBJECT
public:
    // `property` is the store's property row, which some getters fall back on; it outlives this.
    // `gateway` is the gateway client the store was built with, or null for a store without one.
    // The savers are the desk's: they are refused while `desk` is closed.
    StoreSettings(AppDatabase& db, CredentialStore& credentials, EvolutionService* gateway,
                  const std::optional<Property>& property, const DeskWrites& desk, QObject* parent = nullptr);

    // Every stored setting by key, as read by the last full load and changed since.
    const QMap<QString, QString>& values() const { return m_values; }

    // ---- Getters, one per line of SettingsCatalog.inc that names one -------------------------
#define TAVELO_SETTING_TEXT(getter, key, fallback)                                                                     \
    QString getter() const                                                                                             \
    {                                                                                                                  \
        return text(key);                                                                                              \
    }
#define TAVELO_SETTING_FLAG(getter, key, fallback)                                                                     \
    bool getter() const                                                                                                \
    {                                                                                                                  \
        return flag(key);                                                                                              \
    }
#define TAVELO_SETTING_INTEGER(getter, key, fallback)                                                                  \
    int getter() const                                                                                                 \
    {                                                                                                                  \
        return integer(key);                                                                                           \
    }
#define TAVELO_SETTING_DECIMAL(getter, key, fallback)                                                                  \
    double getter() const                                                                                              \
    {                                                                                                                  \
        return decimal(key);                                                                                           \
    }
#define TAVELO_SETTING_TEXT_KEY(key, fallback)
#define TAVELO_SETTING_FLAG_KEY(key, fallback)
#define TAVELO_SETTING_INTEGER_KEY(key, fallback)
#define TAVELO_SETTING_DECIMAL_KEY(key, fallback)
#include "providers/SettingsCatalog.inc"
#undef TAVELO_SETTING_TEXT
#undef TAVELO_SETTING_FLAG
#undef TAVELO_SETTING_INTEGER
#undef TAVELO_SETTING_DECIMAL
#undef TAVELO_SETTING_TEXT_KEY
#undef TAVELO_SETTING_FLAG_KEY
#undef TAVELO_SETTING_INTEGER_KEY
#undef TAVELO_SETTING_DECIMAL_KEY

    // ---- Getters that read more than their key -----------------------------------------------
    // The property row's times when it has them, else the stored settings.
    QString propertyCheckInTime() const;
    QString propertyCheckOutTime() const;
    ThemeMode themeMode() const;
    // The stored name, else "Conserje IA " and the property's name.
    QString aiAgentName() const;
    // The stored name, else the property's name, else the built-in default.
    QString smtpFromName() const;
    // The gateway's address and key as the gateway client holds them (empty without a client).
    QString whatsappApiUrl() const;
    QString whatsappApiKey() const;
    // The stored goals, or the two built-in ones when none are stored or they cannot be read.
    QList<AiExitCondition> aiExitConditions() const;
    // The local bot API's access token; empty until ensureAiBotApiToken() has stored one
    // (every full load does).
    QString aiBotApiToken() const;
    // Answers the stored token, or generates one, awaits its save and answers it. Only one
    // token is ever generated while a stored one is missing.
    QCoro::Task<QString> ensureAiBotApiToken();
    // The tunnel's live public address while it runs (setLiveTunnelUrl), else the stored one.
    QString aiDetectedTunnelUrl() const;
    // Set by whoever runs the tunnel; an empty text when it stops. Announces nothing.
    void setLiveTunnelUrl(const QString& url)
    {
        m_liveTunnelUrl = url;
    }

    // ---- Savers (complete after the write; a failed write throws and announces nothing) ------
    QCoro::Task<void> saveSetting(QString key, QString value);
    QCoro::Task<void> setThemeMode(QString mode);
    QCoro::Task<void> setLanguage(QString language);
    QCoro::Task<void> saveBillingSettings(BillingSettings values);
    QCoro::Task<void> saveBankingSettings(BankingSettings values);
    QCoro::Task<void> saveSmtpSettings(SmtpSettings values);
    QCoro::Task<void> saveWhatsAppSettings(WhatsAppSettings values);
    QCoro::Task<void> saveAiAgentSettings(AiAgentSettings values);
    QCoro::Task<void> saveBackupAdvancedSettings(BackupAdvancedSettings values);

    // ---- For the store, whose writes span parts ----------------------------------------------
    // The map a full load read.
    void replaceAll(QMap<QString, QString> values);
    // Keeps a value that another write already stored; announces nothing.
    void keep(const QString& key, const QString& value)
    {
        m_values.insert(key, value);
    }
    // Writes `values` as one batch, then copies them into the map. Answers whether this part
    // still exists afterwards (the caller announces only then); a failed write throws and leaves
    // the map as it was.
    QCoro::Task<bool> saveBatch(QList<QPair<QString, QString>> values);
    // Emits settingChanged() for each key, in order; changed() is the caller's.
    void announceKeys(const QStringList& keys);
    // Reads the secret-bearing settings again (the credential store answered after a refusal)
    // and announces them.
    QCoro::Task<void> rereadSecrets();

Q_SIGNALS:
    // Once for each key a saver wrote, before that saver's changed().
    void settingChanged(const QString& key);
    // After each saver of this part, once.
    void changed();

private:
    QString text(const char* key) const;
    bool flag(const char* key) const;
    int integer(const char* key) const;
    double decimal(const char* key) const;

    AppDatabase& m_db;
    CredentialStore& m_credentials;
    EvolutionService* m_gateway;
    const std::optional<Property>& m_property;
    const DeskWrites& m_desk;
    QMap<QString, QString> m_values;
    // A token generated and stored this session, kept in case a reload read the settings
    // before its save landed; and the save in flight, which a second caller awaits.
    QString m_generatedBotToken;
    QString m_liveTunnelUrl;
    QFuture<QString> m_botTokenSave;
};
