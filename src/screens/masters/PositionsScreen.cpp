#include "screens/masters/PositionsScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/PositionDialog.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>
#include <QVBoxLayout>

PositionsScreen::PositionsScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Catálogo de Cargos & Puestos de Trabajo"),
                       QStringLiteral("Estructura organizativa, departamentos y perfiles de cargo de la tavelo"),
                       QStringLiteral("Nuevo Cargo"), QStringLiteral("No hay cargos registrados")},
                      parent)
{
    setObjectName(QStringLiteral("positionsScreen"));
    followLists({StoreList::JobPositions});
    refreshRows();
}

void PositionsScreen::fillRows()
{
    for (const JobPositionModel& position : store().catalogues().jobPositions()) {
        auto* row = new CatalogueRow(position.id, position.title);
        row->setTile(Icons::Icon::Work, ShellPalette::sky());
        row->setSecondary(position.description.value_or(QStringLiteral("Sin descripción de funciones")));
        row->addBadge(position.department, ShellPalette::violet());
        row->addTrailing(CatalogueStyle::twoLines(MoneyText::usd(position.baseSalary), position.salaryType,
                                                  QStringLiteral("salary"), 110, Qt::AlignRight));
        const auto stored = [this]() -> const QList<JobPositionModel>& { return store().catalogues().jobPositions(); };
        row->addEditDelete(QStringLiteral("Cargo"),
                           onStoredRecord(this, stored, position.id,
                                          [this](const JobPositionModel& current) { openPositionDialog(current); }),
                           onStoredRecord(this, stored, position.id,
                                          [this](const JobPositionModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void PositionsScreen::openPositionDialog(const std::optional<JobPositionModel>& position)
{
    CatalogueFormDialog::present(new PositionDialog(store().catalogues(), position, CatalogueFormDialog::hostFor(this)));
}

void PositionsScreen::confirmDelete(const JobPositionModel& position)
{
    TaveloProvider* provider = &store();
    const QString id = position.id;
    CatalogueDelete::runUnguarded(
        this,
        {QStringLiteral("Verifique que ningún empleado tenga actualmente este cargo asignado antes de eliminarlo."),
         QStringLiteral("Cargo"), QStringLiteral("Cargo"), false, QString()},
        position.title, [provider, id] { return provider->catalogues().deleteJobPosition(id); });
}
