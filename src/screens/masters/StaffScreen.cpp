#include "screens/masters/StaffScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/StaffDialog.h"
#include "screens/masters/StaffPhoto.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"
#include "widgets/StoredRecordAction.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
QString statusLabel(const QString& status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("Activo");
    if (status == QLatin1String("vacation"))
        return QStringLiteral("En Vacaciones");
    if (status == QLatin1String("leave"))
        return QStringLiteral("Reposo");
    if (status == QLatin1String("inactive"))
        return QStringLiteral("Inactivo");
    return status;
}
} // namespace

StaffScreen::StaffScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Maestro de Personal & Empleados"),
                       QStringLiteral("Registro de colaboradores, cargos, salarios, turnos y condiciones de trabajo"),
                       QStringLiteral("Registrar Empleado"), QStringLiteral("No hay personal registrado")},
                      parent)
{
    setObjectName(QStringLiteral("staffScreen"));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Buscar empleado por nombre, cédula o cargo..."));
    m_search->setAccessibleName(QStringLiteral("Buscar empleado"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(Icons::Icon::FilterList, ShellPalette::secondaryText()),
                        QLineEdit::LeadingPosition);
    addPanel(m_search);
    // The list shown answers the store's last search: the box starts with it.
    m_search->setText(store.catalogues().staffSearch());
    // Every change searches at once; each answer replaces the store's staff list.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { this->store().catalogues().searchStaff(text); });
    followLists({StoreList::Staff});
    refreshRows();
}

void StaffScreen::fillRows()
{
    // An empty answer to a search says that nobody matched, not that nobody is registered.
    setEmptyText(m_search->text().trimmed().isEmpty()
                     ? QStringLiteral("No hay personal registrado")
                     : QStringLiteral("Ningún empleado coincide con \"") + m_search->text().trimmed() +
                           QStringLiteral("\""));
    for (const StaffModel& employee : store().catalogues().staff()) {
        auto* row = new CatalogueRow(employee.id, employee.fullName());
        row->setTileWidget(StaffPhoto::avatar(employee.photoPath, employee.firstName, 44));
        row->setSecondary(QStringLiteral("Cédula: ") + employee.fullDocument() + QStringLiteral(" • Tel: ") +
                          employee.phone);
        row->addTrailing(CatalogueStyle::twoLines(employee.roleTitle, QStringLiteral("Ingreso: ") + employee.hireDate,
                                                  QStringLiteral("position"), 190, Qt::AlignLeft));
        row->addTrailing(CatalogueStyle::twoLines(MoneyText::usd(employee.salaryAmount), employee.salaryType,
                                                  QStringLiteral("salary"), 110, Qt::AlignRight));
        row->addBadge(statusLabel(employee.status),
                      employee.status == QLatin1String("active") ? ShellPalette::emerald() : ShellPalette::amber());
        const auto stored = [this]() -> const QList<StaffModel>& { return store().catalogues().staff(); };
        row->addEditDelete(
            QStringLiteral("Empleado"),
            onStoredRecord(this, stored, employee.id, [this](const StaffModel& current) { openStaffDialog(current); }),
            onStoredRecord(this, stored, employee.id, [this](const StaffModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void StaffScreen::openStaffDialog(const std::optional<StaffModel>& employee)
{
    CatalogueFormDialog::present(new StaffDialog(store().catalogues(), employee, CatalogueFormDialog::hostFor(this)));
}

void StaffScreen::confirmDelete(const StaffModel& employee)
{
    TaveloProvider* provider = &store();
    CatalogueDelete::run(this,
                         {QStringLiteral("Solo se pueden eliminar empleados que ya se encuentren inactivos. Si el "
                                         "empleado está activo, debe primero editarlo y cambiar su estado."),
                          QStringLiteral("Empleado"), QStringLiteral("Empleado"), false,
                          QStringLiteral("No se puede eliminar el empleado.")},
                         employee.firstName + QLatin1Char(' ') + employee.lastName,
                         [provider, employee] { return provider->catalogues().validateAndDeleteStaff(employee); });
}
