#include "services/UpdateService.h"

#include <QCoreApplication>

UpdateService& UpdateService::instance()
{
    static auto* service = new UpdateService();
    return *service;
}

UpdateService::UpdateService() : QObject(QCoreApplication::instance()) {}

QCoro::Task<std::optional<AppVersionInfo>> UpdateService::checkForUpdates()
{
    co_return std::nullopt;
}
