#pragma once

#include "services/AppVersionInfo.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

// The update check against the vendor's cloud API. One instance for the process.
class UpdateService : public QObject {
    Q_OBJECT
public:
    static UpdateService& instance();

    // The latest release on offer, or none. Never throws. Asks nobody yet: answers none.
    QCoro::Task<std::optional<AppVersionInfo>> checkForUpdates();

private:
    UpdateService();
};
