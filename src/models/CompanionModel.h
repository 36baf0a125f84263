#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A person staying with the guest (table reservation_companions).
struct CompanionModel {
    QString id;
    QString reservationId;
    QString fullName;
    QString docType = QStringLiteral("V");
    QString docNumber;
    QString relationship = QStringLiteral("Acompañante");
    QString ageGroup = QStringLiteral("Adulto");
    std::optional<QString> phone;
    std::optional<QString> allergies;
    std::optional<QString> dietaryPreference;
    std::optional<QString> specialConditions;
    std::optional<QString> birthDate;
    QString createdAt;

    static CompanionModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // "V-12345678", or "Sin Doc" without a number.
    QString fullDoc() const;
};
