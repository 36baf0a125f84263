#pragma once

#include "providers/PasswordHash.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class AiService;
class BackgroundSyncService;
class EvolutionService;
class OfficialRateService;

// The clients of outside peers that a store reaches, owned by whoever builds the store (the
// application, or a test against its local fakes) and outliving it. A store built without one
// does without it: no rate fetched, no notice sent to the gateway, no telemetry. Beside them, the
// Argon2id cost of the password hashes the store writes (test stores take a cheap one), and who
// watches the guest notices.
struct StorePeers {
    EvolutionService* gateway = nullptr;
    AiService* ai = nullptr;
    OfficialRateService* rate = nullptr;
    BackgroundSyncService* sync = nullptr;
    PasswordHash::Cost passwordCost = PasswordHash::Cost::interactive();
    // Sees every guest notice just before it goes to the gateway (or is dropped without one): its
    // kind ("reservation", "checkin", "charge" or "payment") and the values handed over, keyed by
    // the notice fields' names plus "folioTotalUsd" and "balanceUsd". None in the program.
    std::function<void(const QString& kind, const QVariantMap& values)> noticeObserver = {};
};
