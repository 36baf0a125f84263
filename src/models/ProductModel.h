/*
 * Holds one product as a plain value: the initialisers set up a new object, and the two
 * conversions carry it to and from a map keyed by column name.
 */
#pragma once

#include <QString>
#include <QVariantMap>

// An item for sale kept in stock (table products).
struct ProductModel {
    QString id;
    QString sku;
    QString name;
    QString category = QStringLiteral("General");
    QString unitMeasure = QStringLiteral("Unidad");
    double currentStock = 0.0;
    double minStock = 5.0;
    double maxStock = 100.0;
    double costUsd = 0.0;
    double priceUsd = 0.0;
    bool isTaxable = false;
    bool isActive = true;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static ProductModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
