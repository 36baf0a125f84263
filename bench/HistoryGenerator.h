#pragma once

#include "bot/LocalBotApiService.h"
#include "providers/StorePeers.h"

#include <QSqlDatabase>
#include <QString>

class AppDatabase;

// A large, plausible history written into the open database in one transaction: rooms up to
// `rooms`, `guests` guests, back-to-back stays per room over the years, each stay with its
// folio lines and payments. Each room's stays run up to today: its last one ends today at the
// latest.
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

// Points a benchmark at a scratch application-data folder and its own credential-store service,
// and makes the store's clients of outside services (rate, gateway, vendor cloud) at a closed
// port on 127.0.0.1, so that a run measures this machine and reaches nothing outside it.
void useBenchSandbox(const QString& appDataPath);

// The closed local address the benchmark's outside services point at.
QString benchClosedAddress();
inline constexpr auto kBenchGatewayKey = "bench-gateway-key";

// The clients made by useBenchSandbox, for the stores a benchmark builds; they live until the
// program ends.
StorePeers benchPeers();
// The benchmark program's one database, made with its first use and closed when the
// application object goes.
AppDatabase& benchDatabase();
// A local bot API on a free port, never a running program's, that finds no tunnel client and
// downloads none.
LocalBotApiService::Options benchLocalApi();
