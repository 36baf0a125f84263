#pragma once

#include <QDate>
#include <QString>

// The period of the reports screen: whole calendar days from `start` to `end`, both included,
// chosen by a preset or picked as a custom range.
struct ReportPeriod {
    QDate start;
    QDate end;
    QString preset = QStringLiteral("today"); // "today", "yesterday", "week", "month" or "custom"

    // Calendar arithmetic only: "yesterday" is the previous date and "week" today and the six
    // dates before it, whatever daylight-saving change lies between. An unknown key means today.
    static ReportPeriod fromPreset(const QString& key, const QDate& today);
    static ReportPeriod custom(const QDate& first, const QDate& last);

    QString startText() const; // "yyyy-MM-dd"
    QString endText() const;
    // "05 marzo 2025" for a single day, else "04/03/2025 al 10/03/2025".
    QString label() const;

    // The dates the custom-range picker offers.
    static QDate firstSelectable() { return QDate(2024, 1, 1); }
    static QDate lastSelectable(const QDate& today) { return today.addDays(365); }
};
