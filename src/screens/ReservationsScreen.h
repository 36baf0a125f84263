#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;
class ReservationTableModel;
class TaveloProvider;
class UniformRowListView;

// The reservations directory (section 2): status chips and a search box over the store's
// reservations, one delegate-drawn row per reservation; a row opens the reservation's file.
// The chosen status and search (once typing pauses) are kept by the store, which narrows this
// view off the UI thread (directoryReservations()).
class ReservationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReservationsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    ReservationTableModel* model() const { return m_model; }

    // How long typing pauses before the search narrows the list.
    static constexpr int kSearchPauseMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseStatus(const QString& status);
    void applySearch(const QString& text);
    void refreshChips();
    void refreshEmpty();
    void openRow(const QModelIndex& index);

    TaveloProvider& m_store;
    ReservationTableModel* m_model;
    QString m_status;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchPause = nullptr;
    UniformRowListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QStackedLayout* m_body = nullptr;
    QList<QPair<QString, QPushButton*>> m_chips;
    QString m_selectedId;
    int m_scrollValue = 0;
};
