#pragma once

#include "widgets/KeptThroughLoads.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ElidedLabel;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class StatCard;
class StatusBadge;
class TaveloProvider;

// A row that acts as one button: a click, Enter or Space emits clicked().
class ClickableRow : public QFrame {
    Q_OBJECT
public:
    explicit ClickableRow(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The day at a glance (section 0): property header, figure tiles, room inventory bar, the first
// reservations and rooms of the store. The page is built once; a change of a list it shows
// updates its texts and rows in place, a full load included.
class DashboardScreen : public QWidget, public KeptThroughLoads {
    Q_OBJECT
public:
    DashboardScreen(TaveloProvider& store, std::function<void(int)> onNavigate, QWidget* parent = nullptr);

    // Builds the page afresh from the store.
    void rebuild();
    // Brings the shown page up to date with the store (what a notification does).
    void refresh();
    // Back to the top of the page.
    void startOver() override;

private:
    struct RecentRow {
        QWidget* row = nullptr;
        QString reservationId; // the stay the row shows
        QHBoxLayout* first = nullptr;
        QLabel* code = nullptr;
        QLabel* room = nullptr;
        StatusBadge* badge = nullptr;
        ElidedLabel* details = nullptr;
        QLabel* amount = nullptr;
        QLabel* balance = nullptr;
        int paid = -1; // the balance line's colour: 1 paid, 0 owing, -1 not set yet
    };
    struct RoomRow {
        QWidget* row = nullptr;
        QHBoxLayout* layout = nullptr;
        QLabel* tag = nullptr;
        ElidedLabel* name = nullptr;
        StatusBadge* badge = nullptr;
    };

    QWidget* buildPage(QWidget* viewport);
    QWidget* buildHeader(QWidget* page);
    QWidget* buildTiles(QWidget* page);
    QWidget* buildInventory(QWidget* page);
    QWidget* buildReservations(QWidget* page);
    QWidget* buildRooms(QWidget* page);
    void fillHeader();
    void fillTiles();
    void fillInventory();
    void fillReservations();
    void fillRooms();
    RecentRow makeRecentRow();
    void placeRecentRows();
    RoomRow makeRoomRow();
    void openReservation(const QString& reservationId);

    TaveloProvider& m_store;
    std::function<void(int)> m_navigate;
    QScrollArea* m_scroll;
    bool m_dirty = false;

    // Parts of the shown page (valid while m_page exists).
    QPointer<QWidget> m_page;
    QLabel* m_heading = nullptr;
    QLabel* m_location = nullptr;
    StatCard* m_occupancy = nullptr;
    StatCard* m_income = nullptr;
    StatCard* m_invoices = nullptr;
    StatCard* m_checkIns = nullptr;
    StatCard* m_checkOuts = nullptr;
    StatCard* m_botContacts = nullptr; // only while the WhatsApp bot is on
    QHBoxLayout* m_arrivalsRow = nullptr;
    QWidget* m_tiles = nullptr;
    StatCard* m_confirmed = nullptr;
    StatCard* m_preReservations = nullptr;
    QWidget* m_inventoryBar = nullptr;
    QList<QLabel*> m_legend;
    QFrame* m_reservationsPanel = nullptr;
    QVBoxLayout* m_recentLayout = nullptr;
    QLabel* m_noReservations = nullptr;
    QList<RecentRow> m_recent;        // top to bottom
    QList<QFrame*> m_recentDividers; // one between two rows
    QFrame* m_roomsPanel = nullptr;
    QVBoxLayout* m_roomLayout = nullptr;
    QList<RoomRow> m_quickRooms;
};
