#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One room of the inventory (table rooms); images holds the photo file paths.
struct Room {
    QString id;
    QString roomNumber;
    QString name;
    QString roomTypeId;
    QString roomTypeName = QStringLiteral("Estándar");
    double pricePerNight = 0.0;
    int maxCapacity = 2;
    QString floor = QStringLiteral("Planta Principal");
    QString status = QStringLiteral("available");
    std::optional<QString> description;
    QStringList images;
    std::optional<QString> notes;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static Room fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // A copy with a new photo list, stamped as changed now.
    Room copyWith(const QStringList& newImages) const;

    bool operator==(const Room& other) const { return id == other.id; }
};
