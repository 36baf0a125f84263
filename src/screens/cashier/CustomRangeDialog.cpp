#include "screens/cashier/CustomRangeDialog.h"

#include "models/ReportPeriod.h"
#include "widgets/DatePickerField.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CustomRangeDialog::CustomRangeDialog(const QDate& start, const QDate& end, const QDate& today, QWidget* parent)
    : QDialog(parent), m_from(new QCalendarWidget(this)), m_to(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("customRangeDialog"));
    setWindowTitle(QStringLiteral("Rango de Fechas"));
    const QDate first = ReportPeriod::firstSelectable();
    const QDate last = ReportPeriod::lastSelectable(today);
    for (QCalendarWidget* calendar : {m_from, m_to}) {
        calendar->setDateRange(first, last);
        calendar->setGridVisible(false);
        DatePickerField::nameCalendarButtons(calendar);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Venezuela));
    }
    m_from->setObjectName(QStringLiteral("rangeFrom"));
    m_from->setAccessibleName(QStringLiteral("Desde"));
    m_to->setObjectName(QStringLiteral("rangeTo"));
    m_to->setAccessibleName(QStringLiteral("Hasta"));
    m_from->setSelectedDate(start);
    m_to->setMinimumDate(m_from->selectedDate());
    m_to->setSelectedDate(end);
    connect(m_from, &QCalendarWidget::selectionChanged, this, [this] {
        // Moving the start past the end moves the end along.
        m_to->setMinimumDate(m_from->selectedDate());
    });

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setHorizontalSpacing(16);
    auto* fromLabel = new QLabel(QStringLiteral("Desde"), this);
    fromLabel->setBuddy(m_from);
    auto* toLabel = new QLabel(QStringLiteral("Hasta"), this);
    toLabel->setBuddy(m_to);
    layout->addWidget(fromLabel, 0, 0);
    layout->addWidget(toLabel, 0, 1);
    layout->addWidget(m_from, 1, 0);
    layout->addWidget(m_to, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aplicar"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("applyRangeButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 2);
}

QDate CustomRangeDialog::start() const
{
    return m_from->selectedDate();
}

QDate CustomRangeDialog::end() const
{
    return std::max(m_to->selectedDate(), m_from->selectedDate());
}
