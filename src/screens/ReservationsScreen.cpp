#include "screens/ReservationsScreen.h"

#include "core/theme/ShellPalette.h"
#include "providers/ReservationTableModel.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskOpeners.h"
#include "screens/FrontDeskUi.h"
#include "screens/ReservationRowDelegate.h"
#include "widgets/UniformRowListView.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using namespace FrontDeskUi;

const QList<QPair<QString, QString>>& statusChips()
{
    static const QList<QPair<QString, QString>> chips = {
        {QStringLiteral("Todas"), QStringLiteral("all")},
        {QStringLiteral("Pre-Reservas"), QStringLiteral("pre_reservation")},
        {QStringLiteral("En Casa"), QStringLiteral("checked_in")},
        {QStringLiteral("Confirmadas"), QStringLiteral("confirmed")},
        {QStringLiteral("Bloqueos"), QStringLiteral("blocked")},
        {QStringLiteral("Completadas"), QStringLiteral("checked_out")},
        {QStringLiteral("Canceladas"), QStringLiteral("cancelled")},
    };
    return chips;
}

// Keeps the status chips beside the search box while the box can show its whole hint there,
// and moves them under the box when it cannot.
class ChipLineKeeper : public QObject {
public:
    ChipLineKeeper(QGridLayout* grid, QLineEdit* search, QWidget* chips, QObject* parent)
        : QObject(parent), m_grid(grid), m_search(search), m_chips(chips)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget*>(watched)->width());
        return QObject::eventFilter(watched, event);
    }

private:
    void place(int width)
    {
        // The hint, the search icon, the clear button and the frame's padding.
        const int searchWidth =
            m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 2 * m_search->sizeHint().height() + 16;
        const bool oneLine = searchWidth + m_grid->horizontalSpacing() + m_chips->sizeHint().width() <= width;
        if (m_placed && oneLine == m_oneLine)
            return;
        m_placed = true;
        m_oneLine = oneLine;
        m_grid->removeWidget(m_chips);
        if (oneLine)
            m_grid->addWidget(m_chips, 0, 1);
        else
            m_grid->addWidget(m_chips, 1, 0, Qt::AlignLeft);
    }

    QGridLayout* m_grid;
    QLineEdit* m_search;
    QWidget* m_chips;
    bool m_placed = false;
    bool m_oneLine = true;
};
} // namespace

ReservationsScreen::ReservationsScreen(TaveloProvider& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_model(new ReservationTableModel(store, this)),
      m_status(store.reservationFilter())
{
    setObjectName(QStringLiteral("reservationsScreen"));
    // The store keeps the last status; the box starts empty, and so does the search it drives,
    // so that the list always shows what the box and the chips say.
    if (!m_store.reservationSearch().isEmpty())
        m_store.setReservationSearch(QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title(QStringLiteral("Directorio de Reservaciones"), this));
    texts->addWidget(subtitle(QStringLiteral("Administra estancias, folios, check-ins y cobros pendientes"), this));
    header->addLayout(texts, 1);
    auto* block = outlinedButton(QStringLiteral("Bloquear Fechas"), Icons::Icon::LockClock, this, ShellPalette::rose());
    block->setObjectName(QStringLiteral("blockDatesButton"));
    connect(block, &QPushButton::clicked, this, [this] { FrontDeskOpeners::blockRoomDates(this, m_store); });
    auto* create = filledButton(QStringLiteral("Nueva Reservación"), Icons::Icon::Add, this);
    create->setObjectName(QStringLiteral("newReservationButton"));
    connect(create, &QPushButton::clicked, this, [this] { FrontDeskOpeners::createReservation(this, m_store); });
    header->addWidget(block, 0, Qt::AlignTop);
    header->addWidget(create, 0, Qt::AlignTop);
    layout->addLayout(header);

    // The search box and the chips share one line when the box can show its whole hint beside
    // them; on a narrower screen the chips move to a line of their own under the box.
    auto* filterRow = new QWidget(this);
    filterRow->setObjectName(QStringLiteral("reservationFilters"));
    auto* filterGrid = new QGridLayout(filterRow);
    filterGrid->setContentsMargins(0, 0, 0, 0);
    filterGrid->setSpacing(8);
    filterGrid->setColumnStretch(0, 1);
    m_search = searchBox(QStringLiteral("Buscar por código, huésped o habitación..."), filterRow);
    m_search->setObjectName(QStringLiteral("reservationSearch"));
    m_search->setMinimumWidth(180);
    // A search is narrowed once the typing pauses: each narrowing scans the whole history.
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(kSearchPauseMs);
    connect(m_searchPause, &QTimer::timeout, this, [this] { applySearch(m_search->text()); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A cleared box shows the whole list, which costs no scan: at once.
        if (text.trimmed().isEmpty()) {
            m_searchPause->stop();
            applySearch(text);
        } else {
            m_searchPause->start();
        }
    });
    filterGrid->addWidget(m_search, 0, 0);
    auto* chipRow = new QWidget(filterRow);
    chipRow->setObjectName(QStringLiteral("reservationChips"));
    auto* filters = new QHBoxLayout(chipRow);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(8);
    auto* chipGroup = new QButtonGroup(this);
    chipGroup->setExclusive(true);
    for (const auto& [label, value] : statusChips()) {
        auto* chipButton = chip(label, value == m_store.reservationFilter(), chipRow);
        chipButton->setObjectName(QStringLiteral("chip_") + value);
        const QString status = value;
        // Whatever checks a chip (a click, the keyboard, assistive technology) applies its filter;
        // the group keeps exactly one chip checked.
        chipGroup->addButton(chipButton);
        connect(chipButton, &QPushButton::toggled, this, [this, status](bool checked) {
            if (checked)
                chooseStatus(status);
        });
        filters->addWidget(chipButton);
        m_chips.append({value, chipButton});
    }
    filterGrid->addWidget(chipRow, 0, 1);
    filterRow->installEventFilter(new ChipLineKeeper(filterGrid, m_search, chipRow, filterRow));
    layout->addWidget(filterRow);

    auto* panel = card(this);
    panel->setObjectName(QStringLiteral("reservationsPanel"));
    m_body = new QStackedLayout(panel);
    // Every row has the same height: a booking or a changed row does not lay out the whole history
    // again.
    m_list = new UniformRowListView(ReservationRowDelegate::kRowHeight, panel);
    m_list->setObjectName(QStringLiteral("reservationsList"));
    m_list->setAccessibleName(QStringLiteral("Reservaciones"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReservationRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(m_list->styleSheet() +
                          QStringLiteral(" QTableView { background: transparent; border: none; }"));
    m_list->installEventFilter(this);
    connect(m_list, &QAbstractItemView::clicked, this, &ReservationsScreen::openRow);
    m_body->addWidget(m_list);
    m_empty = subtitle(QStringLiteral("No se encontraron reservaciones con los filtros actuales"), panel, 14);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    layout->addWidget(panel, 1);

    // A reload keeps the selected reservation and the scroll position.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        m_selectedId = current.isValid() ? current.data(ReservationTableModel::IdRole).toString() : QString();
        m_scrollValue = m_list->verticalScrollBar()->value();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_selectedId.isEmpty()) {
            const int row = m_model->rowOf(m_selectedId);
            if (row >= 0)
                m_list->setCurrentIndex(m_model->index(row, 0));
        }
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(m_scrollValue);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReservationsScreen::refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ReservationsScreen::refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ReservationsScreen::refreshEmpty);
    refreshEmpty();
}

void ReservationsScreen::chooseStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    // A search still waiting for its pause goes with the chip, in the one narrowing that follows.
    if (m_searchPause->isActive()) {
        m_searchPause->stop();
        applySearch(m_search->text());
    }
    m_store.setReservationFilter(status);
    refreshChips();
}

void ReservationsScreen::applySearch(const QString& text)
{
    m_store.setReservationSearch(text);
}

void ReservationsScreen::refreshChips()
{
    for (const auto& [value, button] : m_chips)
        button->setChecked(value == m_status);
}

void ReservationsScreen::refreshEmpty()
{
    m_body->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
}

void ReservationsScreen::openRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    FrontDeskOpeners::reservationDetail(this, m_store, m_model->at(index.row()));
}

bool ReservationsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
