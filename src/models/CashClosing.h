#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// One count of the cash drawer at the end of a shift (table cash_closings). No update stamp;
// is_synced is left to the column default.
struct CashClosing {
    QString id;
    QString closingCode;
    QString shiftName = QStringLiteral("Cierre General");
    QString openingDate;
    QString closingDate;
    std::optional<QString> userId;
    QString userName = QStringLiteral("Administrador");
    double systemCashUsd = 0.0;
    double systemCashVes = 0.0;
    double systemZelleUsd = 0.0;
    double systemPagomovilVes = 0.0;
    double systemPosVes = 0.0;
    double systemTransferVes = 0.0;
    double systemTotalUsd = 0.0;
    double physicalCashUsd = 0.0;
    double physicalCashVes = 0.0;
    double differenceUsd = 0.0;
    double differenceVes = 0.0;
    QString status = QStringLiteral("closed");
    std::optional<QString> notes;
    QString createdAt;

    static CashClosing fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // Both differences under one cent (either sign).
    bool isBalanced() const;
};
