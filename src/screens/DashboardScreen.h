#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>

class QScrollArea;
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
// reservations and rooms of the store. Rebuilt from the store when a list it shows changes.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(TaveloProvider& store, std::function<void(int)> onNavigate, QWidget* parent = nullptr);

    // Builds the page afresh from the store (what a notification does).
    void rebuild();

private:
    QWidget* buildPage();
    QWidget* buildHeader(QWidget* page);
    QWidget* buildTiles(QWidget* page);
    QWidget* buildInventory(QWidget* page);
    QWidget* buildReservations(QWidget* page);
    QWidget* buildRooms(QWidget* page);
    void openReservation(const QString& reservationId);

    TaveloProvider& m_store;
    std::function<void(int)> m_navigate;
    QScrollArea* m_scroll;
    bool m_dirty = false;
};
