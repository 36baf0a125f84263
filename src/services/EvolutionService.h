#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Client of the WhatsApp gateway (Evolution API). One instance for the process; it reads its
// address and key at creation. None of its operations throws.
class EvolutionService : public QObject {
    Q_OBJECT
public:
    static EvolutionService& instance();

    QString baseUrl() const { return m_baseUrl; }
    QString apiKey() const { return m_apiKey; }

    QCoro::Task<bool> sendTextMessage(QString instanceName, QString phone, QString text, int delayMs = 800);
    QCoro::Task<bool> notifyReservation(QString checkInDate, QString checkOutDate, QString guestName, QString phone,
                                        QString instanceName, double paidUsd, double totalUsd, int nights,
                                        QString propertyName, QString roomNumber);
    QCoro::Task<bool> notifyCheckIn(QString guestName, QString phone, QString instanceName, QString propertyName,
                                    QString roomNumber);
    QCoro::Task<bool> notifyCharge(QString category, QString description, QString guestName, QString phone,
                                   QString instanceName, double folioTotalUsd, double balanceUsd,
                                   double chargeTotalUsd, double unitPriceUsd, QString propertyName, int quantity,
                                   QString roomNumber);
    QCoro::Task<bool> notifyPayment(QString currency, QString guestName, QString phone, QString instanceName,
                                    QString method, double amount, double amountUsd, double balanceUsd,
                                    QString propertyName, std::optional<QString> reference, QString roomNumber);
    QCoro::Task<void> syncTodayChatsFromEvolution(QString instanceName);

    // Reads EVOLUTION_API_URL / EVOLUTION_API_KEY from the first .env file found in `folders`.
    // Values not found stay as given.
    static void readEnvironmentFile(const QStringList& folders, QString& url, QString& key);

private:
    EvolutionService();

    QString m_baseUrl;
    QString m_apiKey;
};
