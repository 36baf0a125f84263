#include "screens/masters/SeasonsScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/SeasonDialog.h"

#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>

SeasonsScreen::SeasonsScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Gestión de Temporadas"),
                       QStringLiteral("Definición de períodos por rango de fechas (ej. Carnaval, Navidad) o días "
                                      "recurrentes (ej. Fines de semana)"),
                       QStringLiteral("Nueva Temporada"), QStringLiteral("No hay temporadas registradas")},
                      parent)
{
    setObjectName(QStringLiteral("seasonsScreen"));
    followLists({StoreList::Seasons});
    refreshRows();
}

void SeasonsScreen::fillRows()
{
    for (const SeasonModel& season : store().catalogues().seasons()) {
        const bool range = season.type == QLatin1String("date_range");
        auto* row = new CatalogueRow(season.id, season.name);
        if (range)
            row->setTile(Icons::Icon::DateRange, ShellPalette::sky());
        else
            row->setTile(Icons::Icon::WeekCalendar, ShellPalette::amber());
        row->setCode(season.code);
        const QString notes = season.description.value_or(QString());
        row->setSecondary(notes.isEmpty() ? QStringLiteral("Sin notas adicionales") : notes);
        row->addBadge(range ? QStringLiteral("📅 Rango de Fechas") : QStringLiteral("🔁 Días Recurrentes"),
                      range ? ShellPalette::sky() : ShellPalette::amber());
        QLabel* condition = CatalogueStyle::mutedLabel(season.conditionSummary());
        condition->setObjectName(QStringLiteral("conditionText"));
        row->addTrailing(condition);
        row->addBadge(season.isActive ? QStringLiteral("Activa") : QStringLiteral("Inactiva"),
                      season.isActive ? ShellPalette::emerald() : ShellPalette::rose());
        const auto stored = [this]() -> const QList<SeasonModel>& { return store().catalogues().seasons(); };
        row->addEditDelete(
            QStringLiteral("Temporada"),
            onStoredRecord(this, stored, season.id, [this](const SeasonModel& current) { openSeasonDialog(current); }),
            onStoredRecord(this, stored, season.id, [this](const SeasonModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void SeasonsScreen::openSeasonDialog(const std::optional<SeasonModel>& season)
{
    CatalogueFormDialog::present(new SeasonDialog(store().catalogues(), season, CatalogueFormDialog::hostFor(this)));
}

void SeasonsScreen::confirmDelete(const SeasonModel& season)
{
    TaveloProvider* provider = &store();
    CatalogueDelete::run(this,
                         {QStringLiteral("Si la temporada posee reservaciones asociadas o tarifas configuradas en el "
                                         "tarifario, la eliminación será bloqueada para evitar inconsistencias."),
                          QStringLiteral("Temporada"), QStringLiteral("Temporada"), true,
                          QStringLiteral("No se puede eliminar la temporada.")},
                         season.name, [provider, season] { return provider->catalogues().validateAndDeleteSeason(season); });
}
