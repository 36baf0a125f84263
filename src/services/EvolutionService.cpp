#include "services/EvolutionService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace {
// The gateway's usual local address. There is no built-in key: without one in the .env file
// the gateway refuses the calls.
constexpr auto kDefaultBaseUrl = "http://localhost:8080";
} // namespace

EvolutionService& EvolutionService::instance()
{
    static auto* service = new EvolutionService();
    return *service;
}

EvolutionService::EvolutionService()
    : QObject(QCoreApplication::instance()), m_baseUrl(QString::fromLatin1(kDefaultBaseUrl))
{
    const QString workDir = QDir::currentPath();
    readEnvironmentFile({workDir, QDir(workDir).filePath(QStringLiteral("tavelo_desktop"))}, m_baseUrl, m_apiKey);
}

void EvolutionService::readEnvironmentFile(const QStringList& folders, QString& url, QString& key)
{
    for (const QString& folder : folders) {
        QFile file(QDir(folder).filePath(QStringLiteral(".env")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0)
                continue;
            QString name = line.left(equals).trimmed();
            if (name.startsWith(QStringLiteral("export ")))
                name = name.mid(7).trimmed();
            QString value = line.mid(equals + 1).trimmed();
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            if (name == QLatin1String("EVOLUTION_API_URL")) {
                if (value.endsWith(QLatin1Char('/')))
                    value.chop(1);
                url = value;
            } else if (name == QLatin1String("EVOLUTION_API_KEY")) {
                key = value;
            }
        }
        return;
    }
}

QCoro::Task<bool> EvolutionService::sendTextMessage(QString instanceName, QString phone, QString text, int)
{
    if (instanceName.trimmed().isEmpty() || phone.trimmed().isEmpty() || text.trimmed().isEmpty()) {
        qDebug().noquote() << QStringLiteral("EvolutionService: Parámetros inválidos para envío de mensaje");
        co_return false;
    }
    co_return false;
}

// Nothing goes out through the gateway yet: every notice answers false.
QCoro::Task<bool> EvolutionService::notifyReservation(QString, QString, QString, QString, QString, double, double, int,
                                                      QString, QString)
{
    co_return false;
}

QCoro::Task<bool> EvolutionService::notifyCheckIn(QString, QString, QString, QString, QString)
{
    co_return false;
}

QCoro::Task<bool> EvolutionService::notifyCharge(QString, QString, QString, QString, QString, double, double, double,
                                                 double, QString, int, QString)
{
    co_return false;
}

QCoro::Task<bool> EvolutionService::notifyPayment(QString, QString, QString, QString, QString, double, double, double,
                                                  QString, std::optional<QString>, QString)
{
    co_return false;
}

QCoro::Task<void> EvolutionService::syncTodayChatsFromEvolution(QString)
{
    co_return;
}
