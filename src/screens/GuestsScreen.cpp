#include "screens/GuestsScreen.h"

#include "core/platform/LogCategories.h"
#include "core/theme/ShellPalette.h"
#include "providers/GuestTableModel.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskUi.h"
#include "screens/GuestRowDelegate.h"
#include "screens/guests/GuestFormDialog.h"
#include "widgets/DeleteConfirmationDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/RowActionListView.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
using namespace FrontDeskUi;
}

GuestsScreen::GuestsScreen(TaveloProvider& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_model(new GuestTableModel(store, this)), m_proxy(new GuestDirectoryProxy(this))
{
    setObjectName(QStringLiteral("guestsScreen"));
    m_proxy->setSourceModel(m_model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);

    layout->addLayout(buildHeader());
    m_search = searchBox(QStringLiteral("Buscar por nombre, cédula / pasaporte o teléfono..."), this);
    m_search->setObjectName(QStringLiteral("guestSearch"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_proxy->setSearch(text);
        refreshEmpty();
    });
    layout->addWidget(m_search);

    layout->addWidget(buildPanel(), 1);
    followModel();
    refreshEmpty();
}

// The title with the new-guest button.
QHBoxLayout* GuestsScreen::buildHeader()
{
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title(QStringLiteral("Directorio de Huéspedes"), this));
    texts->addWidget(subtitle(QStringLiteral("Base de datos de clientes, documentos de identidad y contactos"), this));
    header->addLayout(texts, 1);
    auto* add = filledButton(QStringLiteral("Nuevo Huésped"), Icons::Icon::PersonAdd, this);
    add->setObjectName(QStringLiteral("newGuestButton"));
    connect(add, &QPushButton::clicked, this, [this] { GuestFormDialog::openAdd(this, m_store); });
    header->addWidget(add, 0, Qt::AlignTop);
    return header;
}

// The card that shows the list, or a line when no guest matches.
QFrame* GuestsScreen::buildPanel()
{
    auto* panel = card(this);
    panel->setObjectName(QStringLiteral("guestsPanel"));
    m_body = new QStackedLayout(panel);
    m_body->addWidget(buildList(panel));
    m_empty = subtitle(QStringLiteral("No se encontraron huéspedes registrados"), panel, 14);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    return panel;
}

// The rows, drawn by the delegate, with their edit and delete actions by click, key and menu.
QListView* GuestsScreen::buildList(QFrame* panel)
{
    auto* list = new RowActionListView(panel);
    m_list = list;
    m_list->setObjectName(QStringLiteral("guestsList"));
    m_list->setAccessibleName(QStringLiteral("Huéspedes"));
    m_list->setAccessibleDescription(
        QStringLiteral("Intro edita el huésped seleccionado, Suprimir lo elimina; menú contextual con ambas acciones"));
    m_list->setModel(m_proxy);
    // The row's drawn buttons, as actions a screen reader offers on each row.
    list->addRowAction(QStringLiteral("Editar Huésped"), [this](const QModelIndex& index) {
        if (const Guest* guest = guestAt(index))
            editGuest(*guest);
    });
    list->addRowAction(QStringLiteral("Eliminar Huésped"), [this](const QModelIndex& index) {
        if (const Guest* guest = guestAt(index))
            deleteGuest(*guest);
    });
    auto* delegate = new GuestRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->installEventFilter(this);
    connect(delegate, &GuestRowDelegate::editRequested, this, [this](const QModelIndex& index) {
        if (const Guest* guest = guestAt(index))
            editGuest(*guest);
    });
    connect(delegate, &GuestRowDelegate::deleteRequested, this, [this](const QModelIndex& index) {
        if (const Guest* guest = guestAt(index))
            deleteGuest(*guest);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &GuestsScreen::showRowMenu);
    return m_list;
}

// Keeps the selection and the scroll position across a reset of the model, and the empty line
// in step with the rows shown.
void GuestsScreen::followModel()
{
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        m_selectedId = current.isValid() ? current.data(GuestTableModel::IdRole).toString() : QString();
        m_scrollValue = m_list->verticalScrollBar()->value();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_selectedId.isEmpty()) {
            const int row = m_model->rowOf(m_selectedId);
            if (row >= 0)
                m_list->setCurrentIndex(m_proxy->mapFromSource(m_model->index(row, 0)));
        }
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(m_scrollValue);
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GuestsScreen::refreshEmpty);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &GuestsScreen::refreshEmpty);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &GuestsScreen::refreshEmpty);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &GuestsScreen::refreshEmpty);
}

void GuestsScreen::refreshEmpty()
{
    m_body->setCurrentWidget(m_proxy->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
}

const Guest* GuestsScreen::guestAt(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return nullptr;
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    return source.isValid() ? &m_model->at(source.row()) : nullptr;
}

void GuestsScreen::editGuest(const Guest& guest)
{
    GuestFormDialog::openEdit(this, m_store, guest);
}

void GuestsScreen::showRowMenu(const QPoint& at)
{
    const Guest* guest = guestAt(m_list->indexAt(at));
    if (!guest)
        return;
    const Guest chosen = *guest;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Editar Huésped"), this, [this, chosen] { editGuest(chosen); });
    menu->addAction(QStringLiteral("Eliminar Huésped"), this, [this, chosen] { deleteGuest(chosen); });
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

bool GuestsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const Guest* guest = guestAt(m_list->currentIndex());
        if (guest && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            editGuest(*guest);
            return true;
        }
        if (guest && key == Qt::Key_Delete) {
            deleteGuest(*guest);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> GuestsScreen::deleteGuest(Guest guest)
{
    QPointer<GuestsScreen> self(this);
    const QString name = guest.fullName();
    const std::optional<bool> answer = co_await showConfirmDeleteDialog(
        this,
        QStringLiteral("Si el cliente tiene reservaciones registradas (activas o históricas), el sistema bloqueará la "
                       "eliminación para no romper los folios contables."),
        name, QStringLiteral("Huésped"));
    if (!self || !answer.value_or(false))
        co_return;
    DeleteValidationResult result;
    try {
        result = co_await m_store.validateAndDeleteGuest(guest);
    } catch (const std::exception& error) {
        const QString failure = QStringLiteral("Error al eliminar huésped: ") + QString::fromUtf8(error.what());
        qCWarning(lcUi()).noquote() << failure;
        // Nothing was deleted: told while the screen exists, shown or not.
        if (self)
            MessageBar::show(self, failure, MessageBar::Tone::Error, 6000);
        co_return;
    }
    if (!self || !isVisible())
        co_return;
    if (result.allowed) {
        MessageBar::show(this, QStringLiteral("Huésped \"") + name + QStringLiteral("\" eliminado correctamente."),
                         MessageBar::Tone::Success);
    } else {
        showDeleteBlockedDialog(this, QStringLiteral("Huésped"),
                                result.message.value_or(QStringLiteral("No se puede eliminar el huésped.")));
    }
}
