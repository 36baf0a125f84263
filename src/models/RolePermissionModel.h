#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// Flags a role copy may change; anything left empty keeps its value. The reports flag is not
// changed this way.
struct RolePermissionChanges {
    std::optional<bool> canDashboard;
    std::optional<bool> canTimeline;
    std::optional<bool> canReservations;
    std::optional<bool> canRooms;
    std::optional<bool> canGuests;
    std::optional<bool> canPayments;
    std::optional<bool> canMasters;
    std::optional<bool> canSettings;
};

// The module rights of one role key (table role_permissions, which has no is_synced).
// A new record grants every module; a NULL masters or settings column reads as refused.
struct RolePermissionModel {
    QString id;
    QString roleKey;
    QString roleName;
    std::optional<QString> description;
    bool canDashboard = true;
    bool canTimeline = true;
    bool canReservations = true;
    bool canRooms = true;
    bool canGuests = true;
    bool canPayments = true;
    bool canMasters = true;
    bool canSettings = true;
    bool canReports = true;
    bool isSystem = false;
    QString createdAt;
    QString updatedAt;

    static RolePermissionModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // Keeps the update stamp; the caller stores the copy.
    RolePermissionModel copyWith(const RolePermissionChanges& changes) const;
};
