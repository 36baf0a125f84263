#include "providers/GuestRows.h"
#include "providers/TaveloProvider.h"

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/DatabaseJob.h"
#include "providers/PasswordHash.h"
#include "providers/StoreReload.h"
#include "providers/UserAccess.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

// Every write here reloads only the list it changed, on the same worker job, and notifies once.
// A failed write throws before anything in the store changes.

namespace {

template <typename T> GuardOutcome<T> refused(const QString& message)
{
    return {message, {}};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Worker side: a role without any right for a role key that no role carries yet (letter case
// ignored). Answers whether one was added.
bool addRoleIfMissing(const QSqlDatabase& db, const QString& role, const QString& roleName, const QString& description,
                      const QString& stamp)
{
    const QString key = role.trimmed().toLower();
    if (key.isEmpty())
        return false;
    const QStringList keys = Queries::roleKeys(db);
    if (std::any_of(keys.cbegin(), keys.cend(), [&](const QString& existing) { return existing.toLower() == key; }))
        return false;
    RolePermissionModel made = UserAccess::roleMadeForUser(role, roleName, description, stamp);
    made.id = newUuid();
    Queries::insertRolePermission(db, made);
    return true;
}

// Worker side: throws UserAccess::Refused unless the signed-in user may write `after`, judged on
// the rows as stored now.
void refuseUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor, const UserModel& after,
                         bool isNew)
{
    const QList<UserModel> users = Queries::getUsers(db);
    std::optional<UserModel> before;
    if (!isNew) {
        const auto it =
            std::find_if(users.cbegin(), users.cend(), [&](const UserModel& user) { return user.id == after.id; });
        if (it == users.cend())
            throw DatabaseError(QStringLiteral("El usuario no existe."));
        before = *it;
    }
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, users, Queries::getRolePermissions(db), before, after))
        throw UserAccess::Refused(*refusal);
}

// Worker side: the same for role writes.
void refuseRoleWriteUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor)
{
    if (const std::optional<QString> refusal =
            UserAccess::roleWriteRefusal(actor, Queries::getUsers(db), Queries::getRolePermissions(db)))
        throw UserAccess::Refused(*refusal);
}

// Worker side: the job position named by an employee's role title when no position has that
// title (letter case ignored). Answers whether one was added.
bool addPositionIfMissing(const QSqlDatabase& db, const StaffModel& staff, const QString& description,
                          const QString& stamp)
{
    const QString title = staff.roleTitle.trimmed();
    if (title.isEmpty())
        return false;
    const QString lower = title.toLower();
    const QStringList titles = Queries::jobPositionTitles(db);
    if (std::any_of(titles.cbegin(), titles.cend(),
                    [&](const QString& existing) { return existing.toLower() == lower; }))
        return false;
    JobPositionModel position;
    position.id = newUuid();
    position.title = title;
    position.department = QStringLiteral("Operaciones");
    position.description = description;
    position.baseSalary = staff.salaryAmount;
    position.salaryType = staff.salaryType;
    position.isActive = true;
    position.createdAt = stamp;
    position.updatedAt = stamp;
    position.isSynced = 0;
    Queries::insertJobPosition(db, position);
    return true;
}

// Worker side, inside the writing job: a second room with the same number (trimmed, letter case
// ignored) would make the rack, transfers and the bot unable to tell the two apart.
void refuseDuplicateRoom(const QSqlDatabase& db, const Room& room)
{
    const QList<Room> rooms = Queries::getRooms(db);
    if (const Room* existing = CatalogueRules::roomWithNumber(rooms, room.roomNumber, room.id))
        throw DatabaseError(CatalogueRules::duplicateRoomMessage(*existing));
}

// Worker side: job-position titles are unique (trimmed, letter case ignored).
void refuseDuplicatePosition(const QSqlDatabase& db, const JobPositionModel& position)
{
    const QList<JobPositionModel> positions = Queries::getJobPositions(db);
    if (const JobPositionModel* existing = CatalogueRules::positionWithTitle(positions, position.title, position.id))
        throw DatabaseError(CatalogueRules::duplicatePositionMessage(*existing));
}

// Worker side: one account per e-mail (trimmed, letter case ignored), the sign-in name.
void refuseDuplicateEmail(const QSqlDatabase& db, const UserModel& user)
{
    if (const UserModel* existing = CatalogueRules::userWithEmail(Queries::getUsers(db), user.email, user.id))
        throw UserAccess::Refused(CatalogueRules::duplicateUserMessage(*existing));
}

struct StaffWrite {
    QList<StaffModel> staff;
    std::optional<QList<JobPositionModel>> positions;
};

struct UserWrite {
    QList<UserModel> users;
    QStringList withPassword;
    std::optional<QList<RolePermissionModel>> roles;
};

UserWrite readUsers(const QSqlDatabase& db, bool madeRole)
{
    UserWrite written{Queries::getUsers(db), Queries::userIdsWithPassword(db), std::nullopt};
    if (madeRole)
        written.roles = Queries::getRolePermissions(db);
    return written;
}

} // namespace

// ---- Plans --------------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addPlan(PlanModel plan)
{
    return replaceList(m_plans, [plan](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::insertPlan(db, plan);
        transaction.commit();
        return Queries::getPlans(db);
    });
}

QCoro::Task<void> TaveloProvider::updatePlan(PlanModel plan)
{
    return replaceList(m_plans, [plan](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::updatePlan(db, plan);
        transaction.commit();
        return Queries::getPlans(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeletePlan(PlanModel plan)
{
    const bool hasTariffs = std::any_of(m_rateTariffs.cbegin(), m_rateTariffs.cend(),
                                        [&](const RateTariffModel& tariff) { return tariff.planId == plan.id; });
    return guardedDelete(m_plans, [plan, hasTariffs](QSqlDatabase& db) {
        // Every stored reservation counts, whatever the directory shows.
        if (Queries::countReservationsByPlan(db, plan.id) > 0)
            return refused<PlanModel>(QStringLiteral("No es posible eliminar el plan ") + quoted(plan.name) +
                                      QStringLiteral(" porque tiene reservaciones asociadas."));
        if (hasTariffs)
            return refused<PlanModel>(QStringLiteral("No es posible eliminar el plan ") + quoted(plan.name) +
                                      QStringLiteral(" porque tiene tarifas configuradas en el tarifario."));
        Sql::Transaction transaction(db);
        Queries::deletePlan(db, plan.id);
        transaction.commit();
        return GuardOutcome<PlanModel>{std::nullopt, Queries::getPlans(db)};
    });
}

// ---- Seasons and tariffs ------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addSeason(SeasonModel season)
{
    return replaceList(m_seasons, [season](QSqlDatabase& db) {
        Queries::insertSeason(db, season);
        return Queries::getSeasons(db);
    });
}

QCoro::Task<void> TaveloProvider::updateSeason(SeasonModel season)
{
    return replaceList(m_seasons, [season](QSqlDatabase& db) {
        Queries::updateSeason(db, season);
        return Queries::getSeasons(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteSeason(SeasonModel season)
{
    const bool hasTariffs = std::any_of(m_rateTariffs.cbegin(), m_rateTariffs.cend(),
                                        [&](const RateTariffModel& tariff) { return tariff.seasonId == season.id; });
    return guardedDelete(m_seasons, [season, hasTariffs](QSqlDatabase& db) {
        if (Queries::countReservationsBySeason(db, season.id) > 0)
            return refused<SeasonModel>(QStringLiteral("No es posible eliminar la temporada ") + quoted(season.name) +
                                        QStringLiteral(" porque tiene reservaciones registradas."));
        if (hasTariffs)
            return refused<SeasonModel>(QStringLiteral("No es posible eliminar la temporada ") + quoted(season.name) +
                                        QStringLiteral(" porque tiene tarifas configuradas en el tarifario."));
        Queries::deleteSeason(db, season.id);
        return GuardOutcome<SeasonModel>{std::nullopt, Queries::getSeasons(db)};
    });
}

QCoro::Task<void> TaveloProvider::bulkSaveTariffs(QList<RateTariffModel> tariffs)
{
    // The matrix is saved whole or not at all.
    return replaceList(m_rateTariffs, [tariffs](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        for (const RateTariffModel& tariff : tariffs)
            Queries::upsertRateTariff(db, tariff);
        transaction.commit();
        return Queries::getRateTariffs(db);
    });
}

// ---- Services -----------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addService(NewService service)
{
    const QString stamp = Clock::nowIso();
    ServiceModel row;
    row.id = newUuid();
    row.name = service.name;
    row.category = service.category;
    row.priceUsd = service.priceUsd;
    row.costUsd = service.costUsd;
    row.pricingType = service.pricingType;
    row.commissionPercentage = 0.0;
    row.isActive = true;
    row.description = service.description;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return replaceList(m_services, [row](QSqlDatabase& db) {
        Queries::insertService(db, row);
        return Queries::getServices(db);
    });
}

QCoro::Task<void> TaveloProvider::updateService(ServiceModel service)
{
    return replaceList(m_services, [service](QSqlDatabase& db) {
        Queries::updateService(db, service);
        return Queries::getServices(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteService(ServiceModel service)
{
    return guardedDelete(m_services, [service](QSqlDatabase& db) {
        const int charged = Queries::checkServiceMovements(db, service.name);
        if (charged > 0)
            return refused<ServiceModel>(
                QStringLiteral("No es posible eliminar el servicio ") + quoted(service.name) +
                QStringLiteral(" porque ha sido facturado o cargado en ") + QString::number(charged) +
                QStringLiteral(" folio(s) de reservaciones.\n\nPara no alterar los estados de cuenta históricos de "
                               "las tavelos, edite el servicio y desmárquelo como activo."));
        Queries::deleteService(db, service.id);
        return GuardOutcome<ServiceModel>{std::nullopt, Queries::getServices(db)};
    });
}

// ---- Products -----------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addProduct(NewProduct product)
{
    const QString stamp = Clock::nowIso();
    ProductModel row;
    row.id = newUuid();
    row.sku = product.sku;
    row.name = product.name;
    row.category = product.category;
    row.unitMeasure = product.unitMeasure;
    row.currentStock = product.currentStock;
    row.minStock = product.minStock;
    row.maxStock = product.maxStock;
    row.costUsd = product.costUsd;
    row.priceUsd = product.priceUsd;
    row.isTaxable = false;
    row.isActive = true;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return replaceList(m_products, [row](QSqlDatabase& db) {
        Queries::insertProduct(db, row);
        return Queries::getProducts(db);
    });
}

QCoro::Task<void> TaveloProvider::updateProduct(ProductModel product)
{
    return replaceList(m_products, [product](QSqlDatabase& db) {
        Queries::updateProduct(db, product);
        return Queries::getProducts(db);
    });
}

QCoro::Task<void> TaveloProvider::adjustProductStock(QString productId, double newStock)
{
    return replaceList(m_products, [productId, newStock](QSqlDatabase& db) {
        Queries::adjustProductStock(db, productId, newStock);
        return Queries::getProducts(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteProduct(ProductModel product)
{
    if (product.currentStock > 0) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("El producto ") + quoted(product.name) + QStringLiteral(" posee actualmente ") +
            QString::number(product.currentStock, 'f', 0) + QLatin1Char(' ') + product.unitMeasure +
            QStringLiteral(" en inventario físico.\n\nPara no desfasar el stock real, primero debe ajustar su "
                           "existencia a 0 o desactivarlo en lugar de eliminarlo."));
    }
    auto guarded = guardedDelete(m_products, [product](QSqlDatabase& db) {
        const int movements = Queries::checkProductMovements(db, product.id, product.name);
        if (movements >= 1)
            return refused<ProductModel>(
                QStringLiteral("No es posible eliminar el producto ") + quoted(product.name) +
                QStringLiteral(" porque registra ") + QString::number(movements) +
                QStringLiteral(" movimiento(s) histórico(s) en inventario/kardex o consumos facturados en folios de "
                               "huéspedes.\n\nPara preservar la integridad contable y la auditoría histórica, le "
                               "sugerimos editar el producto y marcarlo como Inactivo."));
        Queries::deleteProduct(db, product.id);
        return GuardOutcome<ProductModel>{std::nullopt, Queries::getProducts(db)};
    });
    co_return co_await std::move(guarded);
}

// ---- Supplies -----------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addSupply(NewSupply supply)
{
    const QString stamp = Clock::nowIso();
    SupplyModel row;
    row.id = newUuid();
    row.code = supply.code;
    row.name = supply.name;
    row.category = supply.category;
    row.unitMeasure = supply.unitMeasure;
    row.currentStock = supply.currentStock;
    row.minStock = supply.minStock;
    row.maxStock = supply.maxStock;
    row.unitCostUsd = supply.unitCostUsd;
    row.storageLocation = supply.storageLocation;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return replaceList(m_supplies, [row](QSqlDatabase& db) {
        Queries::insertSupply(db, row);
        return Queries::getSupplies(db);
    });
}

QCoro::Task<void> TaveloProvider::updateSupply(SupplyModel supply)
{
    return replaceList(m_supplies, [supply](QSqlDatabase& db) {
        Queries::updateSupply(db, supply);
        return Queries::getSupplies(db);
    });
}

QCoro::Task<void> TaveloProvider::adjustSupplyStock(QString supplyId, double newStock)
{
    return replaceList(m_supplies, [supplyId, newStock](QSqlDatabase& db) {
        Queries::adjustSupplyStock(db, supplyId, newStock);
        return Queries::getSupplies(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteSupply(SupplyModel supply)
{
    if (supply.currentStock > 0) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("El insumo ") + quoted(supply.name) + QStringLiteral(" posee actualmente ") +
            QString::number(supply.currentStock, 'f', 1) + QLatin1Char(' ') + supply.unitMeasure +
            QStringLiteral(" en stock físico en ") + supply.storageLocation +
            QStringLiteral(".\n\nPara no generar descuadres de almacén, debe ajustar su stock a 0 antes de intentar "
                           "darlo de baja."));
    }
    auto guarded = guardedDelete(m_supplies, [supply](QSqlDatabase& db) {
        const int movements = Queries::checkSupplyMovements(db, supply.id);
        if (movements >= 1)
            return refused<SupplyModel>(
                QStringLiteral("No es posible eliminar el insumo ") + quoted(supply.name) +
                QStringLiteral(" porque registra ") + QString::number(movements) +
                QStringLiteral(" movimiento(s) de stock en el kardex de la tavelo.\n\nPara preservar la integridad y "
                               "trazabilidad de los costos operativos, manténgalo inactivo o con stock en 0."));
        Queries::deleteSupply(db, supply.id);
        return GuardOutcome<SupplyModel>{std::nullopt, Queries::getSupplies(db)};
    });
    co_return co_await std::move(guarded);
}

// ---- Staff and job positions --------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addStaff(NewStaff staff)
{
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    StaffModel row;
    row.id = newUuid();
    row.firstName = staff.firstName;
    row.lastName = staff.lastName;
    row.docType = staff.docType;
    row.docNumber = staff.docNumber;
    row.roleTitle = staff.roleTitle;
    row.phone = staff.phone;
    row.email = QStringLiteral("");
    row.address = std::nullopt;
    row.hireDate = staff.hireDate;
    row.salaryType = staff.salaryType;
    row.salaryAmount = staff.salaryAmount;
    row.status = QStringLiteral("active");
    row.notes = std::nullopt;
    row.photoPath = staff.photoPath;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    auto job = databaseJob([row, stamp](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::insertStaff(db, row);
        const bool madePosition =
            addPositionIfMissing(db, row, QStringLiteral("Cargo creado automáticamente al registrar personal"), stamp);
        transaction.commit();
        StaffWrite written{Queries::getStaffList(db), std::nullopt};
        if (madePosition)
            written.positions = Queries::getJobPositions(db);
        return written;
    });
    StaffWrite written = co_await job;
    if (!self)
        co_return;
    m_staff = std::move(written.staff);
    if (written.positions) {
        m_jobPositions = std::move(*written.positions);
        Q_EMIT listChanged(StoreList::JobPositions);
    }
    announce({StoreList::Staff});
}

QCoro::Task<void> TaveloProvider::updateStaff(StaffModel staff)
{
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    auto job = databaseJob([staff, stamp](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::updateStaff(db, staff);
        const bool madePosition = addPositionIfMissing(
            db, staff, QStringLiteral("Cargo creado automáticamente al actualizar personal"), stamp);
        transaction.commit();
        StaffWrite written{Queries::getStaffList(db), std::nullopt};
        if (madePosition)
            written.positions = Queries::getJobPositions(db);
        return written;
    });
    StaffWrite written = co_await job;
    if (!self)
        co_return;
    m_staff = std::move(written.staff);
    if (written.positions) {
        m_jobPositions = std::move(*written.positions);
        Q_EMIT listChanged(StoreList::JobPositions);
    }
    announce({StoreList::Staff});
}

QCoro::Task<void> TaveloProvider::searchStaff(QString query)
{
    return replaceList(m_staff, [query](QSqlDatabase& db) { return Queries::getStaffList(db, query); });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteStaff(StaffModel staff)
{
    if (staff.status == QLatin1String("active")) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("El empleado ") + quoted(staff.firstName + QLatin1Char(' ') + staff.lastName) +
            QStringLiteral(" se encuentra actualmente en estado Activo.\n\nPara desincorporar formalmente a un "
                           "miembro del personal, edite su registro y cambie su estado a \"Inactivo\" en lugar de "
                           "borrar su ficha."));
    }
    const QString id = staff.id;
    auto reload = replaceList(m_staff, [id](QSqlDatabase& db) {
        Queries::deleteStaff(db, id);
        return Queries::getStaffList(db);
    });
    co_await std::move(reload);
    co_return DeleteValidationResult::allow();
}

QCoro::Task<void> TaveloProvider::addJobPosition(JobPositionModel position)
{
    return replaceList(m_jobPositions, [position](QSqlDatabase& db) {
        refuseDuplicatePosition(db, position);
        Queries::insertJobPosition(db, position);
        return Queries::getJobPositions(db);
    });
}

QCoro::Task<void> TaveloProvider::updateJobPosition(JobPositionModel position)
{
    return replaceList(m_jobPositions, [position](QSqlDatabase& db) {
        refuseDuplicatePosition(db, position);
        Queries::updateJobPosition(db, position);
        return Queries::getJobPositions(db);
    });
}

QCoro::Task<void> TaveloProvider::deleteJobPosition(QString positionId)
{
    return replaceList(m_jobPositions, [positionId](QSqlDatabase& db) {
        Queries::deleteJobPosition(db, positionId);
        return Queries::getJobPositions(db);
    });
}

// ---- Users and roles ----------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addUser(QString email, QString name, QString role, QString password)
{
    QPointer<TaveloProvider> self(this);
    if (const std::optional<QString> problem = UserAccess::passwordRefusal(password))
        throw UserAccess::Refused(*problem);
    const QString stamp = Clock::nowIso();
    UserModel user;
    user.id = newUuid();
    user.name = name;
    user.email = email;
    user.role = role;
    user.avatarUrl = std::nullopt;
    user.isActive = true;
    user.lastLoginAt = std::nullopt;
    user.createdAt = stamp;
    user.updatedAt = stamp;
    user.isSynced = 0;
    const std::optional<UserModel> actor = m_currentUser;
    // Refused at once on the lists held here, before the slow hash; the job checks again on the
    // stored rows.
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, std::nullopt, user))
        throw UserAccess::Refused(*refusal);
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password);
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseUnlessAllowed(db, actor, user, true);
        refuseDuplicateEmail(db, user);
        Queries::insertUser(db, user);
        Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole =
            addRoleIfMissing(db, user.role, user.role.trimmed(),
                             QStringLiteral("Rol creado automáticamente al registrar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written = co_await job;
    if (!self)
        co_return;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

QCoro::Task<void> TaveloProvider::updateUser(UserModel user, QString newPassword)
{
    QPointer<TaveloProvider> self(this);
    if (!newPassword.isEmpty()) {
        if (const std::optional<QString> problem = UserAccess::passwordRefusal(newPassword))
            throw UserAccess::Refused(*problem);
    }
    const QString stamp = Clock::nowIso();
    const std::optional<UserModel> actor = m_currentUser;
    const auto held =
        std::find_if(m_users.cbegin(), m_users.cend(), [&](const UserModel& stored) { return stored.id == user.id; });
    if (held != m_users.cend()) {
        if (const std::optional<QString> refusal =
                UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, *held, user))
            throw UserAccess::Refused(*refusal);
    }
    QString hash;
    if (!newPassword.isEmpty())
        hash = co_await QtConcurrent::run(&PasswordHash::hash, newPassword);
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseUnlessAllowed(db, actor, user, false);
        refuseDuplicateEmail(db, user);
        Queries::updateUser(db, user);
        if (!hash.isEmpty())
            Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole = addRoleIfMissing(
            db, user.role, user.roleLabel(), QStringLiteral("Rol creado automáticamente al actualizar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written = co_await job;
    if (!self)
        co_return;
    // The signed-in user's new name and role take effect at once.
    if (m_currentUser && m_currentUser->id == user.id)
        m_currentUser = user;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

void TaveloProvider::applyUserWrite(QList<UserModel> users, QStringList withPassword,
                                    std::optional<QList<RolePermissionModel>> roles)
{
    m_users = std::move(users);
    m_usersWithPassword = QSet<QString>(withPassword.cbegin(), withPassword.cend());
    if (roles) {
        m_rolePermissions = std::move(*roles);
        Q_EMIT listChanged(StoreList::RolePermissions);
    }
    announce({StoreList::Users});
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteUser(UserModel user)
{
    if (m_currentUser && m_currentUser->id == user.id) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("No puede eliminar su propio usuario mientras tiene la sesión activa en el sistema."));
    }
    const bool activeAdministrator = user.isActive && user.role.toLower() == QLatin1String("admin");
    auto guarded = guardedDelete(m_users, [user, activeAdministrator](QSqlDatabase& db) {
        if (activeAdministrator && Queries::getAdminUsersCount(db) <= 1)
            return refused<UserModel>(QStringLiteral("No es posible eliminar al usuario ") + quoted(user.name) +
                                      QStringLiteral(" porque es el único Administrador activo del sistema.\n\nDebe "
                                                     "existir al menos un Administrador con acceso al sistema."));
        Queries::deleteUser(db, user.id);
        return GuardOutcome<UserModel>{std::nullopt, Queries::getUsers(db)};
    });
    co_return co_await std::move(guarded);
}

QCoro::Task<void> TaveloProvider::addRolePermission(RolePermissionModel role)
{
    if (const std::optional<QString> refusal = UserAccess::newRoleKeyRefusal(role.roleKey))
        throw UserAccess::Refused(*refusal);
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [role, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        if (const RolePermissionModel* existing =
                CatalogueRules::roleWithKey(Queries::getRolePermissions(db), role.roleKey))
            throw UserAccess::Refused(CatalogueRules::duplicateRoleMessage(*existing));
        Queries::insertRolePermission(db, role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::updateRolePermission(RolePermissionModel role)
{
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [role, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        Queries::updateRolePermission(db, role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::setRolePermission(QString roleId, QString permissionKey, bool granted)
{
    if (!UserAccess::rightOf(permissionKey))
        throw std::invalid_argument("unknown permission key");
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [roleId, permissionKey, granted, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        std::optional<RolePermissionModel> role = Queries::findRolePermission(db, roleId);
        if (!role)
            throw DatabaseError(QStringLiteral("El rol ya no existe."));
        UserAccess::setFlag(*role, permissionKey, granted);
        Queries::updateRolePermission(db, *role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::deleteRolePermission(QString roleId)
{
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [roleId, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        Queries::deleteRolePermission(db, roleId);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

// ---- Rooms --------------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addRoom(NewRoom room)
{
    const QString stamp = Clock::nowIso();
    Room row;
    row.id = newUuid();
    row.roomNumber = room.roomNumber;
    row.name = room.name;
    row.roomTypeId = room.roomTypeId;
    row.roomTypeName = room.roomTypeName;
    row.pricePerNight = 0.0;
    row.maxCapacity = room.maxCapacity;
    row.floor = room.floor;
    row.status = QStringLiteral("available");
    row.description = room.description;
    row.images = room.images;
    row.notes = std::nullopt;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return replaceList(m_rooms, [row](QSqlDatabase& db) {
        refuseDuplicateRoom(db, row);
        Queries::insertRoom(db, row);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::updateRoom(Room room)
{
    return replaceList(m_rooms, [room](QSqlDatabase& db) {
        refuseDuplicateRoom(db, room);
        Queries::updateRoom(db, room);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::changeRoomStatus(QString roomId, QString status)
{
    return replaceList(m_rooms, [roomId, status](QSqlDatabase& db) {
        Queries::updateRoomStatus(db, roomId, status);
        return Queries::getRooms(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteRoom(Room room)
{
    return guardedDelete(m_rooms, [room](QSqlDatabase& db) {
        const int reservations = Queries::checkRoomMovements(db, room.id);
        if (reservations > 0)
            return refused<Room>(
                QStringLiteral("No es posible eliminar la habitación ") + quoted(room.roomNumber) +
                QStringLiteral(" (") + room.name + QStringLiteral(") porque registra ") +
                QString::number(reservations) +
                QStringLiteral(" reservación(es) asociada(s).\n\nPara suspender temporalmente su venta o asignación, "
                               "cambie su estado a \"Mantenimiento\"."));
        Queries::deleteRoom(db, room.id);
        return GuardOutcome<Room>{std::nullopt, Queries::getRooms(db)};
    });
}

// ---- Guests -------------------------------------------------------------------------------------

void TaveloProvider::dropGuestSearch()
{
    if (m_guestSearchResults)
        releaseOnWorker(std::move(*m_guestSearchResults));
    m_guestSearchResults.reset();
}

QCoro::Task<Guest> TaveloProvider::addGuest(NewGuest guest)
{
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    const Guest row = guestRowOf(guest, stamp);
    auto job = databaseJob([row](QSqlDatabase& db) {
        Queries::insertGuest(db, row);
        return Queries::getGuests(db);
    });
    QList<Guest> guests = co_await job;
    if (!self)
        co_return row;
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    announce({StoreList::Guests, StoreList::DirectoryGuests});
    co_return row;
}

QCoro::Task<void> TaveloProvider::updateGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([guest](QSqlDatabase& db) {
        Queries::updateGuest(db, guest);
        return Queries::getGuests(db);
    });
    QList<Guest> guests = co_await job;
    if (!self)
        co_return;
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    announce({StoreList::Guests, StoreList::DirectoryGuests});
}

QCoro::Task<void> TaveloProvider::searchGuests(QString query)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([query](QSqlDatabase& db) { return Queries::getGuests(db, query); });
    QList<Guest> found = co_await job;
    if (!self)
        co_return;
    m_guestSearchResults = std::move(found);
    // A full load shows every guest again: drop the narrowed view as soon as one starts.
    if (!m_dropGuestSearchOnLoad) {
        m_dropGuestSearchOnLoad = connect(this, &TaveloProvider::changed, this, [this] {
            if (m_isLoading)
                dropGuestSearch();
        });
    }
    announce({StoreList::DirectoryGuests});
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([guest](QSqlDatabase& db) {
        const int reservations = Queries::checkGuestMovements(db, guest.id);
        if (reservations > 0)
            return refused<Guest>(
                QStringLiteral("No es posible eliminar al huésped ") + quoted(guest.fullName()) +
                QStringLiteral(" porque posee ") + QString::number(reservations) +
                QStringLiteral(" reservación(es) registrada(s) en la tavelo.\n\nPara garantizar la trazabilidad de "
                               "auditoría e historial contable, los huéspedes con estancias pasadas o activas deben "
                               "conservarse."));
        Queries::deleteGuest(db, guest.id);
        return GuardOutcome<Guest>{std::nullopt, Queries::getGuests(db)};
    });
    GuardOutcome<Guest> outcome = co_await job;
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    if (self) {
        releaseOnWorker(std::exchange(m_guests, std::move(outcome.reloaded)));
        dropGuestSearch();
        announce({StoreList::Guests, StoreList::DirectoryGuests});
    }
    co_return DeleteValidationResult::allow();
}

// ---- Cash closings ------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::saveCashClosing(CashClosing closing)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([closing](QSqlDatabase& db) { Queries::insertCashClosing(db, closing); });
    co_await job;
    if (!self)
        co_return;
    auto reload = loadCashClosings();
    co_await std::move(reload);
}

QCoro::Task<void> TaveloProvider::loadCashClosings()
{
    return replaceList(m_cashClosings, [](QSqlDatabase& db) { return Queries::getCashClosings(db); });
}
