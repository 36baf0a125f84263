#pragma once

#include "models/Guest.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class GuestDirectoryProxy;
class GuestTableModel;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class TaveloProvider;

// The guest directory (section 4): search over the store's guests, one delegate-drawn row per
// guest with edit and delete, and the new-guest form. The search narrows only this view.
class GuestsScreen : public QWidget {
    Q_OBJECT
public:
    explicit GuestsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    GuestTableModel* model() const { return m_model; }
    GuestDirectoryProxy* proxy() const { return m_proxy; }

    void editGuest(const Guest& guest);
    QCoro::Task<void> deleteGuest(Guest guest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildHeader();
    QFrame* buildPanel();
    QListView* buildList(QFrame* panel);
    void followModel();
    void refreshEmpty();
    const Guest* guestAt(const QModelIndex& proxyIndex) const;
    void showRowMenu(const QPoint& at);

    TaveloProvider& m_store;
    GuestTableModel* m_model;
    GuestDirectoryProxy* m_proxy;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QStackedLayout* m_body = nullptr;
    QString m_selectedId;
    int m_scrollValue = 0;
};
