#include "widgets/DatePickerField.h"

#include <QCalendarWidget>

#include <algorithm>
#include <utility>

DatePickerField::DatePickerField(QWidget* parent) : DatePickerField(QDate(), parent) {}

DatePickerField::DatePickerField(const QDate& date, QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumWidth(130);
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    calendarWidget()->setGridVisible(false);
    nameCalendarButtons(calendarWidget());
    if (date.isValid())
        setDate(date);
}

void DatePickerField::nameCalendarButtons(QCalendarWidget* calendar)
{
    const std::pair<const char*, QString> names[] = {
        {"qt_calendar_prevmonth", QStringLiteral("Mes anterior")},
        {"qt_calendar_nextmonth", QStringLiteral("Mes siguiente")},
        {"qt_calendar_monthbutton", QStringLiteral("Elegir mes")},
        {"qt_calendar_yearbutton", QStringLiteral("Elegir año")},
        {"qt_calendar_yearedit", QStringLiteral("Año")},
    };
    for (const auto& [objectName, name] : names) {
        if (QWidget* button = calendar->findChild<QWidget*>(QLatin1String(objectName))) {
            button->setAccessibleName(name);
            button->setToolTip(name);
        }
    }
}

void DatePickerField::setRange(const QDate& minimum, const QDate& maximum)
{
    setDateRange(minimum, maximum);
}

void DatePickerField::setOpeningDate(const QDate& date)
{
    if (!date.isValid())
        return;
    setDate(std::clamp(date, minimumDate(), maximumDate()));
}
