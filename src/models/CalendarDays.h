#pragma once

#include <QDate>
#include <QString>

// Stays and blocks count calendar days, never seconds; forms show dd/MM/yyyy and the database
// keeps yyyy-MM-dd.
namespace CalendarDays {

int nights(const QDate& from, const QDate& to); // from.daysTo(to), at least 1
QString display(const QDate& date);             // "dd/MM/yyyy"
QString stored(const QDate& date);              // "yyyy-MM-dd"
QDate fromStored(const QString& text);          // the first 10 characters as yyyy-MM-dd; invalid otherwise

} // namespace CalendarDays
