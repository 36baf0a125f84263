/*
 * Shows the operative panel: a header, figure tiles, the room inventory bar, the latest
 * reservations and a short list of rooms. rebuild() makes the widgets once with empty texts, and
 * refresh() then fills them from the store, changing only what differs. Store signals first mark
 * the page dirty and the closing changed signal triggers a single refresh. Reservation rows follow
 * the stay they show and are moved or reused, while room rows are reused by position. Clicks leave
 * through the navigation callback or the front desk dialogs.
 */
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

// The caps on the two lists; the fill methods show fewer rows when the store holds fewer.
constexpr int kRecentReservations = 5;
constexpr int kQuickRooms = 6;

// The room inventory as one rounded bar, a segment per status in proportion to its rooms.
class InventoryBar : public QWidget {
public:
    // The defaulted comparison is what lets setSegments see that nothing changed.
    struct Segment {
        int count;
        QColor color;
        bool operator==(const Segment&) const = default;
    };

    explicit InventoryBar(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("inventoryBar"));
        // The painter takes half the height as the corner radius, so 14 gives round ends of radius
        // 7.
        setFixedHeight(14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setSegments(QList<Segment> segments)
    {
        // Each refresh of the page calls this, so equal segments return early and cause neither a
        // repaint nor a new accessible name.
        if (segments == m_segments)
            return;
        m_segments = std::move(segments);
        QStringList parts;
        for (const Segment& segment : m_segments)
            parts << QString::number(segment.count);
        // The colours mean nothing to a screen reader, so the counts are read out in segment
        // order, as in "12 / 5 / 2 / 1".
        setAccessibleName(QStringLiteral("Estado del inventario: ") + parts.join(QStringLiteral(" / ")));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath clip;
        clip.addRoundedRect(area, area.height() / 2, area.height() / 2);
        // Clipping to the rounded shape lets the segments below be plain rectangles; the first and
        // last still get round ends.
        painter.setClipPath(clip);
        // Painted before the total is tested, so a property without rooms shows an empty track and
        // not a gap.
        painter.fillRect(area, palette().color(QPalette::Midlight));
        int total = 0;
        for (const Segment& segment : m_segments)
            total += segment.count;
        // Also keeps the division below from dividing by zero.
        if (total <= 0)
            return;
        qreal x = 0;
        for (const Segment& segment : m_segments) {
            if (segment.count <= 0)
                continue;
            // On a bar 400 wide, counts of 12, 5, 2 and 1 (total 20) give 240, 100, 40 and 20. The
            // widths stay fractional, so they add up to the full bar with no gap from rounding.
            const qreal w = area.width() * segment.count / total;
            painter.fillRect(QRectF(x, 0, w, area.height()), segment.color);
            x += w;
        }
    }

private:
    QList<Segment> m_segments;
};

// Returns the dot and text as one widget and hands the text label back through `label`, so the
// caller can set the count later.
QWidget* legendItem(const QColor& color, QWidget* parent, QLabel** label)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* dot = new QLabel(item);
    dot->setFixedSize(10, 10);
    // A radius of half the fixed 10 by 10 size turns the square label into a round dot.
    dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(ShellPalette::css(color)));
    layout->addWidget(dot);
    auto* text = subtitle(QString(), item, 12);
    text->setWordWrap(false);
    layout->addWidget(text);
    *label = text;
    return item;
}

// The link is handed back through `link` because each panel gives it its own object name and its
// own target. The heading takes the spare width, which keeps the link at the right edge.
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

void setLabelText(QLabel* label, const QString& text)
{
    // A refresh runs over every label, so an unchanged text is left alone to save a new layout and
    // repaint.
    if (label->text() != text)
        label->setText(text);
}

// The same rule for the eliding label.
void setLabelText(ElidedLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Replaces `badge` in `layout` when the status it shows changed.
StatusBadge* keepBadge(StatusBadge* badge, QBoxLayout* layout, const QString& status, bool isReservation)
{
    // The pointer returned may be a new widget and the old one is then gone, so callers must store
    // the result.
    if (badge->status() == status)
        return badge;
    auto* fresh = new StatusBadge(status, isReservation, badge->parentWidget());
    // replaceWidget puts the new badge in the same place and returns the old layout item, which
    // now belongs to the caller. Deleting that item does not delete the badge itself, hence the
    // separate delete below.
    delete layout->replaceWidget(badge, fresh);
    delete badge;
    return fresh;
}
} // namespace

// ---- ClickableRow ---------------------------------------------------------------------------

ClickableRow::ClickableRow(QWidget* parent) : QFrame(parent)
{
    // Focus by Tab and by click; without it keyPressEvent would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Letting go outside the row cancels the click, as with a button.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ClickableRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        // Returning without the base handler keeps the key here, so it does not travel on to the
        // parent widgets.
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
    // Its links and rows are the focus stops (brought into view as Tab reaches them); the area is
    // named for the reader.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(QStringLiteral("Panel operativo"));
    layout->addWidget(m_scroll);

    // Only marks the page: one change may announce several lists, and filling on each would repeat
    // the work and could read the store halfway through the announcements. Lists outside these
    // cases do not touch the page.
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
    // One update per change, after every list of that change has been announced.
    connect(&m_store, &TaveloProvider::changed, this, [this] {
        // A change that concerned none of the page's data leaves the flag off and costs nothing
        // here.
        if (m_dirty)
            refresh();
    });
    // Last, because it needs the scroll area in place and fills the page at once.
    rebuild();
}

void DashboardScreen::rebuild()
{
    // Read before the page is replaced, since the new page starts with a scroll range of its own.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // These lists and pointers refer to children of the old page, which is about to be deleted.
    // The legend is appended to while building and read by fixed index, so old entries would be
    // written to after their labels are gone.
    m_recent.clear();
    m_recentDividers.clear();
    m_quickRooms.clear();
    m_legend.clear();
    // Null is how fillTiles and fillReservations know that the optional tile and the empty message
    // are not on the page; a leftover pointer would keep them from being made again.
    m_botContacts = nullptr;
    m_noReservations = nullptr;
    // Built inside the scroll area's viewport: a page built apart and then handed over would be
    // reparented there, and reparenting a page under a style sheet styles every widget of it anew.
    m_page = buildPage(m_scroll->viewport());
    // The scroll area takes ownership of the new page and deletes the previous one.
    m_scroll->setWidget(m_page);
    refresh();
    QPointer<QScrollArea> scroll(m_scroll);
    // The scroll bar gets its range only when the new page has been laid out, so the position is
    // put back on the next pass of the event loop. Set right here, it could be cut down to a range
    // that is still too short.
    QTimer::singleShot(0, m_scroll, [scroll, scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

void DashboardScreen::startOver()
{
    m_scroll->verticalScrollBar()->setValue(0);
}

void DashboardScreen::refresh()
{
    // Cleared first, so the next changed signal does nothing unless a list or setting is announced
    // again.
    m_dirty = false;
    if (!m_page)
        return;
    fillHeader();
    fillTiles();
    fillInventory();
    fillReservations();
    fillRooms();
}

QWidget* DashboardScreen::buildPage(QWidget* viewport)
{
    auto* page = new QWidget(viewport);
    page->setObjectName(QStringLiteral("dashboardPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(buildHeader(page));
    layout->addWidget(buildTiles(page));
    layout->addWidget(buildInventory(page));
    auto* panels = new QHBoxLayout;
    panels->setSpacing(18);
    // The two panels share the width 6 to 4 in favour of the reservations, whose rows carry more
    // text.
    panels->addWidget(buildReservations(page), 6);
    panels->addWidget(buildRooms(page), 4);
    layout->addLayout(panels);
    // Takes the spare height on a tall window, so the panels are not stretched to fill it.
    layout->addStretch(1);
    return page;
}

QWidget* DashboardScreen::buildHeader(QWidget* page)
{
    auto* header = new QWidget(page);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Left empty here as with the other labels of the page; fillHeader writes the text.
    m_heading = title(QString(), header);
    m_heading->setObjectName(QStringLiteral("dashboardTitle"));
    texts->addWidget(m_heading);
    m_location = subtitle(QString(), header);
    m_location->setObjectName(QStringLiteral("dashboardLocation"));
    texts->addWidget(m_location);
    layout->addLayout(texts, 1);

    auto* create = filledButton(QStringLiteral("Nueva Reservación"), Icons::Icon::Add, header, ShellPalette::emerald());
    create->setObjectName(QStringLiteral("newReservationButton"));
    connect(create, &QPushButton::clicked, this, [this] { FrontDeskOpeners::createReservation(this, m_store); });
    auto* rack = outlinedButton(QStringLiteral("Ver Rack / Timeline"), Icons::Icon::CalendarMonth, header);
    rack->setObjectName(QStringLiteral("rackButton"));
    // The callback gets a page number: 1 here, 2 from the reservations link and 3 from both room
    // links. They must match the numbering of whoever supplied onNavigate.
    connect(rack, &QPushButton::clicked, this, [this] { m_navigate(1); });
    layout->addWidget(create, 0, Qt::AlignTop);
    layout->addWidget(rack, 0, Qt::AlignTop);
    return header;
}

void DashboardScreen::fillHeader()
{
    const std::optional<Property>& property = m_store.property();
    // The fallbacks apply only when there is no property at all; a loaded property with an empty
    // city shows it empty.
    const QString name = property ? property->name : QString::fromUtf8(kFallbackName);
    const QString city = property ? property->city : QString::fromUtf8(kFallbackCity);
    const QString state = property ? property->state : QString::fromUtf8(kFallbackState);
    setLabelText(m_heading, QStringLiteral("Panel Operativo • ") + name);
    setLabelText(m_location, city + QStringLiteral(", ") + state + QStringLiteral(" • Tasa del día: Bs. ")
                                 + Money::format(m_store.exchangeRate()) + QStringLiteral(" / $"));
}

QWidget* DashboardScreen::buildTiles(QWidget* page)
{
    using Icons::Icon;
    auto* tiles = new QWidget(page);
    tiles->setObjectName(QStringLiteral("dashboardTiles"));
    m_tiles = tiles;
    auto* rows = new QVBoxLayout(tiles);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    // Returns the row's layout so that a tile can be added later. Each card has stretch 1, so two
    // cards take a half each and a third brings all to a third.
    const auto addRow = [&](const QList<StatCard*>& cards) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        for (StatCard* card : cards)
            row->addWidget(card, 1);
        rows->addLayout(row);
        return row;
    };
    // Value and caption start empty; fillTiles sets them through the card's own labels.
    const auto tile = [tiles](const QString& heading, Icon icon, const QColor& accent) {
        return new StatCard(heading, QString(), QString(), icon, accent, tiles);
    };

    m_occupancy = tile(QStringLiteral("Ocupación Actual"), Icon::Hotel, ShellPalette::sky());
    m_income = tile(QStringLiteral("Ingresos Registrados Hoy"), Icon::Money, ShellPalette::emerald());
    m_invoices = tile(QStringLiteral("Facturas Generadas Hoy"), Icon::Receipt, ShellPalette::violet());
    addRow({m_occupancy, m_income, m_invoices});
    m_checkIns = tile(QStringLiteral("Entradas de Hoy (Check-in)"), Icon::Login, ShellPalette::sky());
    m_checkOuts = tile(QStringLiteral("Salidas de Hoy (Check-out)"), Icon::Logout, ShellPalette::amber());
    // Kept because fillTiles puts the bot's tile into this row and takes it out again.
    m_arrivalsRow = addRow({m_checkIns, m_checkOuts});
    m_confirmed = tile(QStringLiteral("Reservaciones Confirmadas Hoy"), Icon::VerifiedShield, ShellPalette::sky());
    m_preReservations = tile(QStringLiteral("Pre-Reservas Creadas Hoy"), Icon::PendingActions, ShellPalette::amber());
    addRow({m_confirmed, m_preReservations});
    return tiles;
}

// Writes each tile's value and caption from the store's figures. Occupancy is rounded to one
// decimal: a rate of 66.666 becomes 667 / 10 and is shown as "66.7%".
void DashboardScreen::fillTiles()
{
    const TaveloProvider& s = m_store;
    const auto set = [](StatCard* card, const QString& value, const QString& caption) {
        setLabelText(card->valueLabel(), value);
        setLabelText(card->subtitleLabel(), caption);
    };
    set(m_occupancy, QString::number(std::round(s.figures().occupancyRate() * 10) / 10, 'f', 1) + QLatin1Char('%'),
        QString::number(s.figures().occupiedRooms()) + QStringLiteral(" de ") + QString::number(s.rooms().size()) +
            QStringLiteral(" habitaciones ocupadas"));
    set(m_income, QStringLiteral("$") + Money::format(s.figures().todayIncomeUsd()),
        QStringLiteral("Bs. ") + Money::format(s.figures().todayIncomeVes()) + QStringLiteral(" en caja"));
    // The number alone is padded to six digits and the prefix goes before it: 42 gives "000042"
    // after the prefix. A number longer than six digits is kept whole.
    const QString invoiceNumber =
        s.settings().invoicePrefix() + QString::number(s.settings().invoiceCurrentNumber()).rightJustified(6, u'0');
    set(m_invoices, QString::number(s.figures().todayInvoicesCount()),
        (s.settings().invoiceType() == QLatin1String("digital") ? QStringLiteral("Digital")
                                                                : QStringLiteral("Ordinaria")) +
            QStringLiteral(" • Próx: ") + invoiceNumber);
    set(m_checkIns, QString::number(s.figures().todayCheckInsCount()), QStringLiteral("Llegadas programadas"));
    set(m_checkOuts, QString::number(s.figures().todayCheckOutsCount()), QStringLiteral("Habitaciones por desocupar"));

    // The bot's tile exists only while the bot is on.
    if (s.settings().aiEnableWhatsappBot() && !m_botContacts) {
        // Made here and not in buildTiles, because the setting can be switched while the page is
        // open.
        m_botContacts = new StatCard(QStringLiteral("Atendidos Bot WhatsApp Hoy"), QString(), QString(),
                                     Icons::Icon::Robot, ShellPalette::emerald(), m_tiles);
        m_arrivalsRow->addWidget(m_botContacts, 1);
    } else if (!s.settings().aiEnableWhatsappBot() && m_botContacts) {
        // Deleting the widget also takes it out of its row, and the two cards left share the width
        // again. The null pointer lets the tile be made anew later.
        delete m_botContacts;
        m_botContacts = nullptr;
    }
    if (m_botContacts) {
        set(m_botContacts, QString::number(s.figures().todayWhatsappBotContactsCount()),
            QStringLiteral("Personas distintas atendidas hoy"));
    }

    // The caption splits the number above it: 3 by the bot and 2 at the door show under a value of
    // 5.
    const auto byOrigin = [](int bot, int door) {
        return QStringLiteral("🤖 Bot WhatsApp: ") + QString::number(bot) + QStringLiteral("   •   🚪 Puerta: ")
               + QString::number(door);
    };
    set(m_confirmed,
        QString::number(s.figures().todayBotReservationsCount() + s.figures().todayDoorReservationsCount()),
        byOrigin(s.figures().todayBotReservationsCount(), s.figures().todayDoorReservationsCount()));
    set(m_preReservations,
        QString::number(s.figures().todayBotPreReservationsCount() + s.figures().todayDoorPreReservationsCount()),
        byOrigin(s.figures().todayBotPreReservationsCount(), s.figures().todayDoorPreReservationsCount()));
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

    // Held through a general widget pointer, since InventoryBar exists only in this source;
    // fillInventory casts it back.
    m_inventoryBar = new InventoryBar(panel);
    layout->addWidget(m_inventoryBar);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(20);
    // The order is available, occupied, cleaning, maintenance. fillInventory uses the same order
    // for the segments and for the label indexes 0 to 3, so all three places must change together.
    for (const QColor& color :
         {ShellPalette::emerald(), ShellPalette::sky(), ShellPalette::amber(), ShellPalette::rose()}) {
        QLabel* label = nullptr;
        QWidget* item = legendItem(color, panel, &label);
        item->setObjectName(QStringLiteral("legendItem"));
        legend->addWidget(item);
        m_legend << label;
    }
    legend->addStretch(1);
    layout->addLayout(legend);
    return panel;
}

void DashboardScreen::fillInventory()
{
    const int available = m_store.figures().availableRooms();
    const int occupied = m_store.figures().occupiedRooms();
    const int cleaning = m_store.figures().cleaningRooms();
    const int maintenance = m_store.figures().maintenanceRooms();
    // The cast is unchecked and holds because buildInventory puts nothing but an InventoryBar in
    // this pointer.
    static_cast<InventoryBar*>(m_inventoryBar)
        ->setSegments({{available, ShellPalette::emerald()},
                       {occupied, ShellPalette::sky()},
                       {cleaning, ShellPalette::amber()},
                       {maintenance, ShellPalette::rose()}});
    setLabelText(m_legend.at(0), QStringLiteral("Disponibles: ") + QString::number(available));
    setLabelText(m_legend.at(1), QStringLiteral("Ocupadas: ") + QString::number(occupied));
    setLabelText(m_legend.at(2), QStringLiteral("Limpieza: ") + QString::number(cleaning));
    setLabelText(m_legend.at(3), QStringLiteral("Mantenimiento: ") + QString::number(maintenance));
}

QWidget* DashboardScreen::buildReservations(QWidget* page)
{
    auto* panel = card(page);
    // Rows, dividers and the empty message are made later with this panel as their parent.
    m_reservationsPanel = panel;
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
    // A layout of its own for the rows, so positions in it count only rows, dividers and the empty
    // message; placeRecentRows relies on that.
    m_recentLayout = new QVBoxLayout;
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(10);
    layout->addLayout(m_recentLayout);
    layout->addStretch(1);
    return panel;
}

// Makes a row with empty texts and does not place it: fillReservations decides which stay it
// shows, and placeRecentRows where it goes.
DashboardScreen::RecentRow DashboardScreen::makeRecentRow()
{
    QWidget* panel = m_reservationsPanel;
    RecentRow parts;
    auto* row = new ClickableRow(panel);
    parts.row = row;
    row->setObjectName(QStringLiteral("recentReservationRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 6, 4, 6);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // Kept in the parts because keepBadge has to swap the badge inside this layout when the status
    // changes.
    parts.first = new QHBoxLayout;
    parts.first->setSpacing(8);
    parts.code = text(QString(), row, {}, 13, true);
    parts.first->addWidget(parts.code);
    parts.room = text(QString(), row, ShellPalette::lightEmerald(), 13, true);
    parts.first->addWidget(parts.room);
    parts.badge = new StatusBadge(QString(), true, row);
    parts.first->addWidget(parts.badge);
    parts.first->addStretch(1);
    left->addLayout(parts.first);
    parts.details = new ElidedLabel(QString(), 1, row);
    parts.details->setColor(muted(row));
    left->addWidget(parts.details);
    rowLayout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    parts.amount = text(QString(), row, {}, 13, true);
    parts.amount->setAlignment(Qt::AlignRight);
    right->addWidget(parts.amount);
    parts.balance = text(QString(), row, {}, 12);
    parts.balance->setObjectName(QStringLiteral("balanceLine"));
    parts.balance->setAlignment(Qt::AlignRight);
    right->addWidget(parts.balance);
    rowLayout->addLayout(right);

    // The id is read from the row at the moment of the click. A row can be given to another stay
    // later, so an id captured here would open the wrong one.
    connect(row, &ClickableRow::clicked, this,
            [this, row] { openReservation(row->property("reservationId").toString()); });
    return parts;
}

// Puts the rows in the panel in the order of m_recent, a divider between two, when they are not
// there yet; the keyboard reaches them in the same order.
void DashboardScreen::placeRecentRows()
{
    // The empty message, when there is one, takes position 0 and moves everything else by one.
    const qsizetype first = m_noReservations ? 1 : 0;
    // n rows need n - 1 dividers between them: three rows make 2 * 3 - 1 = 5 items. No rows make
    // none, hence the correction for an empty list.
    bool inPlace = m_recentLayout->count() == first + 2 * m_recent.size() - (m_recent.isEmpty() ? 0 : 1);
    for (qsizetype i = 0; inPlace && i < m_recent.size(); ++i) {
        // Row i belongs at 2 * i and the divider before it at 2 * i - 1, both after the message:
        // row 2 is at 4 and its divider at 3. The count was checked first, so these positions
        // exist.
        inPlace = m_recentLayout->itemAt(int(first + 2 * i))->widget() == m_recent.at(i).row
                  && (i == 0 || m_recentLayout->itemAt(int(first + 2 * i - 1))->widget() == m_recentDividers.at(i - 1));
    }
    if (inPlace)
        return;
    // removeWidget only takes the widgets out of the layout; they stay alive and are added again
    // below in the new order.
    for (const RecentRow& parts : std::as_const(m_recent))
        m_recentLayout->removeWidget(parts.row);
    for (QFrame* line : std::as_const(m_recentDividers))
        m_recentLayout->removeWidget(line);
    // A screen reader walks a panel's children in the order they were made, so each is raised
    // (moved to the end of that list) in the order drawn: rows reused from an earlier fill would
    // otherwise be read in the order they were first made.
    if (m_noReservations)
        m_noReservations->raise();
    // Divider i - 1 stands before row i, so there must already be one divider fewer than rows;
    // fillReservations sees to that before calling.
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        if (i > 0) {
            m_recentLayout->addWidget(m_recentDividers.at(i - 1));
            m_recentDividers.at(i - 1)->raise();
            // Links each row after the one above it, since the default Tab order follows creation
            // and not position.
            QWidget::setTabOrder(m_recent.at(i - 1).row, m_recent.at(i).row);
        }
        m_recentLayout->addWidget(m_recent.at(i).row);
        m_recent.at(i).row->raise();
    }
}

// Works in four steps that depend on their order: the empty message, the match of rows to stays,
// the placing of rows and dividers, and last the texts. Only the first five reservations of the
// store's list are looked at.
void DashboardScreen::fillReservations()
{
    const DayRows<Reservation>& reservations = m_store.reservations();
    const qsizetype shown = qMin<qsizetype>(kRecentReservations, reservations.size());
    // Made once and kept while the list stays empty, so repeated refreshes do not add a second
    // one.
    if (shown == 0 && !m_noReservations) {
        m_noReservations = subtitle(QStringLiteral("No hay reservaciones registradas aún"), m_reservationsPanel);
        m_noReservations->setObjectName(QStringLiteral("emptyReservations"));
        m_noReservations->setAlignment(Qt::AlignCenter);
        m_recentLayout->insertWidget(0, m_noReservations);
    } else if (shown > 0 && m_noReservations) {
        delete m_noReservations;
        m_noReservations = nullptr;
    }
    // Each row stays with the stay it shows: a stay still among the latest keeps its row (moved
    // where the stay now goes), so a new stay at the top fills one row and the others keep their
    // texts. Rows of stays no longer shown take the new ones.
    QList<RecentRow> rows(shown);
    QList<RecentRow> spare;
    for (RecentRow& parts : m_recent) {
        // Looks for the stay this row showed last time. With A to E on screen and a new N on top,
        // A to D are found at 1 to 4, while E is not found and its row becomes spare.
        qsizetype at = 0;
        while (at < shown && reservations.at(at).id.text() != parts.reservationId)
            ++at;
        // The second test leaves a place to the first row that claims it; another row with the
        // same id goes to the spares and is not lost.
        if (at < shown && !rows[at].row)
            rows[at] = parts;
        else
            spare << parts;
    }
    // Places still without a row take a spare one before a new one is made; in the example above N
    // gets the row E had.
    for (RecentRow& parts : rows) {
        if (parts.row)
            continue;
        if (!spare.isEmpty())
            parts = spare.takeFirst();
        else
            parts = makeRecentRow();
    }
    // What is left over belongs to a list that became shorter; deleting the row deletes its labels
    // and badge too.
    for (const RecentRow& gone : std::as_const(spare))
        delete gone.row;
    // Must come before placeRecentRows, which reads m_recent and not the local list.
    m_recent = rows;
    // The lower limit of 0 matters for an empty list: against -1 the loop would never end and
    // would take from an empty list.
    while (m_recentDividers.size() > std::max<qsizetype>(shown - 1, 0))
        delete m_recentDividers.takeLast();
    while (m_recentDividers.size() < shown - 1)
        m_recentDividers << divider(m_reservationsPanel);
    placeRecentRows();

    const double rate = m_store.exchangeRate();
    for (qsizetype i = 0; i < shown; ++i) {
        const Reservation& r = reservations.at(i);
        RecentRow& parts = m_recent[i];
        // The id is kept twice: in the parts for matching on the next refresh, and as a property
        // for the click handler.
        if (parts.reservationId != r.id.text()) {
            parts.reservationId = r.id.text();
            parts.row->setProperty("reservationId", parts.reservationId);
        }
        setLabelText(parts.code, r.reservationCode);
        setLabelText(parts.room, QStringLiteral("• Hab. ") + r.roomNumber);
        // Has to store the result, because a changed status deletes the old badge.
        parts.badge = keepBadge(parts.badge, parts.first, r.status, true);
        setLabelText(parts.details, r.guestName + QStringLiteral(" (") + r.guestPhone + QStringLiteral(") • ")
                                        + r.checkInDate + QStringLiteral(" al ") + r.checkOutDate
                                        + QStringLiteral(" (") + QString::number(r.nights)
                                        + QStringLiteral(" noches)"));
        setLabelText(parts.amount, ReservationAmounts::amountLine(r, rate));
        // The colour is set only when the paid state changes, as a new style sheet makes Qt style
        // the label again. Light emerald means fully paid, rose that something is owed.
        const int paid = r.isFullyPaid() ? 1 : 0;
        if (paid != parts.paid) {
            parts.paid = paid;
            parts.balance->setStyleSheet(QStringLiteral("color: %1;").arg(
                ShellPalette::css(paid ? ShellPalette::lightEmerald() : ShellPalette::rose())));
        }
        setLabelText(parts.balance, ReservationAmounts::balanceLine(r, rate, false));
        // Read from the balance label, so it must come after that label's new text is set.
        const QString accessible = r.reservationCode + QStringLiteral(", Hab. ") + r.roomNumber + QStringLiteral(", ")
                                   + r.guestName + QStringLiteral(", ") + parts.balance->text();
        if (parts.row->accessibleName() != accessible)
            parts.row->setAccessibleName(accessible);
    }
}

QWidget* DashboardScreen::buildRooms(QWidget* page)
{
    auto* panel = card(page);
    m_roomsPanel = panel;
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
    // Holds only the room rows, apart from the title and divider, so that makeRoomRow can simply
    // append to it.
    m_roomLayout = new QVBoxLayout;
    m_roomLayout->setContentsMargins(0, 0, 0, 0);
    m_roomLayout->setSpacing(10);
    layout->addLayout(m_roomLayout);
    layout->addStretch(1);
    return panel;
}

// Unlike a reservation row, it is added to its layout at once: room rows are reused by position
// and never change places. They are plain widgets without a click action.
DashboardScreen::RoomRow DashboardScreen::makeRoomRow()
{
    RoomRow parts;
    parts.row = new QWidget(m_roomsPanel);
    parts.row->setObjectName(QStringLiteral("quickRoomRow"));
    parts.layout = new QHBoxLayout(parts.row);
    parts.layout->setContentsMargins(0, 2, 0, 2);
    parts.layout->setSpacing(10);
    parts.tag = tag(QString(), ShellPalette::lightEmerald(), parts.row);
    parts.layout->addWidget(parts.tag);
    parts.name = new ElidedLabel(QString(), 1, parts.row);
    parts.layout->addWidget(parts.name, 1);
    // Starts with an empty status; fillRooms has keepBadge replace it once the room's status is
    // known.
    parts.badge = new StatusBadge(QString(), false, parts.row);
    parts.layout->addWidget(parts.badge);
    m_roomLayout->addWidget(parts.row);
    return parts;
}

void DashboardScreen::fillRooms()
{
    const QList<Room>& rooms = m_store.rooms();
    const qsizetype shown = qMin<qsizetype>(kQuickRooms, rooms.size());
    // Surplus rows go from the end, so the rest keep their places: from six rooms to four, the
    // last two rows are deleted. With more than six rooms only the first six are shown.
    while (m_quickRooms.size() > shown)
        delete m_quickRooms.takeLast().row;
    while (m_quickRooms.size() < shown)
        m_quickRooms << makeRoomRow();
    // Row i shows whatever room is now at place i, so a change of order rewrites texts and moves
    // no widgets.
    for (qsizetype i = 0; i < shown; ++i) {
        const Room& room = rooms.at(i);
        RoomRow& parts = m_quickRooms[i];
        setLabelText(parts.tag, QStringLiteral("Hab ") + room.roomNumber);
        setLabelText(parts.name, room.name);
        parts.badge = keepBadge(parts.badge, parts.layout, room.status, false);
    }
}

// Looks the stay up again by id, so the dialog gets the reservation as the store holds it now. If
// it has gone from the list since the row was filled, the click does nothing.
void DashboardScreen::openReservation(const QString& reservationId)
{
    for (const Reservation& reservation : m_store.reservations()) {
        if (reservation.id == reservationId) {
            FrontDeskOpeners::reservationDetail(this, m_store, reservation);
            // Leaves the loop straight after the dialog call, so the iteration does not go on over
            // a list that may have changed meanwhile.
            return;
        }
    }
}
