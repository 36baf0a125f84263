#pragma once

#include "models/JobPositionModel.h"
#include "models/PlanModel.h"
#include "models/ProductModel.h"
#include "models/RateTariffModel.h"
#include "models/SeasonModel.h"
#include "models/ServiceModel.h"
#include "models/StaffModel.h"
#include "models/SupplyModel.h"
#include "providers/DatabaseUser.h"
#include "providers/DeleteValidationResult.h"
#include "providers/StoreList.h"
#include "providers/StoreRequests.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace StoreSnapshot {
struct CatalogueLists;
} // namespace StoreSnapshot
template <typename T> struct StockKind;

// The store's catalogues: plans, seasons and their rate tariffs, services, the two stock
// catalogues (products for sale, supplies for the house's use), staff and job positions, with
// their writes and the pricing lookups over them. Held by the store (TaveloProvider::catalogues()),
// which fills the lists on each full load and forwards this part's notifications, so a screen may
// follow either. Lives on the UI thread.
//
// Every write runs in one database job, reads back the list it changed in that job, then emits
// listChanged() for each list replaced and one changed(). A failed write throws before anything
// here changes. Guarded deletes answer allowed (row deleted, list reloaded) or a refusal with its
// message (nothing deleted, nothing notified).
class StoreCatalogues : public QObject, private DatabaseUser {
    Q_OBJECT
public:
    // Runs its jobs on the connection of `store`, which outlives it.
    explicit StoreCatalogues(const DatabaseUser& store, QObject* parent = nullptr);
    ~StoreCatalogues() override;

    // Complete lists, in the database's order (staff(): the last staff search's matches).
    const QList<PlanModel>& plans() const { return m_plans; }
    const QList<SeasonModel>& seasons() const { return m_seasons; }
    const QList<RateTariffModel>& rateTariffs() const { return m_rateTariffs; }
    const QList<ServiceModel>& services() const { return m_services; }
    const QList<ProductModel>& products() const { return m_products; }
    const QList<SupplyModel>& supplies() const { return m_supplies; }
    const QList<StaffModel>& staff() const { return m_staff; }
    const QList<JobPositionModel>& jobPositions() const { return m_jobPositions; }

    // ---- Pricing ---------------------------------------------------------------------------
    std::optional<SeasonModel> resolveSeasonForDates(const QDate& checkIn) const;
    std::optional<RateTariffModel> findTariff(const QString& planId, const QString& roomTypeId,
                                              const QString& seasonId) const;

    // ---- Writes ----------------------------------------------------------------------------
    QCoro::Task<void> addPlan(PlanModel plan);
    QCoro::Task<void> updatePlan(PlanModel plan);
    QCoro::Task<DeleteValidationResult> validateAndDeletePlan(PlanModel plan);
    QCoro::Task<void> addSeason(SeasonModel season);
    QCoro::Task<void> updateSeason(SeasonModel season);
    QCoro::Task<DeleteValidationResult> validateAndDeleteSeason(SeasonModel season);
    // Upserts every tariff (matched on season, plan and room type) in one transaction.
    QCoro::Task<void> bulkSaveTariffs(QList<RateTariffModel> tariffs);
    QCoro::Task<void> addService(NewService service);
    QCoro::Task<void> updateService(ServiceModel service);
    QCoro::Task<DeleteValidationResult> validateAndDeleteService(ServiceModel service);
    // The two stock catalogues share one set of operations (StockKind in the .cpp): add, update,
    // set the stock, and a delete refused while the item has stock or any movement.
    QCoro::Task<void> addProduct(NewProduct product);
    QCoro::Task<void> updateProduct(ProductModel product);
    QCoro::Task<void> adjustProductStock(QString productId, double newStock);
    QCoro::Task<DeleteValidationResult> validateAndDeleteProduct(ProductModel product);
    QCoro::Task<void> addSupply(NewSupply supply);
    QCoro::Task<void> updateSupply(SupplyModel supply);
    QCoro::Task<void> adjustSupplyStock(QString supplyId, double newStock);
    QCoro::Task<DeleteValidationResult> validateAndDeleteSupply(SupplyModel supply);
    // Staff writes also add the job position named by the role title when none has that title.
    QCoro::Task<void> addStaff(NewStaff staff);
    QCoro::Task<void> updateStaff(StaffModel staff);
    // Replaces staff() with the matches (every employee for a blank query). The staff writes read
    // the list back with the last search, so staff() always answers staffSearch().
    QCoro::Task<void> searchStaff(QString query);
    // The search staff() answers: the last one asked for, empty after a full load.
    const QString& staffSearch() const { return m_staffSearch; }
    QCoro::Task<DeleteValidationResult> validateAndDeleteStaff(StaffModel staff);
    QCoro::Task<void> addJobPosition(JobPositionModel position);
    QCoro::Task<void> updateJobPosition(JobPositionModel position);
    QCoro::Task<void> deleteJobPosition(QString positionId);

    // ---- The store's full load -------------------------------------------------------------
    // Takes the lists a full load read (those it holds), without notifying: the load announces
    // every list when it ends.
    void applyCatalogue(StoreSnapshot::CatalogueLists& catalogue);
    // Whether `list` is one of the lists held here.
    static bool holds(StoreList list);

Q_SIGNALS:
    // After each write, once.
    void changed();
    // Once for each list a write replaced, before that write's changed(); also once for each of
    // these lists at the end of a full load (the store's changed() follows then).
    void listChanged(StoreList which);

private:
    template <typename T> friend struct StockKind;

    // Announces each list, then changed().
    void announce(const QList<StoreList>& lists);
    // `work` runs on the database worker and answers the list read back after its write, which
    // replaces `list`; then the announcement of that list.
    template <typename T, typename Work>
    QCoro::Task<void> replaceList(QList<T>& list, Work work);
    // `work` answers a GuardOutcome<T>: a refusal, or `list` read back after the delete.
    template <typename T, typename Work>
    QCoro::Task<DeleteValidationResult> guardedDelete(QList<T>& list, Work work);
    // The stock catalogues' shared operations, for T = ProductModel or SupplyModel.
    template <typename T> QCoro::Task<void> addStock(T row);
    template <typename T> QCoro::Task<void> updateStock(T row);
    template <typename T> QCoro::Task<void> setStock(QString id, double newStock);
    template <typename T> QCoro::Task<DeleteValidationResult> deleteStock(T row);
    // Applies a staff write's answer: the staff, and the job positions when one was added.
    void applyStaffWrite(QList<StaffModel> staff, std::optional<QList<JobPositionModel>> positions);

    QList<PlanModel> m_plans;
    QList<SeasonModel> m_seasons;
    QList<RateTariffModel> m_rateTariffs;
    QList<ServiceModel> m_services;
    QList<ProductModel> m_products;
    QList<SupplyModel> m_supplies;
    QList<StaffModel> m_staff;
    QString m_staffSearch;
    QList<JobPositionModel> m_jobPositions;
};
