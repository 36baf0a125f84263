#pragma once

#include <QDateEdit>

class QCalendarWidget;

// A date field with a calendar pop-up, shown as dd/MM/yyyy, limited to a range.
class DatePickerField : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePickerField(QWidget* parent = nullptr);
    DatePickerField(const QDate& date, QWidget* parent = nullptr);

    // The dates that can be picked; the current date is moved inside when it falls out.
    void setRange(const QDate& minimum, const QDate& maximum);
    // The date the field (and so its calendar) opens on, kept inside the range.
    void setOpeningDate(const QDate& date);

    // Names the month arrows and the month and year buttons of a calendar, which Qt leaves
    // without a name for assistive technology.
    static void nameCalendarButtons(QCalendarWidget* calendar);
};
