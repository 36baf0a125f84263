#include "providers/CatalogueRules.h"

#include "models/Money.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "models/TextFold.h"
#include "models/Uuid.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <utility>

QString CatalogueRules::proposedCode(const QString& prefix, int year, qsizetype storedCount)
{
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(year).arg(storedCount + 1);
}

QList<int> CatalogueRules::seasonDays(const std::optional<QString>& stored)
{
    QList<int> days;
    if (stored) {
        const QStringList parts = stored->split(QLatin1Char(','));
        for (const QString& part : parts) {
            const std::optional<int> day = NumberText::parseInt(part.trimmed());
            if (day && !days.contains(*day))
                days.append(*day);
        }
    }
    if (days.isEmpty())
        days = {5, 6, 7};
    return days;
}

bool CatalogueRules::toggleDay(QList<int>& days, int day)
{
    if (!days.contains(day)) {
        days.append(day);
        return true;
    }
    if (days.size() <= 1)
        return false;
    days.removeAll(day);
    return true;
}

QString CatalogueRules::joinDays(const QList<int>& days)
{
    QStringList parts;
    for (const int day : days)
        parts.append(QString::number(day));
    return parts.join(QLatin1Char(','));
}

int CatalogueRules::seasonPriority(const QString& text)
{
    return NumberText::parseInt(text.trimmed()).value_or(10);
}

const QList<CatalogueRules::PayMode>& CatalogueRules::payModes()
{
    static const QList<PayMode> modes = {
        {QStringLiteral("Mensual"), QStringLiteral("Mensual")},
        {QStringLiteral("Quincenal"), QStringLiteral("Quincenal")},
        {QStringLiteral("Por Turno"), QStringLiteral("Por Turno")},
        {QStringLiteral("Por Hora"), QStringLiteral("Por Hora")},
        {QStringLiteral("Comisión"), QStringLiteral("Por Comisión")},
    };
    return modes;
}

QString CatalogueRules::tenthsText(double value)
{
    const qint64 cents = qRound64(Money::round2(value) * 100.0);
    const qint64 tenths = ((cents < 0 ? -cents : cents) + 5) / 10;
    const QString text = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    return cents < 0 && tenths != 0 ? QLatin1Char('-') + text : text;
}

QString CatalogueRules::tariffCellKey(const QString& seasonId, const QString& planId, const QString& roomTypeId)
{
    return seasonId + QLatin1Char('_') + planId + QLatin1Char('_') + roomTypeId;
}

const RateTariffModel* CatalogueRules::storedTariff(const QList<RateTariffModel>& tariffs, const QString& seasonId,
                                                    const QString& planId, const QString& roomTypeId)
{
    for (const RateTariffModel& tariff : tariffs) {
        if (tariff.seasonId == seasonId && tariff.planId == planId && tariff.roomTypeId == roomTypeId)
            return &tariff;
    }
    return nullptr;
}

QString CatalogueRules::tariffCellText(const RateTariffModel* stored)
{
    return stored ? MoneyText::fixed(stored->priceUsd, 2) : QStringLiteral("0");
}

CatalogueRules::TariffSave CatalogueRules::buildTariffSave(const SeasonModel& season, const QList<RoomType>& roomTypes,
                                                           const QList<PlanModel>& plans,
                                                           const QList<RateTariffModel>& stored,
                                                           const QHash<QString, QString>& texts,
                                                           const QSet<QString>& edited, const QString& now)
{
    TariffSave save;
    for (const RoomType& roomType : roomTypes) {
        for (const PlanModel& plan : plans) {
            const QString key = tariffCellKey(season.id, plan.id, roomType.id);
            const RateTariffModel* existing = storedTariff(stored, season.id, plan.id, roomType.id);
            const bool wasEdited = edited.contains(key);
            if (!wasEdited && !existing)
                continue;
            double price = existing ? existing->priceUsd : 0.0;
            if (wasEdited) {
                const NumberText::Reading typed = NumberText::read(texts.value(key), NumberText::usd());
                if (!typed.ok()) {
                    save.tariffs.clear();
                    const std::optional<double> number = NumberText::parse(texts.value(key));
                    save.refusal =
                        number && *number > NumberText::maxUsd
                            ? QStringLiteral("Tarifa no válida en \"%1\" × \"%2\": %3.")
                                  .arg(roomType.name, plan.name, typed.message)
                            : QStringLiteral("Tarifa no válida en \"%1\" × \"%2\": escriba un número igual o "
                                             "mayor que 0 con punto decimal (ej. 45.50).")
                                  .arg(roomType.name, plan.name);
                    return save;
                }
                price = *typed.value;
            }
            RateTariffModel tariff;
            tariff.id = existing ? existing->id : newUuid();
            tariff.createdAt = existing ? existing->createdAt : now;
            tariff.seasonId = season.id;
            tariff.seasonName = season.name;
            tariff.planId = plan.id;
            tariff.planName = plan.name;
            tariff.roomTypeId = roomType.id;
            tariff.roomTypeName = roomType.name;
            tariff.priceUsd = price;
            tariff.notes = QStringLiteral("Actualizado vía matriz tarifaria");
            tariff.updatedAt = now;
            tariff.isSynced = 0;
            save.tariffs.append(tariff);
        }
    }
    return save;
}

const QStringList& CatalogueRules::serviceCategories()
{
    static const QStringList categories = {
        QStringLiteral("Tours & Lanchas"),         QStringLiteral("Bienestar & Spa"),
        QStringLiteral("Restaurante & Alimentos"), QStringLiteral("Lavandería"),
        QStringLiteral("Traslados & Transporte"),  QStringLiteral("Alquileres & Equipos"),
        QStringLiteral("Otros Servicios"),
    };
    return categories;
}

const QStringList& CatalogueRules::servicePricingModes()
{
    static const QStringList modes = {
        QStringLiteral("Por Persona"),  QStringLiteral("Por Grupo / Lancha"), QStringLiteral("Por Día"),
        QStringLiteral("Por Hora"),     QStringLiteral("Por Sesión"),         QStringLiteral("Por Carga / Kilo"),
        QStringLiteral("Por Servicio"),
    };
    return modes;
}

namespace {
using Keywords = QList<std::pair<const char*, const char*>>;

QString normalize(const QString& text, const QStringList& values, const Keywords& keywords, const QString& fallback)
{
    for (const QString& value : values) {
        if (value.toLower() == text.toLower())
            return value;
    }
    for (const auto& [keyword, value] : keywords) {
        if (text.contains(QString::fromUtf8(keyword)))
            return QString::fromUtf8(value);
    }
    return fallback;
}
} // namespace

QString CatalogueRules::normalizeServiceCategory(const QString& text)
{
    static const Keywords keywords = {
        {"Tour", "Tours & Lanchas"},
        {"Lancha", "Tours & Lanchas"},
        {"Spa", "Bienestar & Spa"},
        {"Bienestar", "Bienestar & Spa"},
        {"Masaje", "Bienestar & Spa"},
        {"Rest", "Restaurante & Alimentos"},
        {"Aliment", "Restaurante & Alimentos"},
        {"Comida", "Restaurante & Alimentos"},
        {"Lavand", "Lavandería"},
        {"Traslado", "Traslados & Transporte"},
        {"Transporte", "Traslados & Transporte"},
        {"Alquiler", "Alquileres & Equipos"},
    };
    return normalize(text, serviceCategories(), keywords, QStringLiteral("Otros Servicios"));
}

QString CatalogueRules::normalizeServicePricing(const QString& text)
{
    static const Keywords keywords = {
        {"Persona", "Por Persona"},
        {"Grupo", "Por Grupo / Lancha"},
        {"Lancha", "Por Grupo / Lancha"},
        {"Día", "Por Día"},
        {"Dia", "Por Día"},
        {"Hora", "Por Hora"},
        {"Sesión", "Por Sesión"},
        {"Sesion", "Por Sesión"},
        {"Carga", "Por Carga / Kilo"},
        {"Kilo", "Por Carga / Kilo"},
        {"Prenda", "Por Carga / Kilo"},
    };
    return normalize(text, servicePricingModes(), keywords, QStringLiteral("Por Servicio"));
}

double CatalogueRules::marginPercent(double priceUsd, double costUsd)
{
    if (costUsd <= 0)
        return 100.0;
    return (priceUsd - costUsd) / costUsd * 100.0;
}

QString CatalogueRules::proposedSku(qint64 epochMilliseconds)
{
    return QStringLiteral("759") + QString::number(epochMilliseconds).mid(7);
}

QString CatalogueRules::proposedSupplyCode(qint64 epochMilliseconds)
{
    return QStringLiteral("INS-") + QString::number(epochMilliseconds).mid(8);
}

QString CatalogueRules::storedNumberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString CatalogueRules::shortestStockText(double value)
{
    QString text = storedNumberText(value);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString CatalogueRules::seasonRangeProblem(const std::optional<QString>& start, const std::optional<QString>& end)
{
    if (!start || !end)
        return QString();
    const QDate first = QDate::fromString(*start, Qt::ISODate);
    const QDate last = QDate::fromString(*end, Qt::ISODate);
    if (first.isValid() && last.isValid() && last < first)
        return QStringLiteral("La fecha de fin no puede ser anterior a la de inicio");
    return QString();
}

bool CatalogueRules::sameName(const QString& a, const QString& b)
{
    return TextFold::nameKey(a) == TextFold::nameKey(b);
}

const Room* CatalogueRules::roomWithNumber(const QList<Room>& rooms, const QString& number, const QString& exceptId)
{
    for (const Room& room : rooms) {
        if (room.id != exceptId && sameName(room.roomNumber, number))
            return &room;
    }
    return nullptr;
}

QString CatalogueRules::duplicateRoomMessage(const Room& existing)
{
    QString text = QStringLiteral("Ya existe la habitación \"%1\"").arg(existing.roomNumber);
    if (!existing.name.trimmed().isEmpty())
        text += QStringLiteral(" (%1)").arg(existing.name.trimmed());
    return text + QLatin1Char('.');
}

const JobPositionModel* CatalogueRules::positionWithTitle(const QList<JobPositionModel>& positions,
                                                          const QString& title, const QString& exceptId)
{
    for (const JobPositionModel& position : positions) {
        if (position.id != exceptId && sameName(position.title, title))
            return &position;
    }
    return nullptr;
}

QString CatalogueRules::duplicatePositionMessage(const JobPositionModel& existing)
{
    QString text = QStringLiteral("Ya existe el cargo \"%1\"").arg(existing.title);
    if (!existing.department.trimmed().isEmpty())
        text += QStringLiteral(" (%1)").arg(existing.department.trimmed());
    return text + QLatin1Char('.');
}

const Guest* CatalogueRules::guestWithDocument(const GuestList& guests, const QString& type, const QString& number,
                                               const QString& exceptId)
{
    if (number.trimmed().isEmpty())
        return nullptr;
    for (const Guest& guest : guests) {
        if (guest.id != exceptId && sameName(guest.documentType, type) && sameName(guest.documentNumber, number))
            return &guest;
    }
    return nullptr;
}

QString CatalogueRules::duplicateGuestMessage(const Guest& existing)
{
    return QStringLiteral("Ya existe el huésped \"%1\" con el documento %2.")
        .arg(existing.fullName().trimmed(), existing.fullDocument());
}

const RolePermissionModel* CatalogueRules::roleWithKey(const QList<RolePermissionModel>& roles, const QString& key)
{
    for (const RolePermissionModel& role : roles) {
        if (sameName(role.roleKey, key))
            return &role;
    }
    return nullptr;
}

QString CatalogueRules::duplicateRoleMessage(const RolePermissionModel& existing)
{
    return QStringLiteral("Ya existe el rol \"%1\" con la clave \"%2\".").arg(existing.roleName, existing.roleKey);
}

namespace {
// The first record of `list` (not `exceptId`) whose `field` reads as `name`.
template <typename T>
const T* bearing(const QList<T>& list, QString T::*field, const QString& name, const QString& exceptId)
{
    if (TextFold::nameKey(name).isEmpty())
        return nullptr;
    for (const T& record : list) {
        if (record.id != exceptId && CatalogueRules::sameName(record.*field, name))
            return &record;
    }
    return nullptr;
}
} // namespace

std::optional<QString> CatalogueRules::roleNameRefusal(const QList<RolePermissionModel>& roles, const QString& name,
                                                       const QString& exceptId)
{
    if (const RolePermissionModel* existing = bearing(roles, &RolePermissionModel::roleName, name, exceptId))
        return QStringLiteral("Ya existe el rol \"%1\" (clave \"%2\").").arg(existing->roleName, existing->roleKey);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::planNameRefusal(const QList<PlanModel>& plans, const QString& name,
                                                       const QString& exceptId)
{
    if (const PlanModel* existing = bearing(plans, &PlanModel::name, name, exceptId))
        return QStringLiteral("Ya existe el plan \"%1\" (%2).").arg(existing->name, existing->code);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::planCodeRefusal(const QList<PlanModel>& plans, const QString& code,
                                                       const QString& exceptId)
{
    if (const PlanModel* existing = bearing(plans, &PlanModel::code, code, exceptId))
        return QStringLiteral("El código \"%1\" ya pertenece al plan \"%2\".").arg(existing->code, existing->name);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::seasonNameRefusal(const QList<SeasonModel>& seasons, const QString& name,
                                                         const QString& exceptId)
{
    if (const SeasonModel* existing = bearing(seasons, &SeasonModel::name, name, exceptId))
        return QStringLiteral("Ya existe la temporada \"%1\" (%2).").arg(existing->name, existing->code);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::productNameRefusal(const QList<ProductModel>& products, const QString& name,
                                                          const QString& exceptId)
{
    if (const ProductModel* existing = bearing(products, &ProductModel::name, name, exceptId))
        return QStringLiteral("Ya existe el producto \"%1\" (SKU %2).").arg(existing->name, existing->sku);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::productSkuRefusal(const QList<ProductModel>& products, const QString& sku,
                                                         const QString& exceptId)
{
    if (const ProductModel* existing = bearing(products, &ProductModel::sku, sku, exceptId))
        return QStringLiteral("El SKU \"%1\" ya pertenece al producto \"%2\".").arg(existing->sku, existing->name);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::serviceNameRefusal(const QList<ServiceModel>& services, const QString& name,
                                                          const QString& exceptId)
{
    if (const ServiceModel* existing = bearing(services, &ServiceModel::name, name, exceptId))
        return QStringLiteral("Ya existe el servicio \"%1\" (%2).").arg(existing->name, existing->category);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::supplyNameRefusal(const QList<SupplyModel>& supplies, const QString& name,
                                                         const QString& exceptId)
{
    if (const SupplyModel* existing = bearing(supplies, &SupplyModel::name, name, exceptId))
        return QStringLiteral("Ya existe el insumo \"%1\" (código %2).").arg(existing->name, existing->code);
    return std::nullopt;
}

std::optional<QString> CatalogueRules::supplyCodeRefusal(const QList<SupplyModel>& supplies, const QString& code,
                                                         const QString& exceptId)
{
    if (const SupplyModel* existing = bearing(supplies, &SupplyModel::code, code, exceptId))
        return QStringLiteral("El código \"%1\" ya pertenece al insumo \"%2\".").arg(existing->code, existing->name);
    return std::nullopt;
}

const UserModel* CatalogueRules::userWithEmail(const QList<UserModel>& users, const QString& email,
                                               const QString& exceptId)
{
    for (const UserModel& user : users) {
        if (user.id != exceptId && sameName(user.email, email))
            return &user;
    }
    return nullptr;
}

QString CatalogueRules::duplicateUserMessage(const UserModel& existing)
{
    return QStringLiteral("Ya existe el usuario \"%1\" con el correo \"%2\".").arg(existing.name, existing.email);
}
