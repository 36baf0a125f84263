#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/PlanModel.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class StoreCatalogues;

// Creates or edits a plan. Its item list is a working copy: adding and removing items changes
// nothing stored until the plan is saved.
class PlanDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    PlanDialog(StoreCatalogues& catalogues, const std::optional<PlanModel>& plan, QWidget* parent);

    PlanModel buildPlan() const;
    const QList<PlanItemModel>& workingItems() const { return m_items; }
    void addItem(const PlanItemModel& item);

private:
    void addBasisChoice(const std::optional<PlanModel>& plan);
    void addPickers(const std::optional<PlanModel>& plan);
    QVBoxLayout* buildIconPicker();
    QVBoxLayout* buildColorPicker();
    void addItemsSection(const std::optional<PlanModel>& plan);
    void showPicks();
    void showItems();
    void openItemDialog();

    StoreCatalogues& m_catalogues;
    std::optional<PlanModel> m_original;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QRadioButton* m_perRoom;
    QRadioButton* m_perPerson;
    QList<QToolButton*> m_iconTiles;
    QList<QToolButton*> m_colorDots;
    QString m_icon;
    QString m_color;
    QList<PlanItemModel> m_items;
    QVBoxLayout* m_itemLines;
    QCheckBox* m_active;
};

// The sub-dialog that picks one service or product for a plan.
class PlanItemDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    PlanItemDialog(StoreCatalogues& catalogues, QWidget* parent);

Q_SIGNALS:
    void itemChosen(const PlanItemModel& item);

private:
    void fillEntries();

    StoreCatalogues& m_catalogues;
    QRadioButton* m_service;
    QRadioButton* m_product;
    QLabel* m_entryCaption;
    QComboBox* m_entry;
    QLineEdit* m_quantity;
    QLineEdit* m_unit;
};
