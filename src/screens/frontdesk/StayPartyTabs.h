#pragma once

#include "models/CompanionModel.h"
#include "models/VehicleModel.h"

#include <QWidget>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The companions and the vehicles tabs of the reservation file. A stay registers a handful of
// each, so every entry is one row widget with its delete button. Both tabs ask the file to act
// through their signals.

class StayPartyList : public QWidget {
    Q_OBJECT
public:
    void setEditable(bool editable);

Q_SIGNALS:
    void addRequested();
    void deleteRequested(const QString& id);

protected:
    StayPartyList(const QString& title, const QString& subtitle, const QString& addLabel, const QString& emptyText,
                  QWidget* parent);
    // Replaces the rows; an empty list shows the empty text.
    void setRows(const QList<QWidget*>& rows);
    // A delete button for the entry with that id, shown only while the tab is editable.
    QPushButton* deleteButton(const QString& id, const QString& tooltip, const QString& accessibleName, QWidget* row);
    QWidget* rowsParent() const;

private:
    QPushButton* m_add;
    QStackedWidget* m_stack;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rows;
    bool m_editable = true;
};

class CompanionsTab : public StayPartyList {
    Q_OBJECT
public:
    explicit CompanionsTab(QWidget* parent = nullptr);
    void setCompanions(const QList<CompanionModel>& companions);
    // The detail line of a companion's row ("Doc: V-123 • Parentesco: Hijo • Grupo: Niño ...").
    static QString detailLine(const CompanionModel& companion);
};

class VehiclesTab : public StayPartyList {
    Q_OBJECT
public:
    explicit VehiclesTab(QWidget* parent = nullptr);
    void setVehicles(const QList<VehicleModel>& vehicles);
    static QString detailLine(const VehicleModel& vehicle);
};
