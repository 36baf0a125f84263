#include "widgets/DatePickerField.h"

#include <QCalendarWidget>

#include <algorithm>

DatePickerField::DatePickerField(QWidget* parent) : DatePickerField(QDate(), parent) {}

DatePickerField::DatePickerField(const QDate& date, QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumWidth(130);
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    calendarWidget()->setGridVisible(false);
    if (date.isValid())
        setDate(date);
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
