#include "screens/frontdesk/TimelineScreen.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "providers/OffThreadRelease.h"
#include "providers/PoolJob.h"
#include "providers/TaveloProvider.h"
#include "screens/HistoryLoadingView.h"
#include "screens/frontdesk/BlockDetailDialog.h"
#include "screens/frontdesk/BlockRoomDatesDialog.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/frontdesk/RackView.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "widgets/PlanIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

TimelineScreen::TimelineScreen(TaveloProvider& provider, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_windowStart(Clock::today())
{
    setObjectName(QStringLiteral("timelineScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 16);
    root->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Rack de Habitaciones & Ocupación (Timeline)"), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Visualización gráfica de ocupación por habitación y calendario"), this);
    subtitle->setObjectName(QStringLiteral("screenSubtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);

    m_today = new QPushButton(QStringLiteral("Hoy"), this);
    m_today->setObjectName(QStringLiteral("todayButton"));
    header->addWidget(m_today, 0, Qt::AlignVCenter);
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("previousWeekButton"));
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setAccessibleName(QStringLiteral("Semana anterior"));
    m_previous->setToolTip(QStringLiteral("Semana anterior"));
    header->addWidget(m_previous, 0, Qt::AlignVCenter);
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("nextWeekButton"));
    m_next->setArrowType(Qt::RightArrow);
    m_next->setAccessibleName(QStringLiteral("Semana siguiente"));
    m_next->setToolTip(QStringLiteral("Semana siguiente"));
    header->addWidget(m_next, 0, Qt::AlignVCenter);
    m_block = new QPushButton(Icons::icon(Icons::Icon::Block, ShellPalette::roseHover()), QStringLiteral("Bloquear Fechas"),
                              this);
    m_block->setObjectName(QStringLiteral("blockDatesButton"));
    header->addWidget(m_block, 0, Qt::AlignVCenter);
    m_newReservation = new QPushButton(Icons::icon(Icons::Icon::CalendarCheck, Qt::white),
                                       QStringLiteral("Nueva Reserva"), this);
    m_newReservation->setObjectName(QStringLiteral("newReservationButton"));
    m_newReservation->setProperty("variant", QStringLiteral("strong"));
    m_newReservation->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 7px 14px; }"));
    header->addWidget(m_newReservation, 0, Qt::AlignVCenter);
    root->addLayout(header);

    m_rackPlace = new QStackedWidget(this);
    m_rack = new RackView(m_rackPlace);
    m_loading = new HistoryLoadingView(title->text(), m_rackPlace);
    m_rackPlace->addWidget(m_rack);
    m_rackPlace->addWidget(m_loading);
    m_rackPlace->setCurrentWidget(m_loading);
    root->addWidget(m_rackPlace, 1);

    m_legendArea = new QScrollArea(this);
    m_legendArea->setObjectName(QStringLiteral("planLegend"));
    // Read, not used: it stays a focus stop, so the arrow keys scroll a legend wider than the
    // window, and is named for the reader.
    m_legendArea->setAccessibleName(QStringLiteral("Leyenda de planes"));
    m_legendArea->setFrameShape(QFrame::NoFrame);
    m_legendArea->setWidgetResizable(true);
    m_legendArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_legendArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_legendArea->setFixedHeight(44);
    root->addWidget(m_legendArea);

    connect(m_today, &QPushButton::clicked, this, [this] { setWindowStart(Clock::today()); });
    connect(m_previous, &QToolButton::clicked, this, [this] { setWindowStart(m_windowStart.addDays(-7)); });
    connect(m_next, &QToolButton::clicked, this, [this] { setWindowStart(m_windowStart.addDays(7)); });
    connect(m_block, &QPushButton::clicked, this, [this] { BlockRoomDatesDialog::open(m_provider, this); });
    connect(m_newReservation, &QPushButton::clicked, this, [this] { CreateReservationDialog::open(m_provider, this); });
    connect(m_rack, &RackView::cellClicked, this, &TimelineScreen::onCellClicked);
    connect(m_rack, &RackView::cellDoubleClicked, this, [this](int row, int column) {
        if (!m_rack->stayAt(row, column))
            onCellClicked(row, column);
    });
    connect(m_rack, &RackView::cellContextRequested, this, &TimelineScreen::onCellContext);
    connect(&provider, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Reservations || which == StoreList::Rooms || which == StoreList::Plans)
            refresh(which);
    });
    // A full load of the store starts the rack again on today, as a fresh screen would.
    connect(&provider, &TaveloProvider::changed, this, [this] {
        if (m_provider.isLoading()) {
            m_sawFullLoad = true;
        } else if (m_sawFullLoad) {
            m_sawFullLoad = false;
            setWindowStart(Clock::today());
        }
    });
    refresh(StoreList::Plans);
}

void TimelineScreen::setWindowStart(const QDate& start)
{
    m_windowStart = start;
    m_rack->setWindow(m_windowStart, kDaysToShow, Clock::today());
}

void TimelineScreen::refresh(StoreList which)
{
    if (which == StoreList::Plans)
        rebuildLegend();
    const DayRows<Reservation>& stays = m_provider.reservations();
    if (m_building) {
        // The rooms and plans of the moment are set when the index is shown.
        followDuringBuild(stays);
        return;
    }
    // A new plan list paints everything again; a room's change or a write only the rows of the
    // rooms it touched.
    bool everything = which == StoreList::Plans;
    QSet<QString> changedRooms;
    if (!m_indexShown || !m_index.isBuiltFrom(stays)) {
        // A write re-reads only some check-in dates: only their stays are indexed again, and their
        // rooms are painted again only when one of them can lie in the rack's days (every other
        // stay is the same record as before).
        const TaveloProvider::ReservationsPatch& patch = m_provider.lastReservationsPatch();
        if (!m_indexShown || !patch.base || patch.base != m_index.builtFromData()) {
            // The rack keeps showing the index it has until the new one is built.
            buildIndex(stays);
            return;
        }
        const qint64 longest = m_index.longestNights();
        const QSet<QString> touched = m_index.patch(stays, patch.checkInDates);
        if (reachesWindow(patch.checkInDates, std::max(longest, m_index.longestNights())))
            changedRooms = touched;
        ++m_indexBuilds;
    }
    if (everything) {
        m_rack->setData(m_provider.rooms(), m_provider.catalogues().plans(), &m_index);
        m_rack->setWindow(m_windowStart, kDaysToShow, Clock::today());
        return;
    }
    if (which == StoreList::Rooms)
        m_rack->setRooms(m_provider.rooms());
    if (!changedRooms.isEmpty())
        m_rack->staysChanged(changedRooms);
    // Past midnight the day marked as today moves.
    if (m_rack->today() != Clock::today())
        m_rack->setWindow(m_windowStart, kDaysToShow, Clock::today());
}

void TimelineScreen::followDuringBuild(const DayRows<Reservation>& stays)
{
    if (m_buildTip.isSharedWith(stays))
        return;
    const TaveloProvider::ReservationsPatch& patch = m_provider.lastReservationsPatch();
    if (patch.base && patch.base == m_buildTip.identity()) {
        m_daysSinceBuild += patch.checkInDates;
        releaseOffThread(std::exchange(m_buildTip, stays));
    } else {
        // A complete read: the build under way is of a list no patch leads from.
        buildIndex(stays);
    }
}

QCoro::Task<void> TimelineScreen::buildIndex(DayRows<Reservation> stays)
{
    QPointer<TimelineScreen> self(this);
    const quint64 ask = ++m_buildAsk;
    m_building = true;
    releaseOffThread(std::exchange(m_buildTip, stays));
    m_daysSinceBuild.clear();
    PoolJob<RackIndex> job([stays] { return RackIndex(stays); });
    co_await job.done();
    RackIndex built = job.take();
    releaseOffThread(std::move(stays));
    if (!self || ask != self->m_buildAsk) {
        releaseOffThread(std::move(built));
        co_return;
    }
    m_building = false;
    releaseOffThread(std::exchange(m_index, std::move(built)));
    // The writes stored while it was built: their days as one patch.
    if (!m_daysSinceBuild.isEmpty())
        m_index.patch(m_buildTip, m_daysSinceBuild);
    releaseOffThread(std::exchange(m_buildTip, {}));
    m_daysSinceBuild.clear();
    ++m_indexBuilds;
    showIndex();
}

void TimelineScreen::showIndex()
{
    m_indexShown = true;
    m_rack->setData(m_provider.rooms(), m_provider.catalogues().plans(), &m_index);
    m_rack->setWindow(m_windowStart, kDaysToShow, Clock::today());
    m_rackPlace->setCurrentWidget(m_rack);
}

bool TimelineScreen::reachesWindow(const QStringList& checkInDates, qint64 longestNights) const
{
    const qint64 first = m_windowStart.toJulianDay();
    const qint64 end = first + kDaysToShow;
    for (const QString& date : checkInDates) {
        const qint64 in = RackIndex::dayOf(date);
        // A date that cannot be read may show anywhere.
        if (in == 0 || (in < end && in + longestNights > first))
            return true;
    }
    return false;
}

void TimelineScreen::rebuildLegend()
{
    const QList<PlanModel>& plans = m_provider.catalogues().plans();
    m_legendArea->setVisible(!plans.isEmpty());
    auto* row = new QWidget(m_legendArea);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(14);
    auto* caption = new QLabel(QStringLiteral("Leyenda de Planes:"), row);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(caption);
    const qreal ratio = devicePixelRatioF();
    for (const PlanModel& plan : plans) {
        auto* icon = new QLabel(row);
        icon->setPixmap(PlanIcons::pixmap(plan.displayIcon(), plan.displayColor(), 16, ratio));
        icon->setAccessibleName(QStringLiteral("Icono del plan ") + plan.name);
        layout->addWidget(icon);
        auto* name = new QLabel(plan.name + QStringLiteral(" (") + plan.code + QLatin1Char(')'), row);
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(plan.displayColor().name()));
        layout->addWidget(name);
        layout->addSpacing(6);
    }
    layout->addStretch(1);
    QWidget* old = m_legendArea->takeWidget();
    m_legendArea->setWidget(row);
    delete old;
}

void TimelineScreen::onCellClicked(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_rack->roomCount())
        return;
    const Reservation* stay = m_rack->stayAt(row, column);
    if (!stay) {
        openCreateReservation(m_rack->roomAt(row), m_rack->dayAt(column));
        return;
    }
    if (stay->status == QLatin1String("blocked"))
        BlockDetailDialog::open(m_provider, this, *stay);
    else
        openReservationFile(*stay);
}

void TimelineScreen::onCellContext(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_rack->roomCount() || m_rack->stayAt(row, column))
        return;
    BlockRoomDatesDialog::open(m_provider, this, m_rack->roomAt(row), m_rack->dayAt(column));
}

QCoro::Task<void> TimelineScreen::openCreateReservation(Room room, QDate day)
{
    if (m_bookingDialogOpen)
        co_return;
    m_bookingDialogOpen = true;
    QPointer<TimelineScreen> self(this);
    try {
        auto dialog = CreateReservationDialog::openAndWait(m_provider, this, room, day, day.addDays(1));
        co_await std::move(dialog);
    } catch (const std::exception&) {
    }
    if (self)
        self->m_bookingDialogOpen = false;
}

void TimelineScreen::openReservationFile(const Reservation& reservation)
{
    ReservationDetailDialog::open(m_provider, this, reservation);
}
