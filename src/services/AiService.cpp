#include "services/AiService.h"

#include <QCoreApplication>

AiService& AiService::instance()
{
    static auto* service = new AiService();
    return *service;
}

AiService::AiService() : QObject(QCoreApplication::instance()) {}
