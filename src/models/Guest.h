#pragma once

#include "models/BlockList.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Values a guest copy may change; anything left empty keeps its current value, so this copy
// cannot clear an optional text (build a new record for that).
struct GuestChanges {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> documentType;
    std::optional<QString> documentNumber;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> nationality;
    std::optional<bool> isVip;
    std::optional<QString> notes;
    std::optional<QString> allergies;
    std::optional<QString> dietaryPreference;
    std::optional<QString> specialConditions;
    std::optional<QString> birthDate;
    std::optional<QString> updatedAt;
};

// A guest of the directory (table guests).
struct Guest {
    QString id;
    QString firstName;
    QString lastName;
    QString documentType = QStringLiteral("V");
    QString documentNumber;
    QString email;
    QString phone;
    QString nationality = QStringLiteral("Venezolana");
    std::optional<QString> address;
    bool isVip = false;
    std::optional<QString> notes;
    std::optional<QString> allergies;
    std::optional<QString> dietaryPreference;
    std::optional<QString> specialConditions;
    std::optional<QString> birthDate;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static Guest fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // "First Last", untrimmed.
    QString fullName() const;
    // "V-12345678".
    QString fullDocument() const;
    // id, address, createdAt and isSynced are always kept.
    Guest copyWith(const GuestChanges& changes) const;

    bool operator==(const Guest& other) const { return id == other.id; }
};

// The store's guest list (last name, then first name): a booking's new guest is put in without a
// copy of the list.
using GuestList = BlockList<Guest>;
