#include "screens/frontdesk/RackView.h"

#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "models/CalendarDays.h"
#include "widgets/PlanIcons.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace {

QColor tint(const QColor& color, int alpha)
{
    QColor light = color;
    light.setAlpha(alpha);
    return light;
}

QString withoutDot(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString blockReason(const Reservation& block)
{
    return block.notes && !block.notes->isEmpty() ? *block.notes : block.guestName;
}

} // namespace

// ---- Accessibility -------------------------------------------------------------------------------

// One cell of the grid (row -1: the day header; column -1: the room column).
class RackCellAccessible : public QAccessibleInterface {
public:
    RackCellAccessible(RackView* view, int row, int column) : m_view(view), m_row(row), m_column(column) {}

    bool isValid() const override
    {
        return m_view && m_row < m_view->roomCount() && m_column < m_view->dayCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_view->cellText(m_row, m_column);
        if (t == QAccessible::Description && m_row >= 0 && m_column >= 0)
            return m_view->toolTipAt(m_row, m_column);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->cellRect(m_row, m_column);
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        if (m_row < 0)
            return QAccessible::ColumnHeader;
        if (m_column < 0)
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QRect area = m_view->viewport()->rect();
        state.invisible = !area.intersects(m_view->cellRect(m_row, m_column));
        state.offscreen = state.invisible;
        if (m_row >= 0 && m_column >= 0) {
            state.focusable = true;
            state.selectable = true;
            state.focused = m_view->hasFocus() && m_view->m_currentRow == m_row && m_view->m_currentColumn == m_column;
        }
        return state;
    }

private:
    QPointer<RackView> m_view;
    int m_row;
    int m_column;
};

// The grid as a table whose children are its cells, row by row, the header row first.
class RackAccessible : public QAccessibleWidget {
public:
    explicit RackAccessible(RackView* view) : QAccessibleWidget(view, QAccessible::Table) {}

    RackView* rack() const { return static_cast<RackView*>(widget()); }
    int columns() const { return rack()->dayCount() + 1; }

    int childCount() const override { return (rack()->roomCount() + 1) * columns(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        RackView* view = rack();
        if (const auto found = view->m_accessibleCells.constFind(index); found != view->m_accessibleCells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new RackCellAccessible(view, index / columns() - 1, index % columns() - 1);
        view->m_accessibleCells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (auto it = rack()->m_accessibleCells.cbegin(); it != rack()->m_accessibleCells.cend(); ++it) {
            if (it.value() == id)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = rack()->viewport()->mapFromGlobal(QPoint(x, y));
        const auto [row, column] = rack()->cellAt(local);
        if (row < -1)
            return nullptr;
        return child((row + 1) * columns() + column + 1);
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!rack()->hasFocus() || rack()->roomCount() == 0)
            return nullptr;
        return child((rack()->m_currentRow + 1) * columns() + rack()->m_currentColumn + 1);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Rack de habitaciones");
        return QAccessibleWidget::text(t);
    }
};

namespace {
QAccessibleInterface* rackFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("RackView") && object && object->isWidgetType())
        return new RackAccessible(static_cast<RackView*>(object));
    return nullptr;
}
} // namespace

// ---- The view ------------------------------------------------------------------------------------

RackView::RackView(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rackFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("rackView"));
    setAccessibleName(QStringLiteral("Rack de habitaciones"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(kCellWidth / 4);
    verticalScrollBar()->setSingleStep(kRowHeight / 4);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(400);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] {
        const auto [row, column] = cellAt(m_hoverPoint);
        const QString tip = row >= 0 && column >= 0 ? toolTipAt(row, column) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(viewport()->mapToGlobal(m_hoverPoint), tip, viewport(), cellRect(row, column));
    });
}

RackView::~RackView()
{
    resetAccessibleCells();
}

void RackView::resetAccessibleCells()
{
    for (const QAccessible::Id id : std::as_const(m_accessibleCells))
        QAccessible::deleteAccessibleInterface(id);
    m_accessibleCells.clear();
}

void RackView::setData(const QList<Room>& rooms, const QList<PlanModel>& plans, const RackIndex* index)
{
    const bool shapeChanged = rooms.size() != m_rooms.size();
    m_rooms = rooms;
    m_plans = plans;
    m_index = index;
    m_currentRow = std::clamp(m_currentRow, 0, std::max(0, roomCount() - 1));
    if (shapeChanged)
        resetAccessibleCells();
    updateScrollBars();
    viewport()->update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void RackView::setRooms(const QList<Room>& rooms)
{
    const auto sameRooms = [this, &rooms] {
        if (rooms.size() != m_rooms.size())
            return false;
        for (qsizetype i = 0; i < rooms.size(); ++i) {
            if (rooms.at(i).id != m_rooms.at(i).id)
                return false;
        }
        return true;
    };
    if (!sameRooms()) {
        setData(rooms, m_plans, m_index);
        return;
    }
    // What a row shows of its room: the number, the name and the status.
    for (int row = 0; row < roomCount(); ++row) {
        const Room& before = m_rooms.at(row);
        const Room& after = rooms.at(row);
        if (before.roomNumber != after.roomNumber || before.name != after.name || before.status != after.status)
            updateRow(row);
    }
    m_rooms = rooms;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void RackView::staysChanged(const QSet<QString>& roomIds)
{
    for (int row = 0; row < roomCount(); ++row) {
        if (roomIds.contains(m_rooms.at(row).id))
            updateRow(row);
    }
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void RackView::updateRow(int row)
{
    const QRect rect(0, cellRect(row, -1).top(), viewport()->width(), kRowHeight);
    if (rect.bottom() >= kHeaderHeight && rect.top() < viewport()->height())
        viewport()->update(rect);
}

void RackView::setWindow(const QDate& start, int days, const QDate& today)
{
    const bool shapeChanged = days != m_days;
    m_start = start;
    m_days = days;
    m_today = today;
    if (shapeChanged)
        resetAccessibleCells();
    updateScrollBars();
    viewport()->update();
}

const Reservation* RackView::stayAt(int row, int column) const
{
    if (!m_index || row < 0 || row >= roomCount() || column < 0 || column >= m_days)
        return nullptr;
    return m_index->at(m_rooms.at(row).id, dayAt(column));
}

const PlanModel* RackView::planOf(const Reservation& stay) const
{
    if (!stay.planId)
        return nullptr;
    for (const PlanModel& plan : m_plans) {
        if (plan.id == *stay.planId)
            return &plan;
    }
    return nullptr;
}

QString RackView::weekdayHeader(const QDate& day)
{
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return withoutDot(spanish.dayName(day.dayOfWeek(), QLocale::ShortFormat)).toUpper();
}

QString RackView::dayHeader(const QDate& day)
{
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return QString::number(day.day()) + QLatin1Char(' ') +
           withoutDot(spanish.monthName(day.month(), QLocale::ShortFormat)).toLower();
}

QString RackView::statusLabel(const Reservation& stay)
{
    if (stay.status == QLatin1String("blocked"))
        return QStringLiteral("Bloqueada");
    if (stay.status == QLatin1String("pre_reservation"))
        return QStringLiteral("Pre-Reserva");
    if (stay.status == QLatin1String("checked_in"))
        return QStringLiteral("En Casa");
    return QStringLiteral("Confirmada");
}

QColor RackView::stayColor(const Reservation& stay, const PlanModel* plan)
{
    if (stay.status == QLatin1String("blocked"))
        return ShellPalette::rose();
    if (stay.status == QLatin1String("pre_reservation"))
        return ShellPalette::amber();
    if (stay.status == QLatin1String("checked_in"))
        return ShellPalette::sky();
    return plan ? plan->displayColor() : ShellPalette::indigo();
}

QColor RackView::roomStatusColor(const QString& status)
{
    if (status == QLatin1String("available"))
        return ShellPalette::emerald();
    if (status == QLatin1String("occupied"))
        return ShellPalette::sky();
    if (status == QLatin1String("cleaning"))
        return ShellPalette::amber();
    if (status == QLatin1String("maintenance"))
        return ShellPalette::rose();
    return ShellPalette::mutedText();
}

QString RackView::cellText(int row, int column) const
{
    if (row < 0 && column < 0)
        return QStringLiteral("HABITACIÓN");
    if (row < 0) {
        const QDate day = dayAt(column);
        return weekdayHeader(day) + QLatin1Char(' ') + dayHeader(day) + (day == m_today ? QStringLiteral(" (hoy)") : QString());
    }
    const Room& room = m_rooms.at(row);
    if (column < 0)
        return QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(", ") + room.name;
    const QDate day = dayAt(column);
    QString text = QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(", ") + weekdayHeader(day).toLower() +
                   QLatin1Char(' ') + CalendarDays::display(day) + QStringLiteral(": ");
    const Reservation* stay = stayAt(row, column);
    if (!stay)
        return text + QStringLiteral("Libre");
    if (stay->status == QLatin1String("blocked"))
        return text + QStringLiteral("Bloqueada, ") + blockReason(*stay);
    text += statusLabel(*stay) + QStringLiteral(", ") + stay->guestName;
    if (const PlanModel* plan = planOf(*stay))
        text += QStringLiteral(", plan ") + plan->code;
    return text;
}

QString RackView::toolTipAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= roomCount() || column >= m_days)
        return {};
    const Reservation* stay = stayAt(row, column);
    if (!stay)
        return QStringLiteral("Clic para reservar Hab. ") + m_rooms.at(row).roomNumber + QStringLiteral(" el ") +
               dayAt(column).toString(QStringLiteral("dd/MM")) + QStringLiteral(" • Clic derecho para Bloquear Fechas");
    if (stay->status == QLatin1String("blocked"))
        return QStringLiteral("Habitación Bloqueada (") + stay->checkInDate + QStringLiteral(" al ") +
               stay->checkOutDate + QStringLiteral(")\nMotivo: ") + blockReason(*stay) +
               QStringLiteral("\n(Clic para ver o desbloquear)");
    return {};
}

QRect RackView::cellRect(int row, int column) const
{
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int x = column < 0 ? 0 : kRoomColumnWidth + column * kCellWidth - dx;
    const int y = row < 0 ? 0 : kHeaderHeight + row * kRowHeight - dy;
    return QRect(x, y, column < 0 ? kRoomColumnWidth : kCellWidth, row < 0 ? kHeaderHeight : kRowHeight);
}

QPair<int, int> RackView::cellAt(const QPoint& point) const
{
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int column = point.x() < kRoomColumnWidth ? -1 : (point.x() - kRoomColumnWidth + dx) / kCellWidth;
    const int row = point.y() < kHeaderHeight ? -1 : (point.y() - kHeaderHeight + dy) / kRowHeight;
    if (point.x() < 0 || point.y() < 0 || column >= m_days || row >= roomCount())
        return {-2, -2};
    return {row, column};
}

void RackView::updateScrollBars()
{
    const QSize area = viewport()->size();
    const int width = kRoomColumnWidth + m_days * kCellWidth;
    const int height = kHeaderHeight + roomCount() * kRowHeight;
    horizontalScrollBar()->setPageStep(std::max(1, area.width() - kRoomColumnWidth));
    horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
    verticalScrollBar()->setPageStep(std::max(1, area.height() - kHeaderHeight));
    verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
}

void RackView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void RackView::paintEvent(QPaintEvent* event)
{
    // Only what the event asks for is painted: a write repaints the rows of its rooms alone.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = viewport()->rect();
    const QRect dirty = event->rect() & area;
    const QPalette& colors = palette();
    painter.fillRect(dirty, colors.color(QPalette::Base));

    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int firstColumn = std::max(0, (dx + std::max(dirty.left(), kRoomColumnWidth) - kRoomColumnWidth) / kCellWidth);
    const int lastColumn = std::min(m_days - 1, (dx + dirty.right() - kRoomColumnWidth) / kCellWidth);
    const int firstRow = std::max(0, (dy + std::max(dirty.top(), kHeaderHeight) - kHeaderHeight) / kRowHeight);
    const int lastRow = std::min(roomCount() - 1, (dy + dirty.bottom() - kHeaderHeight) / kRowHeight);
    const bool cells = dirty.right() >= kRoomColumnWidth;
    const bool roomColumn = dirty.left() < kRoomColumnWidth;
    const bool rows = dirty.bottom() >= kHeaderHeight;
    const bool header = dirty.top() < kHeaderHeight;

    if (cells && rows) {
        painter.save();
        painter.setClipRect(QRect(kRoomColumnWidth, kHeaderHeight, area.width() - kRoomColumnWidth,
                                  area.height() - kHeaderHeight));
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = firstColumn; column <= lastColumn; ++column)
                paintCell(painter, cellRect(row, column), row, column);
        painter.restore();
    }

    // The room column stays in place sideways, the header row upwards.
    if (roomColumn && rows) {
        painter.save();
        painter.setClipRect(QRect(0, kHeaderHeight, kRoomColumnWidth, area.height() - kHeaderHeight));
        for (int row = firstRow; row <= lastRow; ++row)
            paintRoom(painter, cellRect(row, -1), row);
        painter.restore();
    }
    if (cells && header) {
        painter.save();
        painter.setClipRect(QRect(kRoomColumnWidth, 0, area.width() - kRoomColumnWidth, kHeaderHeight));
        for (int column = firstColumn; column <= lastColumn; ++column)
            paintDayHeader(painter, cellRect(-1, column), column);
        painter.restore();
    }

    if (roomColumn && header) {
        const QRect corner(0, 0, kRoomColumnWidth, kHeaderHeight);
        painter.fillRect(corner, colors.color(QPalette::AlternateBase));
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSizeF(font().pointSizeF() * 0.9);
        painter.setFont(bold);
        painter.setPen(colors.color(QPalette::PlaceholderText));
        painter.drawText(corner.adjusted(12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("HABITACIÓN"));
    }
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawLine(QPoint(0, kHeaderHeight - 1), QPoint(area.width(), kHeaderHeight - 1));
    painter.drawLine(QPoint(kRoomColumnWidth - 1, 0), QPoint(kRoomColumnWidth - 1, area.height()));
}

void RackView::paintDayHeader(QPainter& painter, const QRect& rect, int column) const
{
    const QPalette& colors = palette();
    const QDate day = dayAt(column);
    const bool today = day == m_today;
    const QColor todayText = AppTheme::of(colors).successText;
    painter.fillRect(rect, today ? tint(ShellPalette::emerald(), 50) : colors.color(QPalette::AlternateBase));
    if (today) {
        painter.setPen(QPen(ShellPalette::emerald(), 2));
        painter.drawLine(rect.bottomLeft() + QPoint(4, -1), rect.bottomRight() + QPoint(-4, -1));
    }
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.8);
    small.setBold(true);
    painter.setFont(small);
    painter.setPen(today ? todayText : colors.color(QPalette::PlaceholderText));
    painter.drawText(rect.adjusted(0, 6, 0, -rect.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                     weekdayHeader(day));
    QFont normal = font();
    normal.setBold(today);
    painter.setFont(normal);
    painter.setPen(today ? todayText : colors.color(QPalette::Text));
    painter.drawText(rect.adjusted(0, rect.height() / 2, 0, -4), Qt::AlignHCenter | Qt::AlignTop, dayHeader(day));
    painter.setPen(colors.color(QPalette::Midlight));
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void RackView::paintRoom(QPainter& painter, const QRect& rect, int row) const
{
    const QPalette& colors = palette();
    const Room& room = m_rooms.at(row);
    painter.fillRect(rect, colors.color(QPalette::Window));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colors.color(QPalette::Text));
    const QString label = QStringLiteral("Hab. ") + room.roomNumber;
    const QRect top = rect.adjusted(12, 8, -8, -rect.height() / 2);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, label);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(label);
    painter.setPen(Qt::NoPen);
    painter.setBrush(roomStatusColor(room.status));
    painter.drawEllipse(QPointF(top.left() + textWidth + 10, top.center().y() + 1), 4.5, 4.5);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(colors.color(QPalette::PlaceholderText));
    const QRect bottom = rect.adjusted(12, rect.height() / 2, -8, -6);
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(room.name, Qt::ElideRight, bottom.width()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colors.color(QPalette::Midlight));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void RackView::paintCell(QPainter& painter, const QRect& rect, int row, int column) const
{
    const QPalette& colors = palette();
    // The grid lines are whole pixels of the cell's own: antialiased, they would reach into the
    // next row, which a row painted alone would then not match.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colors.color(QPalette::Midlight));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (dayAt(column) == m_today)
        painter.fillRect(rect.adjusted(0, 0, -1, -1), tint(ShellPalette::emerald(), 14));
    const QRect box = rect.adjusted(3, 3, -4, -4);
    const Reservation* stay = stayAt(row, column);
    if (!stay) {
        const bool current = hasFocus() && row == m_currentRow && column == m_currentColumn;
        if (current) {
            painter.setPen(QPen(ShellPalette::emerald(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 6, 6);
        }
        QFont plus = font();
        plus.setPointSizeF(font().pointSizeF() * 1.3);
        painter.setFont(plus);
        painter.setPen(tint(colors.color(QPalette::PlaceholderText), 120));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("+"));
        return;
    }
    const PlanModel* plan = planOf(*stay);
    const QColor color = stayColor(*stay, plan);
    painter.setPen(QPen(color, hasFocus() && row == m_currentRow && column == m_currentColumn ? 2.5 : 1.2));
    painter.setBrush(tint(color, 38));
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QRect inner = box.adjusted(7, 4, -6, -4);
    const QRect top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    const QRect bottom(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() - inner.height() / 2);
    QFont name = font();
    name.setPointSizeF(font().pointSizeF() * 0.85);
    name.setBold(true);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.75);
    small.setBold(true);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics smallMetrics(small);
    const bool block = stay->status == QLatin1String("blocked");

    int nameWidth = top.width();
    if (plan && !block) {
        const int chip = 16;
        const QRect chipRect(top.right() - chip + 1, top.center().y() - chip / 2, chip, chip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint(plan->displayColor(), 60));
        painter.drawEllipse(chipRect);
        const qreal ratio = devicePixelRatioF();
        painter.drawPixmap(chipRect.adjusted(2, 2, -2, -2),
                           PlanIcons::pixmap(plan->displayIcon(), plan->displayColor(), chip - 4, ratio));
        nameWidth -= chip + 4;
    }
    painter.setFont(name);
    painter.setPen(colors.color(QPalette::Text));
    const QString title = block ? QStringLiteral("🔒 ") + blockReason(*stay) : stay->guestName;
    painter.drawText(QRect(top.left(), top.top(), nameWidth, top.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(title, Qt::ElideRight, nameWidth));

    painter.setFont(small);
    const ThemeData& theme = AppTheme::of(colors);
    painter.setPen(AppTheme::accentText(theme, color));
    const QString status = statusLabel(*stay);
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(status, Qt::ElideRight, bottom.width()));
    if (plan && !block) {
        const int statusWidth = smallMetrics.horizontalAdvance(status);
        const int tagWidth = smallMetrics.horizontalAdvance(plan->code) + 8;
        if (statusWidth + 6 + tagWidth <= bottom.width()) {
            const QRect tag(bottom.right() - tagWidth + 1, bottom.center().y() - smallMetrics.height() / 2 - 1, tagWidth,
                            smallMetrics.height() + 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint(plan->displayColor(), 50));
            painter.drawRoundedRect(tag, 4, 4);
            painter.setPen(AppTheme::accentText(theme, plan->displayColor()));
            painter.drawText(tag, Qt::AlignCenter, plan->code);
        }
    }
}

void RackView::mousePressEvent(QMouseEvent* event)
{
    m_hoverTimer.stop();
    QToolTip::hideText();
    const auto [row, column] = cellAt(event->position().toPoint());
    if (row < 0 || column < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    moveCurrent(row, column);
    if (event->button() == Qt::LeftButton)
        Q_EMIT cellClicked(row, column);
    else if (event->button() == Qt::RightButton)
        Q_EMIT cellContextRequested(row, column);
}

void RackView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto [row, column] = cellAt(event->position().toPoint());
    if (row >= 0 && column >= 0 && event->button() == Qt::LeftButton)
        Q_EMIT cellDoubleClicked(row, column);
}

void RackView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const auto [row, column] = cellAt(point);
    const auto [oldRow, oldColumn] = cellAt(m_hoverPoint);
    m_hoverPoint = point;
    if (row != oldRow || column != oldColumn) {
        QToolTip::hideText();
        m_hoverTimer.start();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void RackView::leaveEvent(QEvent* event)
{
    m_hoverTimer.stop();
    QAbstractScrollArea::leaveEvent(event);
}

bool RackView::viewportEvent(QEvent* event)
{
    // Tooltips come from the 400 ms hover timer, not from the style's own delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Leave)
        m_hoverTimer.stop();
    return QAbstractScrollArea::viewportEvent(event);
}

void RackView::moveCurrent(int row, int column)
{
    if (roomCount() == 0)
        return;
    m_currentRow = std::clamp(row, 0, roomCount() - 1);
    m_currentColumn = std::clamp(column, 0, m_days - 1);
    const QRect cell = cellRect(m_currentRow, m_currentColumn);
    const QRect area = viewport()->rect().adjusted(kRoomColumnWidth, kHeaderHeight, 0, 0);
    if (cell.left() < area.left())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (area.left() - cell.left()));
    else if (cell.right() > area.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (cell.right() - area.right()));
    if (cell.top() < area.top())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (area.top() - cell.top()));
    else if (cell.bottom() > area.bottom())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (cell.bottom() - area.bottom()));
    viewport()->update();
    if (hasFocus()) {
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* cellFace = face->focusChild()) {
                QAccessibleEvent focus(cellFace, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

void RackView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(m_currentRow, m_currentColumn - 1);
        return;
    case Qt::Key_Right:
        moveCurrent(m_currentRow, m_currentColumn + 1);
        return;
    case Qt::Key_Up:
        moveCurrent(m_currentRow - 1, m_currentColumn);
        return;
    case Qt::Key_Down:
        moveCurrent(m_currentRow + 1, m_currentColumn);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (roomCount() > 0)
            Q_EMIT cellClicked(m_currentRow, m_currentColumn);
        return;
    case Qt::Key_Menu:
        if (roomCount() > 0)
            Q_EMIT cellContextRequested(m_currentRow, m_currentColumn);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
