#include "models/CashClosing.h"

#include "models/RowReader.h"

#include <cmath>

CashClosing CashClosing::fromMap(const QVariantMap& row)
{
    CashClosing closing;
    closing.id = Row::required(row, "id");
    closing.closingCode = Row::required(row, "closing_code");
    closing.shiftName = Row::text(row, "shift_name", QStringLiteral("Cierre General"));
    closing.openingDate = Row::required(row, "opening_date");
    closing.closingDate = Row::required(row, "closing_date");
    closing.userId = Row::optText(row, "user_id");
    closing.userName = Row::text(row, "user_name", QStringLiteral("Administrador"));
    closing.systemCashUsd = Row::real(row, "system_cash_usd");
    closing.systemCashVes = Row::real(row, "system_cash_ves");
    closing.systemZelleUsd = Row::real(row, "system_zelle_usd");
    closing.systemPagomovilVes = Row::real(row, "system_pagomovil_ves");
    closing.systemPosVes = Row::real(row, "system_pos_ves");
    closing.systemTransferVes = Row::real(row, "system_transfer_ves");
    closing.systemTotalUsd = Row::real(row, "system_total_usd");
    closing.physicalCashUsd = Row::real(row, "physical_cash_usd");
    closing.physicalCashVes = Row::real(row, "physical_cash_ves");
    closing.differenceUsd = Row::real(row, "difference_usd");
    closing.differenceVes = Row::real(row, "difference_ves");
    closing.status = Row::text(row, "status", QStringLiteral("closed"));
    closing.notes = Row::optText(row, "notes");
    closing.createdAt = Row::required(row, "created_at");
    return closing;
}

QVariantMap CashClosing::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("closing_code"), closingCode},
        {QStringLiteral("shift_name"), shiftName},
        {QStringLiteral("opening_date"), openingDate},
        {QStringLiteral("closing_date"), closingDate},
        {QStringLiteral("user_id"), Row::nullable(userId)},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("system_cash_usd"), systemCashUsd},
        {QStringLiteral("system_cash_ves"), systemCashVes},
        {QStringLiteral("system_zelle_usd"), systemZelleUsd},
        {QStringLiteral("system_pagomovil_ves"), systemPagomovilVes},
        {QStringLiteral("system_pos_ves"), systemPosVes},
        {QStringLiteral("system_transfer_ves"), systemTransferVes},
        {QStringLiteral("system_total_usd"), systemTotalUsd},
        {QStringLiteral("physical_cash_usd"), physicalCashUsd},
        {QStringLiteral("physical_cash_ves"), physicalCashVes},
        {QStringLiteral("difference_usd"), differenceUsd},
        {QStringLiteral("difference_ves"), differenceVes},
        {QStringLiteral("status"), status},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt},
    };
}

bool CashClosing::isBalanced() const
{
    // NaN compares false, so an unreadable difference is never balanced.
    return std::abs(differenceUsd) < 0.01 && std::abs(differenceVes) < 0.01;
}
