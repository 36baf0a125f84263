#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// An employee, who need not be a user (table staff).
struct StaffModel {
    QString id;
    QString firstName;
    QString lastName;
    QString docType = QStringLiteral("V");
    QString docNumber;
    QString roleTitle = QStringLiteral("Personal");
    QString phone;
    QString email;
    std::optional<QString> address;
    QString hireDate;
    QString salaryType = QStringLiteral("Mensual");
    double salaryAmount = 0.0;
    QString status = QStringLiteral("active");
    std::optional<QString> notes;
    std::optional<QString> photoPath;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static StaffModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // "First Last", untrimmed.
    QString fullName() const;
    // "V-12345678".
    QString fullDocument() const;
};
