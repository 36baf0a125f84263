#pragma once

#include <QSqlDatabase>

// A large, plausible history written into the open database in one transaction: rooms up to
// `rooms`, `guests` guests, back-to-back stays per room over the years, each stay with its
// folio lines and payments.
struct HistorySize {
    int rooms = 40;
    int guests = 5000;
    int reservationsPerRoom = 1000;
    int folioItemsPerReservation = 4;
    // Stays alternate between one and two payments: 1.5 on average.
};

struct HistoryCounts {
    qint64 rooms = 0;
    qint64 guests = 0;
    qint64 reservations = 0;
    qint64 folioItems = 0;
    qint64 payments = 0;
};

HistoryCounts generateHistory(const QSqlDatabase& db, const HistorySize& size);
