#include "screens/masters/SupplyDialog.h"

#include "models/Clock.h"
#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
struct Entry {
    QString stored;
    QString label;
};

const QList<Entry>& newCategories()
{
    static const QList<Entry> entries = {
        {QStringLiteral("Combustibles"), QStringLiteral("Combustibles")},
        {QStringLiteral("Químicos Piscina"), QStringLiteral("Químicos Piscina")},
        {QStringLiteral("Limpieza Habitaciones"), QStringLiteral("Limpieza")},
        {QStringLiteral("Mantenimiento General"), QStringLiteral("Mantenimiento")},
        {QStringLiteral("Lencería & Lavandería"), QStringLiteral("Lencería")},
    };
    return entries;
}

const QList<Entry>& editCategories()
{
    static const QList<Entry> entries = {
        {QStringLiteral("Combustibles"), QStringLiteral("Combustibles")},
        {QStringLiteral("Químicos Piscina"), QStringLiteral("Químicos Piscina")},
        {QStringLiteral("Limpieza Habitaciones"), QStringLiteral("Limpieza Habitaciones")},
        {QStringLiteral("Mantenimiento General"), QStringLiteral("Mantenimiento General")},
        {QStringLiteral("Lencería & Lavandería"), QStringLiteral("Lencería & Lavandería")},
        {QStringLiteral("Alimentos Cocina"), QStringLiteral("Alimentos Cocina")},
    };
    return entries;
}

QList<Entry> units(bool edit)
{
    QList<Entry> entries;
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

// A drop-down of stored values under their labels; a value outside them shows no choice.
QComboBox* choiceBox(const QList<Entry>& entries, const QString& current, const QString& objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (const Entry& entry : entries)
        box->addItem(entry.label, entry.stored);
    box->setCurrentIndex(box->findData(current));
    return box;
}

QString chosen(const QComboBox* box, const QString& stored)
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : stored;
}
} // namespace

SupplyDialog::SupplyDialog(TaveloProvider& store, const std::optional<SupplyModel>& supply, QWidget* parent)
    : CatalogueFormDialog(
          {supply ? QStringLiteral("Editar Insumo Operativo") : QStringLiteral("Nuevo Insumo Operativo"),
           supply ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Insumo"), 620, supply.has_value(),
           supply.has_value()},
          parent),
      m_original(supply)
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
    m_category =
        choiceBox(supply ? editCategories() : newCategories(),
                  supply ? supply->category : QStringLiteral("Combustibles"), QStringLiteral("categoryField"), this);
    addField(QStringLiteral("Categoría"), m_category, second[0]);
    m_unit = choiceBox(units(supply.has_value()), supply ? supply->unitMeasure : QStringLiteral("Litros"),
                       QStringLiteral("unitField"), this);
    addField(QStringLiteral("Unidad"), m_unit, second[1]);

    // An edit shows every figure as stored; a field left as it opened keeps the stored value.
    auto stored = [&](double SupplyModel::*field) {
        return supply ? std::optional<double>((*supply).*field) : std::nullopt;
    };
    auto stockText = [&](double SupplyModel::*field, const char* fresh) {
        return supply ? CatalogueRules::storedNumberText((*supply).*field) : QString::fromLatin1(fresh);
    };
    QList<QVBoxLayout*> third = addColumns(3);
    m_stock = addNumberField(supply ? QStringLiteral("Existencia Actual") : QStringLiteral("Existencia Inicial"),
                             stockText(&SupplyModel::currentStock, "10"), QStringLiteral("stockField"),
                             stored(&SupplyModel::currentStock), 0.0, supplyStock(), false, third[0]);
    m_min = addNumberField(supply ? QStringLiteral("Stock Mínimo (Alerta)") : QStringLiteral("Stock Mínimo"),
                           stockText(&SupplyModel::minStock, "5"), QStringLiteral("minField"),
                           stored(&SupplyModel::minStock), 5.0, supplyStock(), false, third[1]);
    m_max = addNumberField(QStringLiteral("Stock Máximo"), stockText(&SupplyModel::maxStock, "50"),
                           QStringLiteral("maxField"), stored(&SupplyModel::maxStock), 50.0, supplyStock(), false,
                           third[2]);
    QList<QVBoxLayout*> fourth = addColumns(2);
    m_cost = addNumberField(supply ? QStringLiteral("Costo Unitario ($)") : QStringLiteral("Costo Unitario ($ USD)"),
                            supply ? MoneyText::fixed(supply->unitCostUsd, 2) : QStringLiteral("0.00"),
                            QStringLiteral("costField"), stored(&SupplyModel::unitCostUsd), 0.0, NumberText::usd(), false, fourth[0],
                            QStringLiteral("$ "));
    m_location = addLineField(QStringLiteral("Ubicación / Depósito"),
                              supply ? supply->storageLocation : QStringLiteral("Depósito Principal"),
                              QStringLiteral("locationField"), false, QString(), fourth[1]);

    if (supply) {
        setSavedMessage([this] { return QStringLiteral("Insumo \"%1\" actualizado.").arg(m_name->text().trimmed()); });
        setSaveAction([this, &store]() { return store.catalogues().updateSupply(buildSupply()); });
    } else {
        setSaveAction([this, &store]() {
            const SupplyModel built = buildSupply();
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
            return store.catalogues().addSupply(request);
        });
    }
}

SupplyModel SupplyDialog::buildSupply() const
{
    SupplyModel supply;
    if (m_original)
        supply = *m_original;
    RecordStamp::apply(supply, m_original);
    supply.code = m_code->text().trimmed();
    supply.name = m_name->text().trimmed();
    supply.category = chosen(m_category, supply.category);
    supply.unitMeasure = chosen(m_unit, supply.unitMeasure);
    supply.currentStock = m_stock.value();
    supply.minStock = m_min.value();
    supply.maxStock = m_max.value();
    supply.unitCostUsd = m_cost.value();
    const QString location = m_location->text().trimmed();
    supply.storageLocation = m_original && location.isEmpty() ? QStringLiteral("Depósito General") : location;
    return supply;
}
