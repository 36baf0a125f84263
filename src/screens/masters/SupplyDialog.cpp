#include "screens/masters/SupplyDialog.h"

#include "models/Clock.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/StoreCatalogues.h"

#include <QVBoxLayout>

namespace {
using Choices = QList<SupplyDialog::Choice>;

const Choices& newCategories()
{
    static const Choices entries = {
        {QStringLiteral("Combustibles"), QStringLiteral("Combustibles")},
        {QStringLiteral("Químicos Piscina"), QStringLiteral("Químicos Piscina")},
        {QStringLiteral("Limpieza Habitaciones"), QStringLiteral("Limpieza")},
        {QStringLiteral("Mantenimiento General"), QStringLiteral("Mantenimiento")},
        {QStringLiteral("Lencería & Lavandería"), QStringLiteral("Lencería")},
    };
    return entries;
}

const Choices& editCategories()
{
    static const Choices entries = {
        {QStringLiteral("Combustibles"), QStringLiteral("Combustibles")},
        {QStringLiteral("Químicos Piscina"), QStringLiteral("Químicos Piscina")},
        {QStringLiteral("Limpieza Habitaciones"), QStringLiteral("Limpieza Habitaciones")},
        {QStringLiteral("Mantenimiento General"), QStringLiteral("Mantenimiento General")},
        {QStringLiteral("Lencería & Lavandería"), QStringLiteral("Lencería & Lavandería")},
        {QStringLiteral("Alimentos Cocina"), QStringLiteral("Alimentos Cocina")},
    };
    return entries;
}

Choices units(bool edit)
{
    Choices entries;
    for (const char* unit : {"Litros", "Galones", "Kg", "Unidades", "Rollos", "Cajas"})
        entries.append({QString::fromUtf8(unit), QString::fromUtf8(unit)});
    if (edit)
        entries.append({QStringLiteral("Paila"), QStringLiteral("Paila")});
    return entries;
}

// Supplies are counted in litres and kilos as well as units, so their stocks take decimals.
NumberText::Range supplyStock()
{
    NumberText::Range range;
    range.maximum = NumberText::maxCount;
    return range;
}

NewSupply requestOf(const SupplyModel& built)
{
    NewSupply request;
    request.code = built.code;
    request.name = built.name;
    request.category = built.category;
    request.unitMeasure = built.unitMeasure;
    request.currentStock = built.currentStock;
    request.minStock = built.minStock;
    request.maxStock = built.maxStock;
    request.unitCostUsd = built.unitCostUsd;
    request.storageLocation = built.storageLocation;
    return request;
}
} // namespace

SupplyDialog::SupplyDialog(StoreCatalogues& catalogues, const std::optional<SupplyModel>& supply, QWidget* parent)
    : StockFormDialog({supply ? QStringLiteral("Editar Insumo Operativo") : QStringLiteral("Nuevo Insumo Operativo"),
                       supply ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Insumo"), 620,
                       supply.has_value(), supply.has_value()},
                      supply, parent)
{
    setObjectName(QStringLiteral("supplyDialog"));

    QList<QVBoxLayout*> first = addColumns(2);
    const QString code = supply ? supply->code : CatalogueRules::proposedSupplyCode(Clock::now().toMSecsSinceEpoch());
    m_code = addLineField(supply ? QStringLiteral("Código") : QStringLiteral("Código / Ref"), code,
                          QStringLiteral("codeField"), true, QString(), first[0]);
    m_name = addLineField(supply ? QStringLiteral("Nombre del Insumo / Material") : QStringLiteral("Nombre del Insumo"),
                          supply ? supply->name : QString(), QStringLiteral("nameField"), true,
                          supply ? QString() : QStringLiteral("ej. Gasoil Planta"), first[1]);

    QList<QVBoxLayout*> second = addColumns(2);
    m_category = addChoice(QStringLiteral("Categoría"), supply ? editCategories() : newCategories(),
                           supply ? supply->category : QStringLiteral("Combustibles"), QStringLiteral("categoryField"),
                           second[0]);
    m_unit = addChoice(QStringLiteral("Unidad"), units(supply.has_value()),
                       supply ? supply->unitMeasure : QStringLiteral("Litros"), QStringLiteral("unitField"), second[1]);

    addStockFields({supply ? QStringLiteral("Existencia Actual") : QStringLiteral("Existencia Inicial"),
                    supply ? QStringLiteral("Stock Mínimo (Alerta)") : QStringLiteral("Stock Mínimo"), "10", "5", "50",
                    5.0, 50.0, supplyStock()});
    QList<QVBoxLayout*> fourth = addColumns(2);
    m_cost = addNumberField(supply ? QStringLiteral("Costo Unitario ($)") : QStringLiteral("Costo Unitario ($ USD)"),
                            supply ? MoneyText::fixed(supply->unitCostUsd, 2) : QStringLiteral("0.00"),
                            QStringLiteral("costField"),
                            supply ? std::optional<double>(supply->unitCostUsd) : std::nullopt, 0.0,
                            NumberText::usd(), false, fourth[0], QStringLiteral("$ "));
    m_location = addLineField(QStringLiteral("Ubicación / Depósito"),
                              supply ? supply->storageLocation : QStringLiteral("Depósito Principal"),
                              QStringLiteral("locationField"), false, QString(), fourth[1]);

    StoreCatalogues* part = &catalogues;
    setGate([this, part] {
        const QString ownId = m_original ? m_original->id : QString();
        const std::optional<QString> code = CatalogueRules::supplyCodeRefusal(part->supplies(), m_code->text(), ownId);
        const std::optional<QString> name = CatalogueRules::supplyNameRefusal(part->supplies(), m_name->text(), ownId);
        setMessage(m_code, code.value_or(QString()));
        setMessage(m_name, name.value_or(QString()));
        return !code && !name;
    });
    setStockSave(
        QStringLiteral("Insumo"), [this, part]() { return part->updateSupply(buildSupply()); },
        [this, part]() { return part->addSupply(requestOf(buildSupply())); });
}

SupplyModel SupplyDialog::buildSupply() const
{
    SupplyModel supply = commonRecord();
    supply.code = m_code->text().trimmed();
    supply.unitCostUsd = m_cost.value();
    const QString location = m_location->text().trimmed();
    supply.storageLocation = m_original && location.isEmpty() ? QStringLiteral("Depósito General") : location;
    return supply;
}
