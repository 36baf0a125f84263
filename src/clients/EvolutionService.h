#pragma once

#include "clients/HttpExchange.h"
#include "clients/ServiceTiming.h"
#include "models/JsonText.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <optional>

class AppDatabase;

class QNetworkAccessManager;

// Client of the WhatsApp gateway (Evolution API) at one address with one key. Every operation takes the instance name
// first and trims it. None of them throws on a gateway or network failure (the result says what happened); the one
// error that reaches the caller is a failed write of the dispatch row before a text is sent.
class EvolutionService : public QObject {
    Q_OBJECT
public:
    // The gateway named in the .env file of the program's configuration folder, read once, here
    // (the built-in local address and no key when there is none). The dispatch and chat rows go to
    // `database`, which outlives the client.
    explicit EvolutionService(AppDatabase& database, QObject* parent = nullptr);
    // The gateway at `baseUrl` with `apiKey`.
    EvolutionService(AppDatabase& database, QString baseUrl, QString apiKey, QObject* parent = nullptr);
    // The same, its time-outs scaled by `timing`.
    EvolutionService(AppDatabase& database, QString baseUrl, QString apiKey, ServiceTiming timing,
                     QObject* parent = nullptr);

    QString baseUrl() const { return m_baseUrl; }
    QString apiKey() const { return m_apiKey; }
    // A key shorter than this is refused: nothing is sent with it, and it is never masked.
    static constexpr int kMinKeyLength = 8;
    bool keyRefused() const;
    static QString keyRefusal();
    // The timing of this client, which whoever polls the gateway follows too.
    ServiceTiming timing() const { return m_timing; }

    QCoro::Task<bool> sendTextMessage(QString instanceName, QString phone, QString text, int delayMs = 800);
    QCoro::Task<bool> sendPresence(QString instanceName, QString phone);
    QCoro::Task<void> markMessageAsRead(QString instanceName, QString messageId, QString remoteJid);
    // The media of a guest's message (the gateway's record, as received) as Base64 text.
    QCoro::Task<std::optional<QString>> downloadMediaBase64(QString instanceName, OrderedJson record);
    // open, close (or another gateway word in lower case), not_found or error.
    QCoro::Task<QString> getConnectionState(QString instanceName);
    // {"status": open|qrcode|error, "message"} or {"status": qrcode, "base64", "pairingCode"}
    // (the last two null when the gateway gave none).
    QCoro::Task<QVariantMap> connectOrGetQr(QString instanceName);
    QCoro::Task<bool> disconnectInstance(QString instanceName);
    // Logs one evolution_chat_sync row per chat of today; failures end the run silently.
    QCoro::Task<void> syncTodayChatsFromEvolution(QString instanceName);

    // The four guest notices: the fixed text built from the values as given, then sendTextMessage.
    QCoro::Task<bool> notifyReservation(QString instanceName, QString phone, QString propertyName, QString guestName,
                                        QString roomNumber, QString checkInDate, QString checkOutDate, int nights,
                                        double totalUsd, double paidUsd);
    QCoro::Task<bool> notifyCharge(QString instanceName, QString phone, QString propertyName, QString guestName,
                                   QString roomNumber, QString chargeConcept, QString category, int quantity,
                                   double unitPriceUsd, double amountUsd, double roomTotalUsd, double balanceUsd);
    QCoro::Task<bool> notifyPayment(QString instanceName, QString phone, QString propertyName, QString guestName,
                                    QString roomNumber, QString method, std::optional<QString> reference,
                                    QString currency, double amount, double amountUsd, double balanceUsd);
    QCoro::Task<bool> notifyCheckIn(QString instanceName, QString phone, QString propertyName, QString guestName,
                                    QString roomNumber);

    // The notice texts, exactly as sent (trimmed, property name trimmed).
    static QString reservationText(QString propertyName, const QString& guestName, const QString& roomNumber,
                                   const QString& checkInDate, const QString& checkOutDate, int nights,
                                   double totalUsd, double paidUsd);
    static QString chargeText(QString propertyName, const QString& guestName, const QString& roomNumber,
                              const QString& chargeConcept, const QString& category, int quantity, double unitPriceUsd,
                              double amountUsd, double roomTotalUsd, double balanceUsd);
    static QString paymentText(QString propertyName, const QString& guestName, const QString& roomNumber,
                               const QString& method, const std::optional<QString>& reference, const QString& currency,
                               double amount, double amountUsd, double balanceUsd);
    static QString checkInText(QString propertyName, const QString& guestName, const QString& roomNumber);

    // The number or chat id the gateway expects; "" when no digit remains.
    static QString formatPhoneNumber(const QString& phone);

    // Where the gateway's .env is read: <configuration folder>/velmora/.env.
    static QString environmentFilePath();
    // Reads EVOLUTION_API_URL / EVOLUTION_API_KEY from `path` over `url` and `key`. False when
    // the file does not exist (nothing changes, nothing is logged).
    static bool readEnvironmentFile(const QString& path, QString& url, QString& key);

private:
    void announceConnection();
    QCoro::Task<HttpAnswer> call(QByteArray method, QString path, std::optional<OrderedJson> body,
                                        int timeoutMs);

    AppDatabase& m_database;
    QNetworkAccessManager* m_network;
    QString m_baseUrl;
    QString m_apiKey;
    ServiceTiming m_timing;
};
