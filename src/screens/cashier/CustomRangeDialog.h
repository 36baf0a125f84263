#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// Picks a custom report period on two calendars, "Desde" and "Hasta"; the end can never lie
// before the start.
class CustomRangeDialog : public QDialog {
    Q_OBJECT
public:
    CustomRangeDialog(const QDate& start, const QDate& end, const QDate& today, QWidget* parent = nullptr);

    QDate start() const;
    QDate end() const;

private:
    QCalendarWidget* m_from;
    QCalendarWidget* m_to;
};
