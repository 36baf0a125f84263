#include "providers/StoreCatalogues.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/BookingRules.h"
#include "providers/CatalogueRules.h"
#include "providers/DatabaseJob.h"
#include "providers/GoneCopies.h"
#include "providers/StoreReload.h"
#include "providers/StoreSnapshot.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace {

template <typename T> GuardOutcome<T> refused(const QString& message)
{
    return {message, {}};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Worker side: the job position named by an employee's role title when no position has that
// title (compared as CatalogueRules::sameName does). Answers whether one was added.
bool addPositionIfMissing(const QSqlDatabase& db, const StaffModel& staff, const QString& description,
                          const QString& stamp)
{
    const QString title = staff.roleTitle.trimmed();
    if (title.isEmpty())
        return false;
    const QStringList titles = Queries::jobPositionTitles(db);
    if (std::any_of(titles.cbegin(), titles.cend(),
                    [&](const QString& existing) { return CatalogueRules::sameName(existing, title); }))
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

// Worker side: job-position titles are unique (CatalogueRules::sameName).
void refuseDuplicatePosition(const QSqlDatabase& db, const JobPositionModel& position)
{
    const QList<JobPositionModel> positions = Queries::getJobPositions(db);
    if (const JobPositionModel* existing = CatalogueRules::positionWithTitle(positions, position.title, position.id))
        throw DatabaseError(CatalogueRules::duplicatePositionMessage(*existing));
}

// Worker side: a refusal of the name rules (CatalogueRules::sameName), read against the file.
void refuseIf(const std::optional<QString>& refusal)
{
    if (refusal)
        throw DatabaseError(*refusal);
}

struct StaffWrite {
    QList<StaffModel> staff;
    std::optional<QList<JobPositionModel>> positions;
};

} // namespace

// ---- What differs between the two stock catalogues ----------------------------------------------

// Products: items for sale, whose movements are the kardex and the folio charges by name.
template <> struct StockKind<ProductModel> {
    static constexpr StoreList kList = StoreList::Products;
    static QList<ProductModel>& list(StoreCatalogues& part) { return part.m_products; }
    static ProductModel rowOf(const NewProduct& product, const QString& stamp)
    {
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
        return row;
    }
    static QList<ProductModel> read(const QSqlDatabase& db) { return Queries::getProducts(db); }
    static void insert(const QSqlDatabase& db, const ProductModel& row) { Queries::insertProduct(db, row); }
    static void update(const QSqlDatabase& db, const ProductModel& row) { Queries::updateProduct(db, row); }
    // A name or SKU that another product bears already.
    static void refuseLookAlike(const QSqlDatabase& db, const ProductModel& row)
    {
        const QList<ProductModel> products = Queries::getProducts(db);
        refuseIf(CatalogueRules::productSkuRefusal(products, row.sku, row.id));
        refuseIf(CatalogueRules::productNameRefusal(products, row.name, row.id));
    }
    static void setStock(const QSqlDatabase& db, const QString& id, double stock)
    {
        Queries::adjustProductStock(db, id, stock);
    }
    static void remove(const QSqlDatabase& db, const QString& id) { Queries::deleteProduct(db, id); }
    static int movements(const QSqlDatabase& db, const ProductModel& row)
    {
        return Queries::checkProductMovements(db, row.id, row.name);
    }
    static QString stockRefusal(const ProductModel& row)
    {
        return QStringLiteral("El producto ") + quoted(row.name) + QStringLiteral(" posee actualmente ") +
               QString::number(row.currentStock, 'f', 0) + QLatin1Char(' ') + row.unitMeasure +
               QStringLiteral(" en inventario físico.\n\nPara no desfasar el stock real, primero debe ajustar su "
                              "existencia a 0 o desactivarlo en lugar de eliminarlo.");
    }
    static QString movementsRefusal(const ProductModel& row, int movements)
    {
        return QStringLiteral("No es posible eliminar el producto ") + quoted(row.name) +
               QStringLiteral(" porque registra ") + QString::number(movements) +
               QStringLiteral(" movimiento(s) histórico(s) en inventario/kardex o consumos facturados en folios de "
                              "huéspedes.\n\nPara preservar la integridad contable y la auditoría histórica, le "
                              "sugerimos editar el producto y marcarlo como Inactivo.");
    }
};

// Supplies: the house's consumables, kept in a storage location, whose movements are the kardex.
template <> struct StockKind<SupplyModel> {
    static constexpr StoreList kList = StoreList::Supplies;
    static QList<SupplyModel>& list(StoreCatalogues& part) { return part.m_supplies; }
    static SupplyModel rowOf(const NewSupply& supply, const QString& stamp)
    {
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
        return row;
    }
    static QList<SupplyModel> read(const QSqlDatabase& db) { return Queries::getSupplies(db); }
    static void insert(const QSqlDatabase& db, const SupplyModel& row) { Queries::insertSupply(db, row); }
    static void update(const QSqlDatabase& db, const SupplyModel& row) { Queries::updateSupply(db, row); }
    // A code or name that another supply bears already.
    static void refuseLookAlike(const QSqlDatabase& db, const SupplyModel& row)
    {
        const QList<SupplyModel> supplies = Queries::getSupplies(db);
        refuseIf(CatalogueRules::supplyCodeRefusal(supplies, row.code, row.id));
        refuseIf(CatalogueRules::supplyNameRefusal(supplies, row.name, row.id));
    }
    static void setStock(const QSqlDatabase& db, const QString& id, double stock)
    {
        Queries::adjustSupplyStock(db, id, stock);
    }
    static void remove(const QSqlDatabase& db, const QString& id) { Queries::deleteSupply(db, id); }
    static int movements(const QSqlDatabase& db, const SupplyModel& row)
    {
        return Queries::checkSupplyMovements(db, row.id);
    }
    static QString stockRefusal(const SupplyModel& row)
    {
        return QStringLiteral("El insumo ") + quoted(row.name) + QStringLiteral(" posee actualmente ") +
               QString::number(row.currentStock, 'f', 1) + QLatin1Char(' ') + row.unitMeasure +
               QStringLiteral(" en stock físico en ") + row.storageLocation +
               QStringLiteral(".\n\nPara no generar descuadres de almacén, debe ajustar su stock a 0 antes de intentar "
                              "darlo de baja.");
    }
    static QString movementsRefusal(const SupplyModel& row, int movements)
    {
        return QStringLiteral("No es posible eliminar el insumo ") + quoted(row.name) +
               QStringLiteral(" porque registra ") + QString::number(movements) +
               QStringLiteral(" movimiento(s) de stock en el kardex de la tavelo.\n\nPara preservar la integridad y "
                              "trazabilidad de los costos operativos, manténgalo inactivo o con stock en 0.");
    }
};

// ---- Part -----------------------------------------------------------------------------------------

StoreCatalogues::StoreCatalogues(const DatabaseUser& store, QObject* parent) : QObject(parent), DatabaseUser(store) {}

StoreCatalogues::~StoreCatalogues() = default;

bool StoreCatalogues::holds(StoreList list)
{
    switch (list) {
    case StoreList::Plans:
    case StoreList::Seasons:
    case StoreList::RateTariffs:
    case StoreList::Services:
    case StoreList::Products:
    case StoreList::Supplies:
    case StoreList::Staff:
    case StoreList::JobPositions:
        return true;
    default:
        return false;
    }
}

void StoreCatalogues::applyCatalogue(StoreSnapshot::CatalogueLists& catalogue)
{
    if (catalogue.staff) {
        // The load reads every employee: no search narrows the list any more.
        m_staff = std::move(*catalogue.staff);
        m_staffSearch.clear();
    }
    if (catalogue.services)
        m_services = std::move(*catalogue.services);
    if (catalogue.supplies)
        m_supplies = std::move(*catalogue.supplies);
    if (catalogue.products)
        m_products = std::move(*catalogue.products);
    if (catalogue.jobPositions)
        m_jobPositions = std::move(*catalogue.jobPositions);
    if (catalogue.seasons)
        m_seasons = std::move(*catalogue.seasons);
    if (catalogue.plans)
        m_plans = std::move(*catalogue.plans);
    if (catalogue.rateTariffs)
        m_rateTariffs = std::move(*catalogue.rateTariffs);
}

void StoreCatalogues::announce(const QList<StoreList>& lists)
{
    for (const StoreList list : lists)
        Q_EMIT listChanged(list);
    Q_EMIT changed();
}

template <typename T, typename Work> QCoro::Task<void> StoreCatalogues::replaceList(QList<T>& list, Work work)
{
    QPointer<StoreCatalogues> self(this);
    auto job = databaseJob(std::move(work));
    QList<T> reloaded;
    try {
        reloaded = co_await job;
    } catch (const StaleRecord& stale) {
        // The record the write named is gone: so is the copy held here.
        if (self && dropGoneCopy(list, stale))
            announce({storeListOf<T>()});
        throw;
    }
    if (!self)
        co_return;
    list = std::move(reloaded);
    announce({storeListOf<T>()});
}

template <typename T, typename Work>
QCoro::Task<DeleteValidationResult> StoreCatalogues::guardedDelete(QList<T>& list, Work work)
{
    QPointer<StoreCatalogues> self(this);
    auto job = databaseJob(std::move(work));
    GuardOutcome<T> outcome;
    try {
        outcome = co_await job;
    } catch (const StaleRecord& stale) {
        if (self && dropGoneCopy(list, stale))
            announce({storeListOf<T>()});
        throw;
    }
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // The row is gone even when the store is not there to show it.
    if (self) {
        list = std::move(outcome.reloaded);
        announce({storeListOf<T>()});
    }
    co_return DeleteValidationResult::allow();
}

// ---- Pricing --------------------------------------------------------------------------------------

std::optional<SeasonModel> StoreCatalogues::resolveSeasonForDates(const QDate& checkIn) const
{
    return BookingRules::seasonFor(m_seasons, checkIn);
}

std::optional<RateTariffModel> StoreCatalogues::findTariff(const QString& planId, const QString& roomTypeId,
                                                           const QString& seasonId) const
{
    for (const RateTariffModel& tariff : m_rateTariffs) {
        if (tariff.planId == planId && tariff.roomTypeId == roomTypeId && tariff.seasonId == seasonId)
            return tariff;
    }
    return std::nullopt;
}

// ---- Plans --------------------------------------------------------------------------------------

QCoro::Task<void> StoreCatalogues::addPlan(PlanModel plan)
{
    return replaceList(m_plans, [plan](QSqlDatabase& db) {
        const QList<PlanModel> plans = Queries::getPlans(db);
        refuseIf(CatalogueRules::planCodeRefusal(plans, plan.code, plan.id));
        refuseIf(CatalogueRules::planNameRefusal(plans, plan.name, plan.id));
        Sql::Transaction transaction(db);
        Queries::insertPlan(db, plan);
        transaction.commit();
        return Queries::getPlans(db);
    });
}

QCoro::Task<void> StoreCatalogues::updatePlan(PlanModel plan)
{
    return replaceList(m_plans, [plan](QSqlDatabase& db) {
        const QList<PlanModel> plans = Queries::getPlans(db);
        refuseIf(CatalogueRules::planCodeRefusal(plans, plan.code, plan.id));
        refuseIf(CatalogueRules::planNameRefusal(plans, plan.name, plan.id));
        Sql::Transaction transaction(db);
        Queries::updatePlan(db, plan);
        transaction.commit();
        return Queries::getPlans(db);
    });
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeletePlan(PlanModel plan)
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

QCoro::Task<void> StoreCatalogues::addSeason(SeasonModel season)
{
    return replaceList(m_seasons, [season](QSqlDatabase& db) {
        refuseIf(CatalogueRules::seasonNameRefusal(Queries::getSeasons(db), season.name, season.id));
        Queries::insertSeason(db, season);
        return Queries::getSeasons(db);
    });
}

QCoro::Task<void> StoreCatalogues::updateSeason(SeasonModel season)
{
    return replaceList(m_seasons, [season](QSqlDatabase& db) {
        refuseIf(CatalogueRules::seasonNameRefusal(Queries::getSeasons(db), season.name, season.id));
        Queries::updateSeason(db, season);
        return Queries::getSeasons(db);
    });
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeleteSeason(SeasonModel season)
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

QCoro::Task<void> StoreCatalogues::bulkSaveTariffs(QList<RateTariffModel> tariffs)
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

QCoro::Task<void> StoreCatalogues::addService(NewService service)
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
        refuseIf(CatalogueRules::serviceNameRefusal(Queries::getServices(db), row.name, row.id));
        Queries::insertService(db, row);
        return Queries::getServices(db);
    });
}

QCoro::Task<void> StoreCatalogues::updateService(ServiceModel service)
{
    return replaceList(m_services, [service](QSqlDatabase& db) {
        refuseIf(CatalogueRules::serviceNameRefusal(Queries::getServices(db), service.name, service.id));
        Queries::updateService(db, service);
        return Queries::getServices(db);
    });
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeleteService(ServiceModel service)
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

// ---- Products and supplies --------------------------------------------------------------------------

template <typename T> QCoro::Task<void> StoreCatalogues::addStock(T row)
{
    return replaceList(StockKind<T>::list(*this), [row](QSqlDatabase& db) {
        StockKind<T>::refuseLookAlike(db, row);
        StockKind<T>::insert(db, row);
        return StockKind<T>::read(db);
    });
}

template <typename T> QCoro::Task<void> StoreCatalogues::updateStock(T row)
{
    return replaceList(StockKind<T>::list(*this), [row](QSqlDatabase& db) {
        StockKind<T>::refuseLookAlike(db, row);
        StockKind<T>::update(db, row);
        return StockKind<T>::read(db);
    });
}

template <typename T> QCoro::Task<void> StoreCatalogues::setStock(QString id, double newStock)
{
    return replaceList(StockKind<T>::list(*this), [id, newStock](QSqlDatabase& db) {
        StockKind<T>::setStock(db, id, newStock);
        return StockKind<T>::read(db);
    });
}

template <typename T> QCoro::Task<DeleteValidationResult> StoreCatalogues::deleteStock(T row)
{
    // Stock on hand is refused before anything is asked of the database.
    if (row.currentStock > 0)
        co_return DeleteValidationResult::refuse(StockKind<T>::stockRefusal(row));
    auto guarded = guardedDelete(StockKind<T>::list(*this), [row](QSqlDatabase& db) {
        const int movements = StockKind<T>::movements(db, row);
        if (movements >= 1)
            return refused<T>(StockKind<T>::movementsRefusal(row, movements));
        StockKind<T>::remove(db, row.id);
        return GuardOutcome<T>{std::nullopt, StockKind<T>::read(db)};
    });
    co_return co_await std::move(guarded);
}

QCoro::Task<void> StoreCatalogues::addProduct(NewProduct product)
{
    return addStock(StockKind<ProductModel>::rowOf(product, Clock::nowIso()));
}

QCoro::Task<void> StoreCatalogues::updateProduct(ProductModel product)
{
    return updateStock(std::move(product));
}

QCoro::Task<void> StoreCatalogues::adjustProductStock(QString productId, double newStock)
{
    return setStock<ProductModel>(std::move(productId), newStock);
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeleteProduct(ProductModel product)
{
    return deleteStock(std::move(product));
}

QCoro::Task<void> StoreCatalogues::addSupply(NewSupply supply)
{
    return addStock(StockKind<SupplyModel>::rowOf(supply, Clock::nowIso()));
}

QCoro::Task<void> StoreCatalogues::updateSupply(SupplyModel supply)
{
    return updateStock(std::move(supply));
}

QCoro::Task<void> StoreCatalogues::adjustSupplyStock(QString supplyId, double newStock)
{
    return setStock<SupplyModel>(std::move(supplyId), newStock);
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeleteSupply(SupplyModel supply)
{
    return deleteStock(std::move(supply));
}

// ---- Staff and job positions --------------------------------------------------------------------

void StoreCatalogues::applyStaffWrite(QList<StaffModel> staff, std::optional<QList<JobPositionModel>> positions)
{
    m_staff = std::move(staff);
    if (positions) {
        m_jobPositions = std::move(*positions);
        Q_EMIT listChanged(StoreList::JobPositions);
    }
    announce({StoreList::Staff});
}

QCoro::Task<void> StoreCatalogues::addStaff(NewStaff staff)
{
    QPointer<StoreCatalogues> self(this);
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
    auto job = databaseJob([row, stamp, search = m_staffSearch](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::insertStaff(db, row);
        const bool madePosition =
            addPositionIfMissing(db, row, QStringLiteral("Cargo creado automáticamente al registrar personal"), stamp);
        transaction.commit();
        StaffWrite written{Queries::getStaffList(db, search), std::nullopt};
        if (madePosition)
            written.positions = Queries::getJobPositions(db);
        return written;
    });
    StaffWrite written = co_await job;
    if (!self)
        co_return;
    applyStaffWrite(std::move(written.staff), std::move(written.positions));
}

QCoro::Task<void> StoreCatalogues::updateStaff(StaffModel staff)
{
    QPointer<StoreCatalogues> self(this);
    const QString stamp = Clock::nowIso();
    auto job = databaseJob([staff, stamp, search = m_staffSearch](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Queries::updateStaff(db, staff);
        const bool madePosition = addPositionIfMissing(
            db, staff, QStringLiteral("Cargo creado automáticamente al actualizar personal"), stamp);
        transaction.commit();
        StaffWrite written{Queries::getStaffList(db, search), std::nullopt};
        if (madePosition)
            written.positions = Queries::getJobPositions(db);
        return written;
    });
    StaffWrite written;
    try {
        written = co_await job;
    } catch (const StaleRecord& stale) {
        if (self && dropGoneCopy(m_staff, stale))
            announce({StoreList::Staff});
        throw;
    }
    if (!self)
        co_return;
    applyStaffWrite(std::move(written.staff), std::move(written.positions));
}

QCoro::Task<void> StoreCatalogues::searchStaff(QString query)
{
    m_staffSearch = query;
    return replaceList(m_staff, [query](QSqlDatabase& db) { return Queries::getStaffList(db, query); });
}

QCoro::Task<DeleteValidationResult> StoreCatalogues::validateAndDeleteStaff(StaffModel staff)
{
    if (staff.status == QLatin1String("active")) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("El empleado ") + quoted(staff.firstName + QLatin1Char(' ') + staff.lastName) +
            QStringLiteral(" se encuentra actualmente en estado Activo.\n\nPara desincorporar formalmente a un "
                           "miembro del personal, edite su registro y cambie su estado a \"Inactivo\" en lugar de "
                           "borrar su ficha."));
    }
    const QString id = staff.id;
    auto reload = replaceList(m_staff, [id, search = m_staffSearch](QSqlDatabase& db) {
        Queries::deleteStaff(db, id);
        return Queries::getStaffList(db, search);
    });
    co_await std::move(reload);
    co_return DeleteValidationResult::allow();
}

QCoro::Task<void> StoreCatalogues::addJobPosition(JobPositionModel position)
{
    return replaceList(m_jobPositions, [position](QSqlDatabase& db) {
        refuseDuplicatePosition(db, position);
        Queries::insertJobPosition(db, position);
        return Queries::getJobPositions(db);
    });
}

QCoro::Task<void> StoreCatalogues::updateJobPosition(JobPositionModel position)
{
    return replaceList(m_jobPositions, [position](QSqlDatabase& db) {
        refuseDuplicatePosition(db, position);
        Queries::updateJobPosition(db, position);
        return Queries::getJobPositions(db);
    });
}

QCoro::Task<void> StoreCatalogues::deleteJobPosition(QString positionId)
{
    return replaceList(m_jobPositions, [positionId](QSqlDatabase& db) {
        Queries::deleteJobPosition(db, positionId);
        return Queries::getJobPositions(db);
    });
}
