#include "screens/masters/ServicesScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/ServiceDialog.h"

#include "core/theme/ShellPalette.h"
#include "models/Money.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>
#include <QVBoxLayout>

ServicesScreen::ServicesScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Catálogo de Servicios & Tarifas"),
                       QStringLiteral("Paseos en lancha, masajes, lavandería, alquileres y comisiones a terceros"),
                       QStringLiteral("Nuevo Servicio"), QStringLiteral("No hay servicios registrados")},
                      parent)
{
    setObjectName(QStringLiteral("servicesScreen"));
    followLists({StoreList::Services, StoreList::Property});
    refreshRows();
}

void ServicesScreen::fillRows()
{
    const double rate = store().exchangeRate();
    for (const ServiceModel& service : store().catalogues().services()) {
        auto* row = new CatalogueRow(service.id, service.name);
        row->setTile(Icons::Icon::RoomService, ShellPalette::violet());
        const QString description = service.description.value_or(QString());
        row->setSecondary(description.isEmpty() ? QStringLiteral("Sin descripción") : description);
        row->addBadge(service.category, ShellPalette::sky());
        QLabel* pricing = CatalogueStyle::mutedLabel(service.pricingType);
        pricing->setObjectName(QStringLiteral("pricingText"));
        row->addTrailing(pricing);
        row->addTrailing(CatalogueStyle::twoLines(MoneyText::usd(service.priceUsd),
                                                  MoneyText::ves(Money::times(service.priceUsd, rate)), QStringLiteral("price"), 120,
                                                  Qt::AlignRight));
        const auto stored = [this]() -> const QList<ServiceModel>& { return store().catalogues().services(); };
        row->addEditDelete(
            QStringLiteral("Servicio"),
            onStoredRecord(this, stored, service.id,
                           [this](const ServiceModel& current) { openServiceDialog(current); }),
            onStoredRecord(this, stored, service.id, [this](const ServiceModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void ServicesScreen::openServiceDialog(const std::optional<ServiceModel>& service)
{
    CatalogueFormDialog::present(new ServiceDialog(store().catalogues(), service, CatalogueFormDialog::hostFor(this)));
}

void ServicesScreen::confirmDelete(const ServiceModel& service)
{
    TaveloProvider* provider = &store();
    CatalogueDelete::run(this,
                         {QStringLiteral("Si el servicio ya ha sido facturado o cargado en folios de huéspedes, la "
                                         "eliminación será rechazada para proteger la contabilidad."),
                          QStringLiteral("Servicio"), QStringLiteral("Servicio"), false,
                          QStringLiteral("No se puede eliminar el servicio.")},
                         service.name, [provider, service] { return provider->catalogues().validateAndDeleteService(service); });
}
