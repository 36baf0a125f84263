#include "core/database/AppDatabase.h"

#include "core/database/Reconciliation.h"
#include "core/database/Schema.h"
#include "core/database/SeedData.h"
#include "core/database/Sql.h"
#include "core/platform/AppPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace {

constexpr auto kDatabaseFile = "tavelo_database.db";
// Identifier of the host program; it also names the sandboxed folder of earlier installations.
constexpr auto kBundleIdentifier = "com.tavelo.velmora";

// Earlier sandboxed builds kept their data in the user's container folder. Copy it in once,
// when no database exists yet here.
void copyEarlierInstallation(const QString& targetPath)
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return;
    const QString bundle = QString::fromLatin1(kBundleIdentifier);
    const QString earlier = QDir(home).filePath(QStringLiteral("Library/Containers/%1/Data/Library/Application Support/%1")
                                                    .arg(bundle));
    const QString earlierDb = QDir(earlier).filePath(QString::fromLatin1(kDatabaseFile));
    if (!QFileInfo::exists(earlierDb))
        return;
    try {
        if (!QFile::copy(earlierDb, targetPath))
            throw std::runtime_error("no se pudo copiar " + earlierDb.toStdString());
        const QString earlierTunnel = QDir(earlier).filePath(QStringLiteral("bin/cloudflared"));
        if (QFileInfo::exists(earlierTunnel)) {
            const QString binDir = AppPaths::inAppData(QStringLiteral("bin"));
            if (!QDir().mkpath(binDir))
                throw std::runtime_error("no se pudo crear " + binDir.toStdString());
            const QString target = QDir(binDir).filePath(QStringLiteral("cloudflared"));
            if (!QFile::copy(earlierTunnel, target))
                throw std::runtime_error("no se pudo copiar " + earlierTunnel.toStdString());
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "Aviso migrando DB desde Container: " + QString::fromStdString(error.what());
    }
}

// A file that is not SQLite, or is damaged, must never be created over, seeded or migrated.
void checkExistingFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("No se pudo leer la base de datos %1: %2").arg(path, file.errorString()));
    const QByteArray header = file.read(16);
    if (header != QByteArray("SQLite format 3\0", 16))
        throw DatabaseError(QStringLiteral("El archivo %1 no es una base de datos SQLite.").arg(path));
}

void checkIntegrity(const QSqlDatabase& db, const QString& path)
{
    QString verdict;
    try {
        QSqlQuery query = Sql::exec(db, QStringLiteral("PRAGMA quick_check"));
        verdict = query.next() ? query.value(0).toString() : QString();
    } catch (const DatabaseError& error) {
        verdict = error.message();
    }
    if (verdict != QLatin1String("ok"))
        throw DatabaseError(QStringLiteral("La base de datos %1 está dañada: %2").arg(path, verdict));
}

void runSeedAndReconcile(const QSqlDatabase& db)
{
    SeedData::seedInitialData(db);
    SeedData::checkAndSeedNewMasters(db);
    Reconciliation::reconcileRolesAndPositions(db);
}

} // namespace

AppDatabase& AppDatabase::instance()
{
    static AppDatabase* database = [] {
        auto* created = new AppDatabase();
        // Close the connection on its own thread before the application object goes away.
        qAddPostRoutine([] { AppDatabase::instance().shutdown(); });
        return created;
    }();
    return *database;
}

AppDatabase::AppDatabase()
{
    m_connectionName = QStringLiteral("tavelo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_thread.setObjectName(QStringLiteral("tavelo-database"));
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

AppDatabase::~AppDatabase()
{
    shutdown();
}

void AppDatabase::shutdown()
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_context, [this] { closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString AppDatabase::getDatabasePath()
{
    return AppPaths::inAppData(QString::fromLatin1(kDatabaseFile));
}

QCoro::Task<void> AppDatabase::database()
{
    co_await run([](QSqlDatabase&) {});
    // Credential-store jobs must start on the UI thread, so this follows the open from here.
    co_await moveLegacySecrets();
}

QCoro::Task<void> AppDatabase::close()
{
    co_await runRaw([this] { closeConnection(); });
}

QSqlDatabase& AppDatabase::openedConnection()
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    if (!m_open)
        openSequence();
    return m_db;
}

void AppDatabase::closeConnection()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_open = false;
}

void AppDatabase::openSequence()
{
    closeConnection();
    if (!AppPaths::ensureAppDataDir())
        throw DatabaseError(QStringLiteral("No se pudo crear la carpeta de datos %1").arg(AppPaths::appDataDir()));
    const QString path = getDatabasePath();
    if (!QFileInfo::exists(path))
        copyEarlierInstallation(path);
    checkExistingFile(path);

    try {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(path);
        if (!m_db.open())
            throw DatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: %2")
                                    .arg(path, m_db.lastError().text()));
        checkIntegrity(m_db, path);

        const qint64 version = Sql::scalarInt(m_db, QStringLiteral("PRAGMA user_version"));
        if (version == 0) {
            // A new file: the creation routine runs in the open's exclusive transaction and the
            // version is recorded with it, so a failure leaves no half-built file behind.
            Sql::exec(m_db, QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                Schema::ensureAllBaseTables(m_db);
                Schema::createExtraTables(m_db);
                runSeedAndReconcile(m_db);
                Sql::exec(m_db, QStringLiteral("PRAGMA user_version = 1"));
                Sql::exec(m_db, QStringLiteral("COMMIT"));
            } catch (...) {
                QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        }

        Schema::ensureAllBaseTables(m_db);
        Schema::runMigrations(m_db, 9, 19);
        Schema::createExtraTables(m_db);
        Schema::createSettingsTable(m_db);
        Schema::createIndexes(m_db);
        runSeedAndReconcile(m_db);
    } catch (...) {
        closeConnection();
        throw;
    }
    m_open = true;
}
