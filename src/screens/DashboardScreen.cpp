#include "screens/DashboardScreen.h"

#include "core/theme/ShellPalette.h"
#include "models/Money.h"
#include "models/ReservationAmounts.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskOpeners.h"
#include "screens/FrontDeskUi.h"
#include "widgets/ElidedLabel.h"
#include "widgets/StatCard.h"
#include "widgets/StatusBadge.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
using namespace FrontDeskUi;

// Shown when no property row is loaded: the sample property's identity.
const char* const kFallbackName = "Tavelo Brisolta";
const char* const kFallbackCity = "Río Caribe";
const char* const kFallbackState = "Sucre";

constexpr int kRecentReservations = 5;
constexpr int kQuickRooms = 6;

// The room inventory as one rounded bar, a segment per status in proportion to its rooms.
class InventoryBar : public QWidget {
public:
    struct Segment {
        int count;
        QColor color;
    };

    InventoryBar(QList<Segment> segments, QWidget* parent) : QWidget(parent), m_segments(std::move(segments))
    {
        setObjectName(QStringLiteral("inventoryBar"));
        setFixedHeight(14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QStringList parts;
        for (const Segment& segment : m_segments)
            parts << QString::number(segment.count);
        setAccessibleName(QStringLiteral("Estado del inventario: ") + parts.join(QStringLiteral(" / ")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath clip;
        clip.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.setClipPath(clip);
        painter.fillRect(area, palette().color(QPalette::Midlight));
        int total = 0;
        for (const Segment& segment : m_segments)
            total += segment.count;
        if (total <= 0)
            return;
        qreal x = 0;
        for (const Segment& segment : m_segments) {
            if (segment.count <= 0)
                continue;
            const qreal w = area.width() * segment.count / total;
            painter.fillRect(QRectF(x, 0, w, area.height()), segment.color);
            x += w;
        }
    }

private:
    QList<Segment> m_segments;
};

QWidget* legendItem(const QString& label, const QColor& color, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* dot = new QLabel(item);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(ShellPalette::css(color)));
    layout->addWidget(dot);
    auto* text = subtitle(label, item, 12);
    text->setWordWrap(false);
    layout->addWidget(text);
    return item;
}

QWidget* panelTitleRow(const QString& heading, const QString& linkText, QWidget* parent, QPushButton** link)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title(heading, row, 15), 1);
    *link = linkButton(linkText, row);
    layout->addWidget(*link, 0, Qt::AlignRight);
    return row;
}
} // namespace

// ---- ClickableRow ---------------------------------------------------------------------------

ClickableRow::ClickableRow(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ClickableRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- DashboardScreen ------------------------------------------------------------------------

DashboardScreen::DashboardScreen(TaveloProvider& store, std::function<void(int)> onNavigate, QWidget* parent)
    : QWidget(parent), m_store(store), m_navigate(std::move(onNavigate)), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll);

    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        switch (which) {
        case StoreList::Rooms:
        case StoreList::Reservations:
        case StoreList::Payments:
        case StoreList::Property:
        case StoreList::Figures:
        case StoreList::Settings:
            m_dirty = true;
            break;
        default:
            break;
        }
    });
    connect(&m_store, &TaveloProvider::settingChanged, this, [this] { m_dirty = true; });
    // One rebuild per change, after every list of that change has been announced.
    connect(&m_store, &TaveloProvider::changed, this, [this] {
        if (m_dirty)
            rebuild();
    });
    rebuild();
}

void DashboardScreen::rebuild()
{
    m_dirty = false;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_scroll->setWidget(buildPage());
    QPointer<QScrollArea> scroll(m_scroll);
    QTimer::singleShot(0, m_scroll, [scroll, scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

QWidget* DashboardScreen::buildPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(buildHeader(page));
    layout->addWidget(buildTiles(page));
    layout->addWidget(buildInventory(page));
    auto* panels = new QHBoxLayout;
    panels->setSpacing(18);
    panels->addWidget(buildReservations(page), 6);
    panels->addWidget(buildRooms(page), 4);
    layout->addLayout(panels);
    layout->addStretch(1);
    return page;
}

QWidget* DashboardScreen::buildHeader(QWidget* page)
{
    const std::optional<Property>& property = m_store.property();
    const QString name = property ? property->name : QString::fromUtf8(kFallbackName);
    const QString city = property ? property->city : QString::fromUtf8(kFallbackCity);
    const QString state = property ? property->state : QString::fromUtf8(kFallbackState);

    auto* header = new QWidget(page);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = title(QStringLiteral("Panel Operativo • ") + name, header);
    heading->setObjectName(QStringLiteral("dashboardTitle"));
    texts->addWidget(heading);
    auto* location = subtitle(city + QStringLiteral(", ") + state + QStringLiteral(" • Tasa del día: Bs. ")
                                  + Money::format(m_store.exchangeRate()) + QStringLiteral(" / $"),
                              header);
    location->setObjectName(QStringLiteral("dashboardLocation"));
    texts->addWidget(location);
    layout->addLayout(texts, 1);

    auto* create = filledButton(QStringLiteral("Nueva Reservación"), Icons::Icon::Add, header, ShellPalette::emerald());
    create->setObjectName(QStringLiteral("newReservationButton"));
    connect(create, &QPushButton::clicked, this, [this] { FrontDeskOpeners::createReservation(this, m_store); });
    auto* rack = outlinedButton(QStringLiteral("Ver Rack / Timeline"), Icons::Icon::CalendarMonth, header);
    rack->setObjectName(QStringLiteral("rackButton"));
    connect(rack, &QPushButton::clicked, this, [this] { m_navigate(1); });
    layout->addWidget(create, 0, Qt::AlignTop);
    layout->addWidget(rack, 0, Qt::AlignTop);
    return header;
}

QWidget* DashboardScreen::buildTiles(QWidget* page)
{
    using Icons::Icon;
    const TaveloProvider& s = m_store;
    auto* tiles = new QWidget(page);
    tiles->setObjectName(QStringLiteral("dashboardTiles"));
    auto* rows = new QVBoxLayout(tiles);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    const auto addRow = [&](const QList<StatCard*>& cards) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        for (StatCard* card : cards)
            row->addWidget(card, 1);
        rows->addLayout(row);
    };
    const auto tile = [tiles](const QString& heading, const QString& value, const QString& caption, Icon icon,
                              const QColor& accent) { return new StatCard(heading, value, caption, icon, accent, tiles); };

    const QString invoiceNumber = s.invoicePrefix() + QString::number(s.invoiceCurrentNumber()).rightJustified(6, u'0');
    addRow({
        tile(QStringLiteral("Ocupación Actual"), QString::number(std::round(s.occupancyRate() * 10) / 10, 'f', 1) + QLatin1Char('%'),
             QString::number(s.occupiedRooms()) + QStringLiteral(" de ") + QString::number(s.rooms().size())
                 + QStringLiteral(" habitaciones ocupadas"),
             Icon::Hotel, ShellPalette::sky()),
        tile(QStringLiteral("Ingresos Registrados Hoy"), QStringLiteral("$") + Money::format(s.todayIncomeUsd()),
             QStringLiteral("Bs. ") + Money::format(s.todayIncomeVes()) + QStringLiteral(" en caja"), Icon::Money, ShellPalette::emerald()),
        tile(QStringLiteral("Facturas Generadas Hoy"), QString::number(s.todayInvoicesCount()),
             (s.invoiceType() == QLatin1String("digital") ? QStringLiteral("Digital") : QStringLiteral("Ordinaria"))
                 + QStringLiteral(" • Próx: ") + invoiceNumber,
             Icon::Receipt, ShellPalette::violet()),
    });
    QList<StatCard*> arrivals = {
        tile(QStringLiteral("Entradas de Hoy (Check-in)"), QString::number(s.todayCheckInsCount()),
             QStringLiteral("Llegadas programadas"), Icon::Login, ShellPalette::sky()),
        tile(QStringLiteral("Salidas de Hoy (Check-out)"), QString::number(s.todayCheckOutsCount()),
             QStringLiteral("Habitaciones por desocupar"), Icon::Logout, ShellPalette::amber()),
    };
    if (s.aiEnableWhatsappBot()) {
        arrivals << tile(QStringLiteral("Atendidos Bot WhatsApp Hoy"), QString::number(s.todayWhatsappBotContactsCount()),
                         QStringLiteral("Personas distintas atendidas hoy"), Icon::Robot, ShellPalette::emerald());
    }
    addRow(arrivals);
    const auto byOrigin = [](int bot, int door) {
        return QStringLiteral("🤖 Bot WhatsApp: ") + QString::number(bot) + QStringLiteral("   •   🚪 Puerta: ")
               + QString::number(door);
    };
    addRow({
        tile(QStringLiteral("Reservaciones Confirmadas Hoy"),
             QString::number(s.todayBotReservationsCount() + s.todayDoorReservationsCount()),
             byOrigin(s.todayBotReservationsCount(), s.todayDoorReservationsCount()), Icon::VerifiedShield,
             ShellPalette::sky()),
        tile(QStringLiteral("Pre-Reservas Creadas Hoy"),
             QString::number(s.todayBotPreReservationsCount() + s.todayDoorPreReservationsCount()),
             byOrigin(s.todayBotPreReservationsCount(), s.todayDoorPreReservationsCount()), Icon::PendingActions,
             ShellPalette::amber()),
    });
    return tiles;
}

QWidget* DashboardScreen::buildInventory(QWidget* page)
{
    auto* panel = card(page);
    panel->setObjectName(QStringLiteral("inventoryPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    QPushButton* link = nullptr;
    layout->addWidget(panelTitleRow(QStringLiteral("Estado del Inventario de Habitaciones"),
                                    QStringLiteral("Ver catálogo de habitaciones →"), panel, &link));
    link->setObjectName(QStringLiteral("roomCatalogueLink"));
    connect(link, &QPushButton::clicked, this, [this] { m_navigate(3); });

    const int available = m_store.availableRooms();
    const int occupied = m_store.occupiedRooms();
    const int cleaning = m_store.cleaningRooms();
    const int maintenance = m_store.maintenanceRooms();
    layout->addWidget(new InventoryBar({{available, ShellPalette::emerald()},
                                        {occupied, ShellPalette::sky()},
                                        {cleaning, ShellPalette::amber()},
                                        {maintenance, ShellPalette::rose()}},
                                       panel));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(20);
    const QList<QPair<QString, QColor>> entries = {
        {QStringLiteral("Disponibles: ") + QString::number(available), ShellPalette::emerald()},
        {QStringLiteral("Ocupadas: ") + QString::number(occupied), ShellPalette::sky()},
        {QStringLiteral("Limpieza: ") + QString::number(cleaning), ShellPalette::amber()},
        {QStringLiteral("Mantenimiento: ") + QString::number(maintenance), ShellPalette::rose()},
    };
    for (const auto& [label, color] : entries) {
        QWidget* item = legendItem(label, color, panel);
        item->setObjectName(QStringLiteral("legendItem"));
        legend->addWidget(item);
    }
    legend->addStretch(1);
    layout->addLayout(legend);
    return panel;
}

QWidget* DashboardScreen::buildReservations(QWidget* page)
{
    auto* panel = card(page);
    panel->setObjectName(QStringLiteral("recentReservationsPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    QPushButton* link = nullptr;
    layout->addWidget(panelTitleRow(QStringLiteral("Reservaciones Activas & Recientes"),
                                    QStringLiteral("Ver todas →"), panel, &link));
    link->setObjectName(QStringLiteral("allReservationsLink"));
    connect(link, &QPushButton::clicked, this, [this] { m_navigate(2); });
    layout->addWidget(divider(panel));

    const QList<Reservation>& reservations = m_store.reservations();
    if (reservations.isEmpty()) {
        auto* empty = subtitle(QStringLiteral("No hay reservaciones registradas aún"), panel);
        empty->setObjectName(QStringLiteral("emptyReservations"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
        return panel;
    }
    const double rate = m_store.exchangeRate();
    const qsizetype shown = qMin<qsizetype>(kRecentReservations, reservations.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const Reservation& r = reservations.at(i);
        if (i > 0)
            layout->addWidget(divider(panel));
        auto* row = new ClickableRow(panel);
        row->setObjectName(QStringLiteral("recentReservationRow"));
        row->setProperty("reservationId", r.id);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 6, 4, 6);

        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        auto* first = new QHBoxLayout;
        first->setSpacing(8);
        first->addWidget(text(r.reservationCode, row, {}, 13, true));
        first->addWidget(text(QStringLiteral("• Hab. ") + r.roomNumber, row, ShellPalette::lightEmerald(), 13, true));
        first->addWidget(new StatusBadge(r.status, true, row));
        first->addStretch(1);
        left->addLayout(first);
        auto* second = new ElidedLabel(r.guestName + QStringLiteral(" (") + r.guestPhone + QStringLiteral(") • ")
                                           + r.checkInDate + QStringLiteral(" al ") + r.checkOutDate
                                           + QStringLiteral(" (") + QString::number(r.nights)
                                           + QStringLiteral(" noches)"),
                                       1, row);
        second->setColor(muted(row));
        left->addWidget(second);
        rowLayout->addLayout(left, 1);

        auto* right = new QVBoxLayout;
        right->setSpacing(4);
        auto* amount = text(ReservationAmounts::amountLine(r, rate), row, {}, 13, true);
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        const bool paid = r.isFullyPaid();
        auto* balance = text(ReservationAmounts::balanceLine(r, rate, false), row,
                             paid ? ShellPalette::lightEmerald() : ShellPalette::rose(), 12);
        balance->setObjectName(QStringLiteral("balanceLine"));
        balance->setAlignment(Qt::AlignRight);
        right->addWidget(balance);
        rowLayout->addLayout(right);

        row->setAccessibleName(r.reservationCode + QStringLiteral(", Hab. ") + r.roomNumber + QStringLiteral(", ")
                               + r.guestName + QStringLiteral(", ") + balance->text());
        const QString id = r.id;
        connect(row, &ClickableRow::clicked, this, [this, id] { openReservation(id); });
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return panel;
}

QWidget* DashboardScreen::buildRooms(QWidget* page)
{
    auto* panel = card(page);
    panel->setObjectName(QStringLiteral("quickRoomsPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    QPushButton* link = nullptr;
    layout->addWidget(
        panelTitleRow(QStringLiteral("Rack Rápido de Habitaciones"), QStringLiteral("Administrar →"), panel, &link));
    link->setObjectName(QStringLiteral("manageRoomsLink"));
    connect(link, &QPushButton::clicked, this, [this] { m_navigate(3); });
    layout->addWidget(divider(panel));

    const QList<Room>& rooms = m_store.rooms();
    const qsizetype shown = qMin<qsizetype>(kQuickRooms, rooms.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const Room& room = rooms.at(i);
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("quickRoomRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(tag(QStringLiteral("Hab ") + room.roomNumber, ShellPalette::lightEmerald(), row));
        auto* name = new ElidedLabel(room.name, 1, row);
        rowLayout->addWidget(name, 1);
        rowLayout->addWidget(new StatusBadge(room.status, false, row));
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return panel;
}

void DashboardScreen::openReservation(const QString& reservationId)
{
    for (const Reservation& reservation : m_store.reservations()) {
        if (reservation.id == reservationId) {
            FrontDeskOpeners::reservationDetail(this, m_store, reservation);
            return;
        }
    }
}
