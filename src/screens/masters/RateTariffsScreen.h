#pragma once

#include "widgets/LeaveGuard.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TaveloProvider;

// The nightly prices of one season as a table: room types down, plans across, one editable
// dollar price per cell with its bolívar figure under it. Saved all at once.
class RateTariffsScreen : public QWidget, public LeaveGuard {
    Q_OBJECT
public:
    explicit RateTariffsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    QString selectedSeasonId() const { return m_seasonId; }
    bool hasChanges() const { return m_hasChanges; }
    void selectSeason(const QString& seasonId);
    // The editable field of one cell of the shown season, or nullptr.
    QLineEdit* cellField(const QString& planId, const QString& roomTypeId) const;
    QLabel* cellBolivars(const QString& planId, const QString& roomTypeId) const;
    QCoro::Task<void> saveAllChanges();
    // Asks before the edits of the shown season are dropped with the screen.
    QCoro::Task<bool> confirmLeave() override;

private:
    void refresh();
    // A chip's choice: with edits pending, asks before they are dropped with the season.
    QCoro::Task<void> chooseSeason(QString seasonId);
    void syncTexts();
    void rebuildSeasonBar();
    void rebuildMatrix();
    void showState();
    void cellEdited(const QString& key, const QString& text);
    QString bolivarsText(const QString& text) const;

    TaveloProvider& m_store;
    QString m_seasonId;
    QHash<QString, QString> m_texts;
    QSet<QString> m_edited;
    bool m_hasChanges = false;
    bool m_isSaving = false;
    bool m_refreshPending = false;

    QLabel* m_pendingBadge;
    QPushButton* m_saveButton;
    QWidget* m_chipsHost;
    QHBoxLayout* m_chips;
    QLabel* m_condition;
    QStackedWidget* m_stack;
    QLabel* m_emptyText;
    QScrollArea* m_scroll;
    QHash<QString, QLineEdit*> m_cellFields;
    QHash<QString, QLabel*> m_cellBolivars;
};
