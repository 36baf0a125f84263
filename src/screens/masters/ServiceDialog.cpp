#include "screens/masters/ServiceDialog.h"

#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreCatalogues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// An empty cost field means no direct cost.
NumberText::Range costRange()
{
    NumberText::Range range = NumberText::usd();
    range.whenEmpty = 0.0;
    return range;
}
std::optional<QString> optionalText(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}
} // namespace

ServiceDialog::ServiceDialog(StoreCatalogues& catalogues, const std::optional<ServiceModel>& service, QWidget* parent)
    : CatalogueFormDialog(
          {service ? QStringLiteral("Editar Servicio / Actividad") : QStringLiteral("Nuevo Servicio & Tarifa"),
           service ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Servicio"), 520, service.has_value()},
          parent),
      m_original(service)
{
    setObjectName(QStringLiteral("serviceDialog"));
    m_name = addLineField(QStringLiteral("Nombre del Servicio"), service ? service->name : QString(),
                          QStringLiteral("nameField"), true);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryField"));
    m_category->addItems(CatalogueRules::serviceCategories());
    m_category->setCurrentText(service ? CatalogueRules::normalizeServiceCategory(service->category)
                                       : CatalogueRules::serviceCategories().first());
    addField(QStringLiteral("Categoría"), m_category, left);
    m_pricing = new QComboBox(this);
    m_pricing->setObjectName(QStringLiteral("pricingField"));
    m_pricing->addItems(CatalogueRules::servicePricingModes());
    m_pricing->setCurrentText(service ? CatalogueRules::normalizeServicePricing(service->pricingType)
                                      : CatalogueRules::servicePricingModes().first());
    addField(service ? QStringLiteral("Modalidad de Cobro") : QStringLiteral("Modalidad de Tarifa"), m_pricing, right);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    form()->addLayout(lists);

    auto* amounts = new QHBoxLayout;
    auto* priceColumn = new QVBoxLayout;
    auto* costColumn = new QVBoxLayout;
    m_price = addLineField(QStringLiteral("Precio al Público ($ USD)"),
                           service ? MoneyText::fixed(service->priceUsd, 2) : QString(), QStringLiteral("priceField"),
                           true, QStringLiteral("$ "), priceColumn);
    m_cost = addLineField(QStringLiteral("Costo Directo Estimado ($)"),
                          service ? MoneyText::fixed(service->costUsd, 2) : QStringLiteral("0.00"),
                          QStringLiteral("costField"), false, QStringLiteral("$ "), costColumn);
    checkNumber(m_price, NumberText::usd());
    checkNumber(m_cost, costRange());
    amounts->addLayout(priceColumn, 1);
    amounts->addLayout(costColumn, 1);
    form()->addLayout(amounts);
    m_description = addLineField(QStringLiteral("Descripción / Lo que incluye"),
                                 service ? service->description.value_or(QString()) : QString(),
                                 QStringLiteral("descriptionField"));
    if (service) {
        m_active = new QCheckBox(QStringLiteral("Servicio Activo para Facturación en Folios"), this);
        m_active->setObjectName(QStringLiteral("activeSwitch"));
        m_active->setChecked(service->isActive);
        form()->addWidget(m_active);
    }

    setGate([this, &catalogues] {
        const QString ownId = m_original ? m_original->id : QString();
        const std::optional<QString> name =
            CatalogueRules::serviceNameRefusal(catalogues.services(), m_name->text(), ownId);
        setMessage(m_name, name.value_or(QString()));
        return !name;
    });
    setFailurePrefix(QStringLiteral("No se pudo guardar el servicio: "));
    if (service) {
        setSavedMessage(
            [this] { return QStringLiteral("Servicio \"%1\" actualizado.").arg(m_name->text().trimmed()); });
        setSaveAction([this, &catalogues]() { return catalogues.updateService(buildService()); });
    } else {
        setSaveAction([this, &catalogues]() {
            const ServiceModel built = buildService();
            NewService request;
            request.name = built.name;
            request.category = built.category;
            request.description = built.description;
            request.pricingType = built.pricingType;
            request.costUsd = built.costUsd;
            request.priceUsd = built.priceUsd;
            return catalogues.addService(request);
        });
    }
}

ServiceModel ServiceDialog::buildService() const
{
    ServiceModel service;
    if (m_original)
        service = *m_original;
    RecordStamp::apply(service, m_original);
    service.name = m_name->text().trimmed();
    service.category = m_category->currentText();
    service.pricingType = m_pricing->currentText();
    service.priceUsd = NumberText::read(m_price->text(), NumberText::usd()).value.value_or(0.0);
    service.costUsd = NumberText::read(m_cost->text(), costRange()).value.value_or(0.0);
    service.description = optionalText(m_description->text());
    if (m_active)
        service.isActive = m_active->isChecked();
    return service;
}
