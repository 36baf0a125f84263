#include "screens/masters/PositionDialog.h"

#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreCatalogues.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// An empty salary field means no salary yet.
NumberText::Range salaryRange()
{
    NumberText::Range range = NumberText::usd();
    range.whenEmpty = 0.0;
    return range;
}

} // namespace

PositionDialog::PositionDialog(StoreCatalogues& catalogues, const std::optional<JobPositionModel>& position, QWidget* parent)
    : CatalogueFormDialog(
          {position ? QStringLiteral("Editar Cargo / Puesto") : QStringLiteral("Nuevo Cargo / Puesto de Trabajo"),
           position ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Cargo"), 500},
          parent),
      m_original(position)
{
    setObjectName(QStringLiteral("positionDialog"));
    m_title = addLineField(position ? QStringLiteral("Título del Cargo")
                                    : QStringLiteral("Título del Cargo (ej. Recepcionista, Botones, Chofer)"),
                           position ? position->title : QString(), QStringLiteral("titleField"), true);

    auto* line = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    m_department = addLineField(QStringLiteral("Departamento / Área"),
                                position ? position->department : QStringLiteral("Operaciones"),
                                QStringLiteral("departmentField"), true, QString(), left);
    m_payMode = new QComboBox(this);
    m_payMode->setObjectName(QStringLiteral("payModeField"));
    for (const CatalogueRules::PayMode& mode : CatalogueRules::payModes())
        m_payMode->addItem(mode.label, mode.value);
    // A stored mode outside the list shows no choice and is saved back unless another is picked.
    m_payMode->setCurrentIndex(m_payMode->findData(position ? position->salaryType : QStringLiteral("Quincenal")));
    addField(QStringLiteral("Frecuencia de Pago Base"), m_payMode, right);
    line->addLayout(left, 1);
    line->addLayout(right, 1);
    form()->addLayout(line);

    m_salary = addLineField(QStringLiteral("Sueldo Base Estimado ($ USD)"),
                            position ? MoneyText::fixed(position->baseSalary, 2) : QStringLiteral("250.00"),
                            QStringLiteral("salaryField"), false, QStringLiteral("$ "));
    m_salary->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    checkNumber(m_salary, salaryRange());
    m_description = addLineField(QStringLiteral("Descripción / Responsabilidades Principales"),
                                 position ? position->description.value_or(QString()) : QString(),
                                 QStringLiteral("descriptionField"));

    setGate([this, &catalogues] {
        const QString ownId = m_original ? m_original->id : QString();
        const JobPositionModel* existing = CatalogueRules::positionWithTitle(catalogues.jobPositions(), m_title->text(), ownId);
        setMessage(m_title, existing ? CatalogueRules::duplicatePositionMessage(*existing) : QString());
        return existing == nullptr;
    });
    setFailurePrefix(QStringLiteral("No se pudo guardar el cargo: "));
    setSaveAction([this, &catalogues]() {
        const JobPositionModel built = buildPosition();
        return m_original ? catalogues.updateJobPosition(built) : catalogues.addJobPosition(built);
    });
}

JobPositionModel PositionDialog::buildPosition() const
{
    JobPositionModel position;
    if (m_original)
        position = *m_original;
    else
        position.isActive = true;
    RecordStamp::apply(position, m_original);
    position.title = m_title->text().trimmed();
    position.department = m_department->text().trimmed();
    const QString description = m_description->text().trimmed();
    position.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    position.baseSalary = NumberText::read(m_salary->text(), salaryRange()).value.value_or(0.0);
    if (m_payMode->currentIndex() >= 0)
        position.salaryType = m_payMode->currentData().toString();
    return position;
}
