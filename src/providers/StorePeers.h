#pragma once

#include "providers/PasswordHash.h"

class AiService;
class BackgroundSyncService;
class EvolutionService;
class OfficialRateService;

// The clients of outside peers that a store reaches, owned by whoever builds the store (the
// application, or a test against its local fakes) and outliving it. A store built without one
// does without it: no rate fetched, no notice sent to the gateway, no telemetry. Beside them, the
// Argon2id cost of the password hashes the store writes (test stores take a cheap one).
struct StorePeers {
    EvolutionService* gateway = nullptr;
    AiService* ai = nullptr;
    OfficialRateService* rate = nullptr;
    BackgroundSyncService* sync = nullptr;
    PasswordHash::Cost passwordCost = PasswordHash::Cost::interactive();
};
