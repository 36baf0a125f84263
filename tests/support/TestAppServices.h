#pragma once

#include "screens/AppServices.h"
#include "support/TestSupport.h"

// The application's services as a widget test builds them: every client at the closed port,
// telemetry without its timers; a test changes the fields it points at a local fake.
inline AppServices::Options offlineAppOptions()
{
    AppServices::Options options;
    options.aiHosts = OfflineServices::aiHosts();
    options.rateBase = QUrl(OfflineServices::closed());
    options.gateway = std::make_pair(OfflineServices::closed(), QString::fromLatin1(OfflineServices::kGatewayKey));
    options.cloudBase = OfflineServices::cloudBase();
    options.scheduledSyncs = false;
    options.localApi = OfflineServices::localApi();
    options.passwordCost = OfflineServices::passwordCost();
    return options;
}
