#include "screens/masters/SeasonDialog.h"

#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "models/CalendarDays.h"
#include "models/Clock.h"
#include "models/FormRules.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreCatalogues.h"
#include "widgets/DatePickerField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2035, 1, 1);
// The day before the range stands for "no day chosen" and shows "Seleccionar".
const QDate kNoDay = kFirstDay.addDays(-1);

DatePickerField* dateField(const std::optional<QDate>& day, QWidget* parent)
{
    auto* field = new DatePickerField(parent);
    field->setRange(kNoDay, kLastDay);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    field->setSpecialValueText(QStringLiteral("Seleccionar"));
    field->setDate(day && day->isValid() ? *day : kNoDay);
    return field;
}

std::optional<QDate> storedDay(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return CalendarDays::fromStored(*text);
}

std::optional<QString> chosenDay(const DatePickerField* field)
{
    if (field->date() == kNoDay || !field->date().isValid())
        return std::nullopt;
    return CalendarDays::stored(field->date());
}

const QStringList& dayNames()
{
    static const QStringList names = {QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mié"),
                                      QStringLiteral("Jue"), QStringLiteral("Vie"), QStringLiteral("Sáb"),
                                      QStringLiteral("Dom")};
    return names;
}
} // namespace

SeasonDialog::SeasonDialog(StoreCatalogues& catalogues, const std::optional<SeasonModel>& season, QWidget* parent)
    : CatalogueFormDialog({season ? QStringLiteral("Editar Temporada") : QStringLiteral("Nueva Temporada"),
                           season ? QStringLiteral("Guardar Cambios") : QStringLiteral("Crear Temporada"), 520, true,
                           true},
                          parent),
      m_original(season)
{
    setObjectName(QStringLiteral("seasonDialog"));
    const QDate today = Clock::today();

    const QString code =
        season ? season->code
               : CatalogueRules::proposedCode(QStringLiteral("TEMP"), today.year(), catalogues.seasons().size());
    m_code = addLineField(QStringLiteral("Código"), code, QStringLiteral("codeField"), true);
    m_name = addLineField(QStringLiteral("Nombre de la Temporada"), season ? season->name : QString(),
                          QStringLiteral("nameField"), true, QStringLiteral("ej. Temporada Alta / Fines de Semana"));
    m_description =
        addLineField(QStringLiteral("Descripción / Notas"),
                     season ? season->description.value_or(QString()) : QString(), QStringLiteral("descriptionField"));

    addTypeChoice(season);
    form()->addWidget(buildDateBlock(season, today));
    form()->addWidget(buildDaysBlock(season));
    toggleDay(0);

    m_priority = addLineField(QStringLiteral("Prioridad"), QString::number(season ? season->priority : 10),
                              QStringLiteral("priorityField"), false, QStringLiteral("ej. 20 (Mayor gana)"));
    m_priority->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_active = new QCheckBox(QStringLiteral("Temporada Activa"), this);
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    m_active->setChecked(season ? season->isActive : true);
    form()->addWidget(m_active);

    connect(m_dateRange, &QRadioButton::toggled, this, [this] { showType(); });
    showType();

    setGate([this, &catalogues] {
        // A range that ends before it starts can never match a stay.
        const QString problem = m_dateRange->isChecked()
                                    ? CatalogueRules::seasonRangeProblem(chosenDay(m_start), chosenDay(m_end))
                                    : QString();
        setMessage(m_end, problem);
        const std::optional<QString> taken = CatalogueRules::seasonNameRefusal(
            catalogues.seasons(), m_name->text(), m_original ? m_original->id : QString());
        setMessage(m_name, taken.value_or(QString()));
        return problem.isEmpty() && !taken;
    });
    setFailurePrefix(QStringLiteral("No se pudo guardar la temporada: "));
    setSaveAction([this, &catalogues]() {
        const SeasonModel built = buildSeason();
        return m_original ? catalogues.updateSeason(built) : catalogues.addSeason(built);
    });
}

// By date range or on recurring days of the week.
void SeasonDialog::addTypeChoice(const std::optional<SeasonModel>& season)
{
    addHeading(QStringLiteral("Tipo de Condición de Temporada"));
    auto* typeGroup = new QButtonGroup(this);
    m_dateRange = new QRadioButton(QStringLiteral("Rango de Fechas"));
    m_dateRange->setObjectName(QStringLiteral("dateRangeRadio"));
    m_recurring = new QRadioButton(QStringLiteral("Días Recurrentes"));
    m_recurring->setObjectName(QStringLiteral("recurringRadio"));
    typeGroup->addButton(m_dateRange);
    typeGroup->addButton(m_recurring);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(CatalogueStyle::radioChoice(m_dateRange, QStringLiteral("Ej. 02/01/2027 al 15/01/2027"), this),
                       1);
    typeRow->addWidget(CatalogueStyle::radioChoice(m_recurring, QStringLiteral("Ej. Viernes a Domingo"), this), 1);
    form()->addLayout(typeRow);
    const bool recurring = season && season->type == QLatin1String("recurring_days");
    (recurring ? m_recurring : m_dateRange)->setChecked(true);
}

// Date range: today and a week from today unless stored days exist.
QWidget* SeasonDialog::buildDateBlock(const std::optional<SeasonModel>& season, QDate today)
{
    m_dateBlock = new QWidget(this);
    auto* dateRow = new QHBoxLayout(m_dateBlock);
    dateRow->setContentsMargins(0, 0, 0, 0);
    const std::optional<QDate> start = season && season->startDate ? storedDay(season->startDate) : today;
    const std::optional<QDate> end = season && season->endDate ? storedDay(season->endDate) : today.addDays(7);
    m_start = dateField(start, this);
    m_start->setObjectName(QStringLiteral("startDateField"));
    m_end = dateField(end, this);
    m_end->setObjectName(QStringLiteral("endDateField"));
    auto* startColumn = new QVBoxLayout;
    auto* endColumn = new QVBoxLayout;
    addField(QStringLiteral("Fecha de Inicio"), m_start, startColumn);
    addField(QStringLiteral("Fecha de Fin"), m_end, endColumn);
    dateRow->addLayout(startColumn, 1);
    dateRow->addLayout(endColumn, 1);
    return m_dateBlock;
}

// Recurring days: one chip a weekday.
QWidget* SeasonDialog::buildDaysBlock(const std::optional<SeasonModel>& season)
{
    m_daysBlock = new QWidget(this);
    auto* daysLayout = new QVBoxLayout(m_daysBlock);
    daysLayout->setContentsMargins(0, 0, 0, 0);
    daysLayout->addWidget(new QLabel(QStringLiteral("Días aplicables en la semana:"), m_daysBlock));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_days = CatalogueRules::seasonDays(season ? season->daysOfWeek : std::nullopt);
    for (int day = 1; day <= 7; ++day) {
        QPushButton* chip = CatalogueStyle::chip(dayNames().at(day - 1), CatalogueStyle::ChipTone::Amber, m_daysBlock);
        chip->setObjectName(QStringLiteral("dayChip%1").arg(day));
        connect(chip, &QPushButton::clicked, this, [this, day] { toggleDay(day); });
        chips->addWidget(chip);
        m_dayChips.append(chip);
    }
    chips->addStretch(1);
    daysLayout->addLayout(chips);
    return m_daysBlock;
}

void SeasonDialog::showType()
{
    m_dateBlock->setVisible(m_dateRange->isChecked());
    m_daysBlock->setVisible(!m_dateRange->isChecked());
}

void SeasonDialog::toggleDay(int day)
{
    if (day != 0)
        CatalogueRules::toggleDay(m_days, day);
    for (int index = 0; index < m_dayChips.size(); ++index)
        m_dayChips.at(index)->setChecked(m_days.contains(index + 1));
}

SeasonModel SeasonDialog::buildSeason() const
{
    SeasonModel season;
    if (m_original)
        season = *m_original;
    RecordStamp::apply(season, m_original);
    season.name = m_name->text().trimmed();
    season.code = m_code->text().trimmed();
    season.description = m_description->text().trimmed();
    season.priority = CatalogueRules::seasonPriority(m_priority->text());
    if (m_dateRange->isChecked()) {
        season.type = QStringLiteral("date_range");
        season.startDate = chosenDay(m_start);
        season.endDate = chosenDay(m_end);
        season.daysOfWeek = std::nullopt;
    } else {
        season.type = QStringLiteral("recurring_days");
        season.startDate = std::nullopt;
        season.endDate = std::nullopt;
        season.daysOfWeek = CatalogueRules::joinDays(m_days);
    }
    season.isActive = m_active->isChecked();
    return season;
}
