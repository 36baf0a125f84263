#include "screens/masters/PlansScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/PlanDialog.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"
#include "widgets/FlowLayout.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>

PlansScreen::PlansScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Gestión de Planes de Hospedaje"),
                       QStringLiteral("Configure planes (Solo Habitación, Desayuno Incluido, Todo Incluido), sus "
                                      "servicios/productos integrados y su señalización visual"),
                       QStringLiteral("Nuevo Plan"), QStringLiteral("No hay planes registrados")},
                      parent)
{
    setObjectName(QStringLiteral("plansScreen"));
    followLists({StoreList::Plans});
    refreshRows();
}

void PlansScreen::fillRows()
{
    for (const PlanModel& plan : store().catalogues().plans()) {
        auto* row = new CatalogueRow(plan.id, plan.name);
        row->setTile(CatalogueStyle::planIcon(plan.displayIcon()), plan.displayColor());
        row->setCode(plan.code);
        row->setSecondary(plan.description.isEmpty() ? QStringLiteral("Sin descripción") : plan.description);
        const bool perPerson = plan.pricingBasis == QLatin1String("per_person");
        row->addBadge(perPerson ? QStringLiteral("👤 Por Persona / Noche")
                                : QStringLiteral("🛏️ Por Habitación / Noche"),
                      perPerson ? ShellPalette::violet() : ShellPalette::sky());
        auto* items = new QWidget;
        items->setObjectName(QStringLiteral("planItems"));
        auto* flow = new FlowLayout(items, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        if (plan.items.isEmpty()) {
            QLabel* none = CatalogueStyle::mutedLabel(QStringLiteral("Solo hospedaje (sin extras)"), items);
            QFont italic = none->font();
            italic.setItalic(true);
            none->setFont(italic);
            flow->addWidget(none);
        }
        for (const PlanItemModel& item : plan.items) {
            flow->addWidget(CatalogueStyle::badge(item.itemName + QStringLiteral(" (") +
                                                      MoneyText::fixed(item.quantity, 0) + QLatin1Char(')'),
                                                  ShellPalette::emerald(), items));
        }
        items->setMaximumWidth(320);
        row->addTrailing(items);
        const auto stored = [this]() -> const QList<PlanModel>& { return store().catalogues().plans(); };
        row->addEditDelete(
            QStringLiteral("Plan"),
            onStoredRecord(this, stored, plan.id, [this](const PlanModel& current) { openPlanDialog(current); }),
            onStoredRecord(this, stored, plan.id, [this](const PlanModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void PlansScreen::openPlanDialog(const std::optional<PlanModel>& plan)
{
    CatalogueFormDialog::present(new PlanDialog(store().catalogues(), plan, CatalogueFormDialog::hostFor(this)));
}

void PlansScreen::confirmDelete(const PlanModel& plan)
{
    TaveloProvider* provider = &store();
    CatalogueDelete::run(this,
                         {QStringLiteral("Si el plan posee reservaciones asociadas o tarifas configuradas en el "
                                         "tarifario, la eliminación será bloqueada."),
                          QStringLiteral("Plan de Hospedaje"), QStringLiteral("Plan"), false,
                          QStringLiteral("No se puede eliminar el plan.")},
                         plan.name, [provider, plan] { return provider->catalogues().validateAndDeletePlan(plan); });
}
