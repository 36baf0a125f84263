#include "screens/masters/ProductDialog.h"

#include "models/Clock.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/StoreCatalogues.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QStringList& productCategories()
{
    static const QStringList categories = {QStringLiteral("Bebidas & Bar"), QStringLiteral("Licores & Botellas"),
                                           QStringLiteral("Minibar & Snacks"), QStringLiteral("Tienda & Souvenirs")};
    return categories;
}

const QStringList& presentations()
{
    static const QStringList units = {QStringLiteral("Lata"), QStringLiteral("Botella"), QStringLiteral("Unidad"),
                                      QStringLiteral("Bolsa"), QStringLiteral("Frasco")};
    return units;
}

NewProduct requestOf(const ProductModel& built)
{
    NewProduct request;
    request.sku = built.sku;
    request.name = built.name;
    request.category = built.category;
    request.unitMeasure = built.unitMeasure;
    request.currentStock = built.currentStock;
    request.minStock = built.minStock;
    request.maxStock = built.maxStock;
    request.costUsd = built.costUsd;
    request.priceUsd = built.priceUsd;
    return request;
}
} // namespace

ProductDialog::ProductDialog(StoreCatalogues& catalogues, double ivaPercent, const std::optional<ProductModel>& product,
                             QWidget* parent)
    : StockFormDialog({product ? QStringLiteral("Editar Producto") : QStringLiteral("Nuevo Producto para Venta"),
                       product ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Producto"), 620,
                       product.has_value(), product.has_value()},
                      product, parent)
{
    setObjectName(QStringLiteral("productDialog"));

    QList<QVBoxLayout*> first = addColumns(2);
    const QString sku = product ? product->sku : CatalogueRules::proposedSku(Clock::now().toMSecsSinceEpoch());
    m_sku = addLineField(QStringLiteral("SKU / Código"), sku, QStringLiteral("skuField"), true, QString(), first[0]);
    m_name = addLineField(QStringLiteral("Nombre Comercial"), product ? product->name : QString(),
                          QStringLiteral("nameField"), true,
                          product ? QString() : QStringLiteral("ej. Cerveza Polar Pilsen 355ml"), first[1]);

    QList<QVBoxLayout*> second = addColumns(2);
    m_category = addChoice(QStringLiteral("Categoría"), plainChoices(productCategories()),
                           product ? product->category : productCategories().first(), QStringLiteral("categoryField"),
                           second[0]);
    m_unit = addChoice(QStringLiteral("Presentación"), plainChoices(presentations()),
                       product ? product->unitMeasure : presentations().first(), QStringLiteral("unitField"),
                       second[1]);

    addStockFields({product ? QStringLiteral("Existencia Actual") : QStringLiteral("Existencia"),
                    QStringLiteral("Stock Mínimo"), "24", "6", "100", 5.0, 100.0, NumberText::count()});
    // An edit shows the prices as stored; a field left as it opened keeps the stored value.
    auto stored = [&](double ProductModel::*field) {
        return product ? std::optional<double>((*product).*field) : std::nullopt;
    };
    auto moneyText = [&](double ProductModel::*field, const char* fresh) {
        return product ? MoneyText::fixed((*product).*field, 2) : QString::fromLatin1(fresh);
    };
    QList<QVBoxLayout*> fourth = addColumns(2);
    m_cost = addNumberField(QStringLiteral("Costo Compra ($)"), moneyText(&ProductModel::costUsd, "1.00"),
                            QStringLiteral("costField"), stored(&ProductModel::costUsd), 0.0, NumberText::usd(), false,
                            fourth[0], QStringLiteral("$ "));
    m_price = addNumberField(QStringLiteral("Precio Venta ($)"), moneyText(&ProductModel::priceUsd, "2.00"),
                             QStringLiteral("priceField"), stored(&ProductModel::priceUsd), 0.0, NumberText::usd(),
                             true, fourth[1], QStringLiteral("$ "));

    if (product) {
        auto* flags = new QHBoxLayout;
        m_taxable = new QCheckBox(QStringLiteral("Aplica IVA (%1%)").arg(CatalogueRules::storedNumberText(ivaPercent)), this);
        m_taxable->setObjectName(QStringLiteral("taxableSwitch"));
        m_taxable->setChecked(product->isTaxable);
        m_active = new QCheckBox(QStringLiteral("Producto Activo para Venta"), this);
        m_active->setObjectName(QStringLiteral("activeSwitch"));
        m_active->setChecked(product->isActive);
        flags->addWidget(m_taxable);
        flags->addWidget(m_active);
        form()->addLayout(flags);
    }
    StoreCatalogues* part = &catalogues;
    setGate([this, part] {
        const QString ownId = m_original ? m_original->id : QString();
        const std::optional<QString> sku = CatalogueRules::productSkuRefusal(part->products(), m_sku->text(), ownId);
        const std::optional<QString> name = CatalogueRules::productNameRefusal(part->products(), m_name->text(), ownId);
        setMessage(m_sku, sku.value_or(QString()));
        setMessage(m_name, name.value_or(QString()));
        return !sku && !name;
    });
    setStockSave(
        QStringLiteral("Producto"), [this, part]() { return part->updateProduct(buildProduct()); },
        [this, part]() { return part->addProduct(requestOf(buildProduct())); });
}

ProductModel ProductDialog::buildProduct() const
{
    ProductModel product = commonRecord();
    product.sku = m_sku->text().trimmed();
    product.costUsd = m_cost.value();
    product.priceUsd = m_price.value();
    if (m_taxable)
        product.isTaxable = m_taxable->isChecked();
    if (m_active)
        product.isActive = m_active->isChecked();
    return product;
}
