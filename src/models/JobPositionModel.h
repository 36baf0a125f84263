/*
 * Holds one job position as plain values. A default-built one carries the same department, salary
 * type and active flag that fromMap() hands on as fallbacks.
 */
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A job position of the staff catalogue (table job_positions).
struct JobPositionModel {
    QString id;
    QString title;
    QString department = QStringLiteral("General");
    std::optional<QString> description;
    double baseSalary = 0.0;
    QString salaryType = QStringLiteral("Mensual");
    bool isActive = true;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static JobPositionModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
