/*
 * Holds one machine in memory, with starting values for a new one, and declares its conversion to
 * and from a column map.
 */
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A machine with service hours (table equipment_assets).
struct EquipmentAsset {
    QString id;
    QString name;
    QString category = QStringLiteral("General");
    QString brand;
    QString model;
    QString serialNumber;
    double currentHours = 0.0;
    // fromMap repeats this figure as its fallback.
    double hoursNextService = 250.0;
    QString lastServiceDate;
    QString status = QStringLiteral("operational");
    std::optional<QString> notes;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static EquipmentAsset fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
