#pragma once

#include "models/PlanModel.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "providers/RackIndex.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QTimer>

// The occupancy grid: one row per room, one column per day, the room column and the day header
// frozen while the cells scroll. Painted, not built from widgets: only the visible cells are
// drawn, and each is found through the rack index. Cells reach assistive technology through
// QAccessible interfaces of their own.
class RackView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRoomColumnWidth = 168;
    static constexpr int kHeaderHeight = 54;
    static constexpr int kCellWidth = 122;
    static constexpr int kRowHeight = 58;

    explicit RackView(QWidget* parent = nullptr);
    ~RackView() override;

    // Rooms, plans and the index are read as given; the index must outlive the next setData.
    void setData(const QList<Room>& rooms, const QList<PlanModel>& plans, const RackIndex* index);
    void setWindow(const QDate& start, int days, const QDate& today);
    // The same rooms with new values (a status, a name): only the rows that show differently are
    // painted again. Any other list of rooms is taken as setData takes it.
    void setRooms(const QList<Room>& rooms);
    // The index changed only for these rooms: their rows are painted again.
    void staysChanged(const QSet<QString>& roomIds);

    int roomCount() const { return static_cast<int>(m_rooms.size()); }
    int dayCount() const { return m_days; }
    const Room& roomAt(int row) const { return m_rooms.at(row); }
    QDate dayAt(int column) const { return m_start.addDays(column); }
    QDate today() const { return m_today; }
    const Reservation* stayAt(int row, int column) const;
    const PlanModel* planOf(const Reservation& stay) const;

    // What a cell shows and says. row -1 is the header, column -1 the room column.
    QString cellText(int row, int column) const;
    QString toolTipAt(int row, int column) const;
    QRect cellRect(int row, int column) const; // in viewport coordinates
    // The cell under a viewport point: {row, column}, or {-2, -2} outside the grid.
    QPair<int, int> cellAt(const QPoint& point) const;

    // Spanish day headers: "MIÉ" and "10 mar".
    static QString weekdayHeader(const QDate& day);
    static QString dayHeader(const QDate& day);
    static QString statusLabel(const Reservation& stay);
    static QColor stayColor(const Reservation& stay, const PlanModel* plan);
    static QColor roomStatusColor(const QString& status);

Q_SIGNALS:
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    void cellContextRequested(int row, int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class RackAccessible;
    friend class RackCellAccessible;
    void updateScrollBars();
    void updateRow(int row);
    void resetAccessibleCells();
    void moveCurrent(int row, int column);
    void paintCell(QPainter& painter, const QRect& rect, int row, int column) const;
    void paintRoom(QPainter& painter, const QRect& rect, int row) const;
    void paintDayHeader(QPainter& painter, const QRect& rect, int column) const;

    QList<Room> m_rooms;
    QList<PlanModel> m_plans;
    const RackIndex* m_index = nullptr;
    QDate m_start;
    QDate m_today;
    int m_days = 14;
    int m_currentRow = 0;
    int m_currentColumn = 0;
    QTimer m_hoverTimer;
    QPoint m_hoverPoint;
    QHash<int, QAccessible::Id> m_accessibleCells;
};
