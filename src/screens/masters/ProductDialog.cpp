#include "screens/masters/ProductDialog.h"

#include "models/Clock.h"
#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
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

// A drop-down whose stored value may lie outside its entries: it then shows no choice.
QComboBox* choiceBox(const QStringList& entries, const QString& current, const QString& objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItems(entries);
    box->setCurrentIndex(int(entries.indexOf(current)));
    return box;
}

QString chosen(const QComboBox* box, const QString& stored)
{
    return box->currentIndex() >= 0 ? box->currentText() : stored;
}
} // namespace

ProductDialog::ProductDialog(TaveloProvider& store, const std::optional<ProductModel>& product, QWidget* parent)
    : CatalogueFormDialog({product ? QStringLiteral("Editar Producto") : QStringLiteral("Nuevo Producto para Venta"),
                           product ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Producto"), 620,
                           product.has_value(), product.has_value()},
                          parent),
      m_original(product)
{
    setObjectName(QStringLiteral("productDialog"));

    QList<QVBoxLayout*> first = addColumns(2);
    const QString sku = product ? product->sku : CatalogueRules::proposedSku(Clock::now().toMSecsSinceEpoch());
    m_sku = addLineField(QStringLiteral("SKU / Código"), sku, QStringLiteral("skuField"), true, QString(), first[0]);
    m_name = addLineField(QStringLiteral("Nombre Comercial"), product ? product->name : QString(),
                          QStringLiteral("nameField"), true,
                          product ? QString() : QStringLiteral("ej. Cerveza Polar Pilsen 355ml"), first[1]);

    QList<QVBoxLayout*> second = addColumns(2);
    m_category = choiceBox(productCategories(), product ? product->category : productCategories().first(),
                           QStringLiteral("categoryField"), this);
    addField(QStringLiteral("Categoría"), m_category, second[0]);
    m_unit = choiceBox(presentations(), product ? product->unitMeasure : presentations().first(),
                       QStringLiteral("unitField"), this);
    addField(QStringLiteral("Presentación"), m_unit, second[1]);

    // An edit shows every figure as stored; a field left as it opened keeps the stored value.
    auto stored = [&](double ProductModel::*field) {
        return product ? std::optional<double>((*product).*field) : std::nullopt;
    };
    auto stockText = [&](double ProductModel::*field, const char* fresh) {
        return product ? CatalogueRules::storedNumberText((*product).*field) : QString::fromLatin1(fresh);
    };
    auto moneyText = [&](double ProductModel::*field, const char* fresh) {
        return product ? MoneyText::fixed((*product).*field, 2) : QString::fromLatin1(fresh);
    };
    QList<QVBoxLayout*> third = addColumns(3);
    m_stock = addNumberField(product ? QStringLiteral("Existencia Actual") : QStringLiteral("Existencia"),
                             stockText(&ProductModel::currentStock, "24"), QStringLiteral("stockField"),
                             stored(&ProductModel::currentStock), 0.0, NumberText::count(), false, third[0]);
    m_min = addNumberField(QStringLiteral("Stock Mínimo"), stockText(&ProductModel::minStock, "6"),
                           QStringLiteral("minField"), stored(&ProductModel::minStock), 5.0, NumberText::count(), false,
                           third[1]);
    m_max = addNumberField(QStringLiteral("Stock Máximo"), stockText(&ProductModel::maxStock, "100"),
                           QStringLiteral("maxField"), stored(&ProductModel::maxStock), 100.0, NumberText::count(),
                           false, third[2]);
    QList<QVBoxLayout*> fourth = addColumns(2);
    m_cost = addNumberField(QStringLiteral("Costo Compra ($)"), moneyText(&ProductModel::costUsd, "1.00"),
                            QStringLiteral("costField"), stored(&ProductModel::costUsd), 0.0, NumberText::usd(), false, fourth[0],
                            QStringLiteral("$ "));
    m_price = addNumberField(QStringLiteral("Precio Venta ($)"), moneyText(&ProductModel::priceUsd, "2.00"),
                             QStringLiteral("priceField"), stored(&ProductModel::priceUsd), 0.0, NumberText::usd(), true, fourth[1],
                             QStringLiteral("$ "));

    if (product) {
        auto* flags = new QHBoxLayout;
        m_taxable = new QCheckBox(QStringLiteral("Aplica IVA (16%)"), this);
        m_taxable->setObjectName(QStringLiteral("taxableSwitch"));
        m_taxable->setChecked(product->isTaxable);
        m_active = new QCheckBox(QStringLiteral("Producto Activo para Venta"), this);
        m_active->setObjectName(QStringLiteral("activeSwitch"));
        m_active->setChecked(product->isActive);
        flags->addWidget(m_taxable);
        flags->addWidget(m_active);
        form()->addLayout(flags);
        setSavedMessage(
            [this] { return QStringLiteral("Producto \"%1\" actualizado.").arg(m_name->text().trimmed()); });
        setSaveAction([this, &store]() { return store.catalogues().updateProduct(buildProduct()); });
    } else {
        setSaveAction([this, &store]() {
            const ProductModel built = buildProduct();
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
            return store.catalogues().addProduct(request);
        });
    }
}

ProductModel ProductDialog::buildProduct() const
{
    ProductModel product;
    if (m_original)
        product = *m_original;
    RecordStamp::apply(product, m_original);
    product.sku = m_sku->text().trimmed();
    product.name = m_name->text().trimmed();
    product.category = chosen(m_category, product.category);
    product.unitMeasure = chosen(m_unit, product.unitMeasure);
    product.currentStock = m_stock.value();
    product.minStock = m_min.value();
    product.maxStock = m_max.value();
    product.costUsd = m_cost.value();
    product.priceUsd = m_price.value();
    if (m_taxable)
        product.isTaxable = m_taxable->isChecked();
    if (m_active)
        product.isActive = m_active->isChecked();
    return product;
}
