#pragma once

#include "models/Guest.h"
#include "models/JobPositionModel.h"
#include "models/PlanModel.h"
#include "models/ProductModel.h"
#include "models/RolePermissionModel.h"
#include "models/UserModel.h"
#include "models/RateTariffModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/SeasonModel.h"
#include "models/ServiceModel.h"
#include "models/SupplyModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The pure rules behind the catalogue forms: code proposals, the weekday set of a season and the
// tariff matrix's save.
namespace CatalogueRules {

// "<prefix>-<year>-<count + 1>", not zero-filled: nothing keeps codes unique.
QString proposedCode(const QString& prefix, int year, qsizetype storedCount);

// A season's weekday numbers (1 Monday .. 7 Sunday) in stored order: parts trimmed and read as
// whole numbers, others skipped, repeats dropped. 5, 6, 7 when nothing usable is stored.
QList<int> seasonDays(const std::optional<QString>& stored);
// Adds a day at the end, or removes it unless it is the last one selected. False when the set
// did not change.
bool toggleDay(QList<int>& days, int day);
QString joinDays(const QList<int>& days);
// The priority field: a whole number, 10 otherwise.
int seasonPriority(const QString& text);

// Pay modes of job positions and staff, in order: the stored value and the label the position
// dialogs show ("Comisión" reads "Por Comisión").
struct PayMode {
    QString value;
    QString label;
};
const QList<PayMode>& payModes();

// A figure with one decimal, decided on its cents: 2712.35 (held as 2712.3499…) reads "2712.4".
QString tenthsText(double value);

// The key of one matrix cell.
QString tariffCellKey(const QString& seasonId, const QString& planId, const QString& roomTypeId);
// The first stored tariff of that combination.
const RateTariffModel* storedTariff(const QList<RateTariffModel>& tariffs, const QString& seasonId,
                                    const QString& planId, const QString& roomTypeId);
// What a cell shows before it is edited: the stored price with two decimals, or "0".
QString tariffCellText(const RateTariffModel* stored);

struct TariffSave {
    QList<RateTariffModel> tariffs;
    // Set when a cell cannot be saved; then nothing is.
    std::optional<QString> refusal;
};
// The rows a matrix save writes for one season: every edited cell (its text must be a number of
// at least 0) and every combination that already has a stored tariff (unedited ones keep their
// stored price). Untouched combinations without a tariff are not written.
TariffSave buildTariffSave(const SeasonModel& season, const QList<RoomType>& roomTypes, const QList<PlanModel>& plans,
                           const QList<RateTariffModel>& stored, const QHash<QString, QString>& texts,
                           const QSet<QString>& edited, const QString& now);

// ---- Services
const QStringList& serviceCategories();
const QStringList& servicePricingModes();
// A stored category or pricing text mapped onto its list: an exact match ignoring case, then the
// first keyword (case counts) found in the text, then "Otros Servicios" / "Por Servicio".
QString normalizeServiceCategory(const QString& text);
QString normalizeServicePricing(const QString& text);

// ---- Products and supplies
// Low stock includes equality with the minimum.
inline bool isLowStock(double currentStock, double minStock)
{
    return currentStock <= minStock;
}
// (price - cost) / cost in percent; 100 when the cost is 0 or below.
double marginPercent(double priceUsd, double costUsd);
// "759" and the epoch milliseconds without their first seven digits.
QString proposedSku(qint64 epochMilliseconds);
// "INS-" and the epoch milliseconds without their first eight digits.
QString proposedSupplyCode(qint64 epochMilliseconds);
// A number as stored, in its shortest form ("2.5", "48").
QString storedNumberText(double value);
// Why a season's date range cannot be saved (its end before its start), or empty. A range with a
// day missing is not judged here.
QString seasonRangeProblem(const std::optional<QString>& start, const std::optional<QString>& end);

// Names that tell records apart compare by TextFold::nameKey: blanks around and inner runs of
// blanks, letter case and accents do not count.
bool sameName(const QString& a, const QString& b);
// Another room (not `exceptId`) with the same number, and the refusal that names it.
const Room* roomWithNumber(const QList<Room>& rooms, const QString& number, const QString& exceptId);
QString duplicateRoomMessage(const Room& existing);
// Another job position (not `exceptId`) with the same title, and the refusal that names it.
const JobPositionModel* positionWithTitle(const QList<JobPositionModel>& positions, const QString& title,
                                          const QString& exceptId);
QString duplicatePositionMessage(const JobPositionModel& existing);
// Another guest (not `exceptId`) holding the same identity document: same type, same number
// (trimmed, letter case ignored), and the message that names him.
const Guest* guestWithDocument(const GuestList& guests, const QString& type, const QString& number,
                               const QString& exceptId);
QString duplicateGuestMessage(const Guest& existing);
// Another role with the same key, another user (not `exceptId`) with the same e-mail, and the
// refusals that name them.
const RolePermissionModel* roleWithKey(const QList<RolePermissionModel>& roles, const QString& key);
QString duplicateRoleMessage(const RolePermissionModel& existing);
// The refusal of a name (or SKU) that another record (not `exceptId`) of the list already bears,
// compared as sameName() does; none when the name is free. Empty names are left to the required
// check.
std::optional<QString> roleNameRefusal(const QList<RolePermissionModel>& roles, const QString& name,
                                       const QString& exceptId);
std::optional<QString> planNameRefusal(const QList<PlanModel>& plans, const QString& name, const QString& exceptId);
std::optional<QString> planCodeRefusal(const QList<PlanModel>& plans, const QString& code, const QString& exceptId);
std::optional<QString> seasonNameRefusal(const QList<SeasonModel>& seasons, const QString& name,
                                         const QString& exceptId);
std::optional<QString> productNameRefusal(const QList<ProductModel>& products, const QString& name,
                                          const QString& exceptId);
std::optional<QString> productSkuRefusal(const QList<ProductModel>& products, const QString& sku,
                                         const QString& exceptId);
std::optional<QString> serviceNameRefusal(const QList<ServiceModel>& services, const QString& name,
                                          const QString& exceptId);
std::optional<QString> supplyNameRefusal(const QList<SupplyModel>& supplies, const QString& name,
                                         const QString& exceptId);
std::optional<QString> supplyCodeRefusal(const QList<SupplyModel>& supplies, const QString& code,
                                         const QString& exceptId);
const UserModel* userWithEmail(const QList<UserModel>& users, const QString& email, const QString& exceptId);
QString duplicateUserMessage(const UserModel& existing);
// The supplies' set-stock line: the shortest decimal form, a whole number with ".0".
QString shortestStockText(double value);

} // namespace CatalogueRules
