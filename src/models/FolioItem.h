#pragma once

#include <QString>
#include <QVariantMap>

// One charge on a reservation's folio (table folio_items); void items do not count.
struct FolioItem {
    QString id;
    QString reservationId;
    QString category = QStringLiteral("Hospedaje");
    QString description;
    int quantity = 1;
    double unitPrice = 0.0;
    double total = 0.0;
    QString date;
    QString status = QStringLiteral("charged");
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static FolioItem fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
