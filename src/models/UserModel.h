#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A person who signs in (table users). The password hash is never part of the record.
struct UserModel {
    QString id;
    QString name;
    QString email;
    QString role = QStringLiteral("reception");
    std::optional<QString> avatarUrl;
    bool isActive = true;
    std::optional<QString> lastLoginAt;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static UserModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // Spanish name of a system role; any other key as stored.
    QString roleLabel() const;
};
