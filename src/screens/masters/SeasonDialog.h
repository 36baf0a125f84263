#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/SeasonModel.h"

#include <QDate>

#include <optional>

class DatePickerField;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class StoreCatalogues;

// The one dialog that creates or edits a season.
class SeasonDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    SeasonDialog(StoreCatalogues& catalogues, const std::optional<SeasonModel>& season, QWidget* parent);

    // The season the form describes now, with its stamps.
    SeasonModel buildSeason() const;
    const QList<int>& days() const { return m_days; }

private:
    void addTypeChoice(const std::optional<SeasonModel>& season);
    QWidget* buildDateBlock(const std::optional<SeasonModel>& season, QDate today);
    QWidget* buildDaysBlock(const std::optional<SeasonModel>& season);
    void showType();
    void toggleDay(int day);

    std::optional<SeasonModel> m_original;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QRadioButton* m_dateRange;
    QRadioButton* m_recurring;
    QWidget* m_dateBlock;
    QWidget* m_daysBlock;
    DatePickerField* m_start;
    DatePickerField* m_end;
    QList<QPushButton*> m_dayChips;
    QList<int> m_days;
    QLineEdit* m_priority;
    QCheckBox* m_active;
};
