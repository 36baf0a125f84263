#include "screens/support/SupportTicketsDialog.h"

#include "clients/SupportTicketService.h"
#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "providers/SupportTicketListModel.h"
#include "providers/TaveloProvider.h"
#include "screens/rooms/PhotoView.h"
#include "screens/support/SupportKit.h"
#include "screens/support/SupportTicketCardDelegate.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/FlowLayout.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

enum ListState { Loading, Error, Empty, List };

QCoro::Task<QList<QUrl>> chooseWithFileDialog(QWidget* parent, QString title)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    // The dialog deletes itself on close, before this coroutine resumes: take the files while
    // it is still there.
    auto chosen = std::make_shared<QList<QUrl>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->selectedUrls(); });
    dialog->open();
    const std::optional<int> code = co_await DialogAwaiter::finished(dialog);
    if (code != QDialog::Accepted)
        co_return QList<QUrl>();
    co_return *chosen;
}

QLabel* label(const QString& text, QWidget* parent, const char* objectName = nullptr)
{
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    if (objectName)
        result->setObjectName(QLatin1String(objectName));
    return result;
}

// An editor under its caption, which becomes its accessible name; `error`, when given, receives
// the hidden error line under it.
QVBoxLayout* captioned(QWidget* form, const QString& caption, QWidget* editor, QLabel** error)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    auto* title = label(caption, form);
    title->setBuddy(editor);
    box->addWidget(title);
    box->addWidget(editor);
    editor->setAccessibleName(caption);
    if (error) {
        *error = label({}, form, "fieldError");
        (*error)->hide();
        box->addWidget(*error);
    }
    return box;
}

QLabel* iconLabel(Icons::Icon icon, const QColor& color, int size, QWidget* parent)
{
    auto* result = new QLabel(parent);
    result->setPixmap(Icons::pixmap(icon, color, size, parent->devicePixelRatioF()));
    result->setAlignment(Qt::AlignCenter);
    return result;
}

} // namespace

QString SupportTicketsDialog::vendorInfoEmail()
{
    return QStringLiteral("info@velmora.app");
}

SupportTicketsDialog* SupportTicketsDialog::open(QWidget* context, TaveloProvider& store, SupportTicketService& tickets,
                                                 ImagePicker chooseImages)
{
    auto* dialog = new SupportTicketsDialog(store, tickets, DialogHost::mainWindow(context), std::move(chooseImages));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

SupportTicketsDialog::SupportTicketsDialog(TaveloProvider& store, SupportTicketService& tickets, QWidget* parent,
                                           ImagePicker chooseImages)
    : QDialog(parent), m_store(store), m_tickets(tickets), m_chooseImages(std::move(chooseImages)),
      m_model(new SupportTicketListModel(this))
{
    setObjectName(QStringLiteral("supportTicketsDialog"));
    setWindowTitle(QStringLiteral("Mesa de Ayuda & Tickets de Soporte"));
    setModal(true);
    setFixedSize(820, 660);
    // On the theme in force (the dialog is modal: the theme cannot change while it is open).
    setStyleSheet(AppTheme::sheet(
        AppTheme::of(palette()),
        QStringLiteral("QDialog#supportTicketsDialog { background: @windowBackground; color: @onSurface; }"
                       "QLabel { color: @onSurface; }"
                       "QLabel#subtitle, QLabel#hint { color: @mutedText; }"
                       "QLabel#fieldError { color: @danger; }"
                       "QLabel#countBadge { background: @sky; color: white; border-radius: 8px;"
                       " padding: 0px 6px; font-weight: bold; }"
                       "QFrame#screenshotsBox { border: 1px solid @divider; border-radius: 8px; }")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("supportTabs"));
    m_tabs->setDocumentMode(true);
    m_ticketsPage = new QStackedWidget(m_tabs);
    m_ticketsPage->addWidget(buildListPage());
    m_ticketsPage->addWidget(buildConversationPage());
    m_tabs->addTab(m_ticketsPage, Icons::icon(Icons::Icon::Receipt, AppTheme::of(palette()).onSurface),
                   QStringLiteral("Mis Tickets"));
    m_tabs->addTab(buildForm(), Icons::icon(Icons::Icon::Add, AppTheme::of(palette()).onSurface),
                   QStringLiteral("Crear Nuevo Ticket"));
    m_countBadge = new QLabel(m_tabs->tabBar());
    m_countBadge->setObjectName(QStringLiteral("countBadge"));
    m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, m_countBadge);
    column->addWidget(m_tabs, 1);

    refreshTicketsBadge();
    showListState();
    refreshConversation();
    // The form's defaults and the first list wait for the first frame.
    QTimer::singleShot(0, this, [this] {
        initFormData();
        loadTickets();
    });
}

QWidget* SupportTicketsDialog::buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("supportHeader"));
    header->setStyleSheet(
        AppTheme::sheet(AppTheme::of(palette()),
                        QStringLiteral("QFrame#supportHeader { background: @cardColor; border-bottom: 1px solid @divider; }")));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 14, 14);
    row->addWidget(iconLabel(Icons::Icon::SupportAgent, ShellPalette::sky(), 30, header));
    auto* titles = new QVBoxLayout;
    auto* title = label(QStringLiteral("Mesa de Ayuda & Tickets de Soporte"), header, "dialogTitle");
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(
        label(QStringLiteral("Comunicación directa en la nube con el equipo de Velmora"), header, "subtitle"));
    row->addLayout(titles, 1);
    auto* close = SupportKit::iconButton(Icons::Icon::Close, QStringLiteral("Cerrar"), header, "closeButton");
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget* SupportTicketsDialog::buildListPage()
{
    // One page per state of the list, in the order of ListState.
    m_listStates = new QStackedWidget(this);
    m_listStates->addWidget(buildLoadingState());
    m_listStates->addWidget(buildErrorState());
    m_listStates->addWidget(buildEmptyState());
    m_listStates->addWidget(buildTicketList());
    return m_listStates;
}

QWidget* SupportTicketsDialog::buildLoadingState()
{
    auto* loading = new QWidget(m_listStates);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(200);
    spinner->setAccessibleName(QStringLiteral("Consultando tickets"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = label(QStringLiteral("Consultando tickets en la nube..."), loading, "hint");
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch(1);
    return loading;
}

// The load failure with its retry button.
QWidget* SupportTicketsDialog::buildErrorState()
{
    auto* error = new QWidget(m_listStates);
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    errorColumn->addWidget(iconLabel(Icons::Icon::Warning, ShellPalette::rose(), 48, error));
    m_errorText = label({}, error, "loadError");
    m_errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorText);
    auto* retry = new QPushButton(Icons::icon(Icons::Icon::SystemUpdate, AppTheme::of(palette()).onSurface),
                                  QStringLiteral("Reintentar"), error);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { loadTickets(); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    return error;
}

// No tickets yet: an invitation to create the first.
QWidget* SupportTicketsDialog::buildEmptyState()
{
    auto* empty = new QWidget(m_listStates);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(iconLabel(Icons::Icon::Mail, ShellPalette::secondaryText(), 48, empty));
    auto* emptyTitle = label(QStringLiteral("No tienes tickets de soporte registrados"), empty, "emptyTitle");
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyHint = label(QStringLiteral("Si necesitas ayuda técnica, reportar alguna incidencia o solicitar mejoras "
                                           "en el sistema, crea tu primer ticket."),
                            empty, "hint");
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyHint);
    auto* create = new QPushButton(Icons::icon(Icons::Icon::Add, AppTheme::of(palette()).onSurface),
                                   QStringLiteral("Crear Nuevo Ticket"), empty);
    create->setObjectName(QStringLiteral("emptyCreateButton"));
    connect(create, &QPushButton::clicked, this, &SupportTicketsDialog::showCreateTab);
    emptyColumn->addWidget(create, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    return empty;
}

// The tickets as cards under a header with refresh and new-ticket buttons.
QWidget* SupportTicketsDialog::buildTicketList()
{
    auto* list = new QWidget(m_listStates);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 12, 16, 8);
    auto* headerRow = new QHBoxLayout;
    m_listHeader = label({}, list, "listHeader");
    QFont headerFont = m_listHeader->font();
    headerFont.setBold(true);
    m_listHeader->setFont(headerFont);
    headerRow->addWidget(m_listHeader, 1);
    auto* refresh = SupportKit::iconButton(Icons::Icon::SystemUpdate, QStringLiteral("Actualizar lista"), list,
                                           "refreshListButton");
    connect(refresh, &QToolButton::clicked, this, [this] { loadTickets(); });
    headerRow->addWidget(refresh);
    auto* newTicket =
        new QPushButton(Icons::icon(Icons::Icon::Add, AppTheme::of(palette()).onSurface), QStringLiteral("Nuevo Ticket"), list);
    newTicket->setObjectName(QStringLiteral("newTicketButton"));
    connect(newTicket, &QPushButton::clicked, this, &SupportTicketsDialog::showCreateTab);
    headerRow->addWidget(newTicket);
    listColumn->addLayout(headerRow);
    auto* divider = new QFrame(list);
    divider->setFrameShape(QFrame::HLine);
    listColumn->addWidget(divider);
    m_list = new QListView(list);
    m_list->setObjectName(QStringLiteral("ticketList"));
    m_list->setAccessibleName(QStringLiteral("Tickets de soporte"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SupportTicketCardDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    const auto openTicket = [this](const QModelIndex& index) {
        if (index.isValid())
            loadTicketDetails(m_model->ticketAt(index.row()));
    };
    connect(m_list, &QListView::clicked, this, openTicket);
    connect(m_list, &QListView::activated, this, openTicket);
    listColumn->addWidget(m_list, 1);
    return list;
}

QWidget* SupportTicketsDialog::buildForm()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("newTicketScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    addSubjectRow(column, form);
    addContactRow(column, form);
    addDescription(column, form);
    column->addWidget(buildScreenshotsBox(form));

    m_submit = new QPushButton(form);
    m_submit->setObjectName(QStringLiteral("submitTicketButton"));
    m_submit->setMinimumHeight(40);
    connect(m_submit, &QPushButton::clicked, this, [this] { submitNewTicket(); });
    column->addWidget(m_submit);
    column->addStretch(1);
    scroll->setWidget(form);

    refreshNewTicketImages();
    refreshSubmit();
    return scroll;
}

// Subject and category.
void SupportTicketsDialog::addSubjectRow(QVBoxLayout* column, QWidget* form)
{
    m_subject = new QLineEdit(form);
    m_subject->setObjectName(QStringLiteral("subjectField"));
    m_subject->setPlaceholderText(QStringLiteral("Ej. Error al imprimir factura, consulta sobre tarifas..."));
    m_category = new QComboBox(form);
    m_category->setObjectName(QStringLiteral("categoryField"));
    for (const QString& value : SupportTicket::categories())
        m_category->addItem(SupportTicket::categoryFormLabel(value), value);
    auto* first = new QHBoxLayout;
    first->addLayout(captioned(form, QStringLiteral("Asunto / Título del Ticket *"), m_subject, &m_subjectError), 6);
    first->addLayout(captioned(form, QStringLiteral("Categoría *"), m_category, nullptr), 4);
    first->setAlignment(Qt::AlignTop);
    column->addLayout(first);
}

// Priority, notification email and phone.
void SupportTicketsDialog::addContactRow(QVBoxLayout* column, QWidget* form)
{
    m_priority = new QComboBox(form);
    m_priority->setObjectName(QStringLiteral("priorityField"));
    for (const QString& value : SupportTicket::priorities())
        m_priority->addItem(SupportTicket::priorityFormLabel(value), value);
    m_priority->setCurrentIndex(int(SupportTicket::priorities().indexOf(QStringLiteral("media"))));
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("correo@ejemplo.com"));
    m_phone = new QLineEdit(form);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setPlaceholderText(QStringLiteral("+58 412 1234567"));
    auto* second = new QHBoxLayout;
    second->addLayout(captioned(form, QStringLiteral("Nivel de Prioridad *"), m_priority, nullptr), 1);
    second->addLayout(captioned(form, QStringLiteral("Correo de Notificación *"), m_email, &m_emailError), 1);
    second->addLayout(captioned(form, QStringLiteral("Teléfono / WhatsApp"), m_phone, nullptr), 1);
    second->setAlignment(Qt::AlignTop);
    column->addLayout(second);
}

void SupportTicketsDialog::addDescription(QVBoxLayout* column, QWidget* form)
{
    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(
        QStringLiteral("Explica con detalle lo que ocurre, los pasos para reproducirlo o tu consulta..."));
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 5 + 14);
    m_description->setTabChangesFocus(true);
    column->addLayout(captioned(form, QStringLiteral("Descripción detallada de la incidencia o solicitud *"),
                                m_description, &m_descriptionError));
}

// The screenshots box: its attach button, a hint and the thumbnails of the chosen images.
QFrame* SupportTicketsDialog::buildScreenshotsBox(QWidget* form)
{
    auto* box = new QFrame(form);
    box->setObjectName(QStringLiteral("screenshotsBox"));
    auto* boxColumn = new QVBoxLayout(box);
    auto* boxHeader = new QHBoxLayout;
    auto* boxTitle = label(QStringLiteral("Capturas de Pantalla / Evidencias Fotográficas"), box);
    QFont boxFont = boxTitle->font();
    boxFont.setBold(true);
    boxTitle->setFont(boxFont);
    boxHeader->addWidget(boxTitle, 1);
    auto* attach = new QPushButton(Icons::icon(Icons::Icon::AddPhoto, AppTheme::of(palette()).onSurface),
                                   QStringLiteral("+ Adjuntar Imágenes"), box);
    attach->setObjectName(QStringLiteral("attachImagesButton"));
    connect(attach, &QPushButton::clicked, this, [this] { pickImages(false); });
    boxHeader->addWidget(attach);
    boxColumn->addLayout(boxHeader);
    boxColumn->addWidget(label(QStringLiteral("Puedes seleccionar una o varias imágenes / capturas desde tu equipo "
                                              "para documentar el ticket."),
                               box, "hint"));
    m_thumbs = new QWidget(box);
    m_thumbs->setObjectName(QStringLiteral("newTicketThumbnails"));
    new FlowLayout(m_thumbs, 8);
    boxColumn->addWidget(m_thumbs);
    return box;
}

const QList<SupportTicket>& SupportTicketsDialog::tickets() const
{
    return m_model->tickets();
}

void SupportTicketsDialog::initFormData()
{
    const auto& user = m_store.session().currentUser();
    m_email->setText(user && !user->email.isEmpty() ? user->email : vendorInfoEmail());
    const auto& property = m_store.property();
    m_phone->setText(property ? property->phone : QString());
}

void SupportTicketsDialog::showCreateTab()
{
    m_tabs->setCurrentIndex(1);
}

void SupportTicketsDialog::refreshTicketsBadge()
{
    const qsizetype count = m_model->tickets().size();
    m_countBadge->setText(QString::number(count));
    m_countBadge->setAccessibleName(SupportTicket::listHeader(count));
    m_countBadge->setVisible(count > 0);
    // The tab bar sizes a tab from its button's size when the button is set: set it again with
    // the badge at its new size, so that "Mis Tickets" is not drawn under it.
    m_countBadge->adjustSize();
    m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, m_countBadge);
    m_countBadge->setVisible(count > 0);
}

void SupportTicketsDialog::showListState()
{
    if (m_loadingTickets) {
        m_listStates->setCurrentIndex(Loading);
    } else if (m_loadError) {
        m_errorText->setText(*m_loadError);
        m_listStates->setCurrentIndex(Error);
    } else if (m_model->tickets().isEmpty()) {
        m_listStates->setCurrentIndex(Empty);
    } else {
        m_listHeader->setText(SupportTicket::listHeader(m_model->tickets().size()));
        m_listStates->setCurrentIndex(List);
    }
}

QCoro::Task<void> SupportTicketsDialog::loadTickets()
{
    m_loadingTickets = true;
    m_loadError.reset();
    showListState();
    QPointer<SupportTicketsDialog> self(this);
    try {
        const QString typed = m_email->text().trimmed();
        const auto& user = m_store.session().currentUser();
        const QString email = !typed.isEmpty() ? typed : (user ? user->email : QString());
        const auto& property = m_store.property();
        const QString propertyName = property ? property->name : QString();
        auto fetch = m_tickets.fetchTickets(email, propertyName);
        const QList<SupportTicket> tickets = co_await std::move(fetch);
        if (!self || !self->isVisible())
            co_return;
        m_model->setTickets(tickets);
        m_loadingTickets = false;
    } catch (const std::exception& error) {
        if (!self || !self->isVisible())
            co_return;
        m_loadError = QStringLiteral("No se pudo conectar con el servidor de soporte en la nube: ") +
                      QString::fromUtf8(error.what());
        m_loadingTickets = false;
    }
    refreshTicketsBadge();
    showListState();
}

QCoro::Task<void> SupportTicketsDialog::pickImages(bool forReply)
{
    const QString title = forReply ? QStringLiteral("Adjuntar Captura a la Respuesta")
                                   : QStringLiteral("Seleccionar Capturas de Pantalla");
    QPointer<SupportTicketsDialog> self(this);
    QList<QUrl> chosen;
    try {
        auto choose = m_chooseImages ? m_chooseImages(this, title) : chooseWithFileDialog(this, title);
        chosen = co_await std::move(choose);
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << (forReply ? QStringLiteral("Error seleccionando capturas para respuesta: ")
                                                 : QStringLiteral("Error seleccionando capturas: ")) +
                                           QString::fromUtf8(error.what());
        co_return;
    }
    if (!self || !self->isVisible() || chosen.isEmpty())
        co_return;
    QStringList& paths = forReply ? m_replyImages : m_newImages;
    for (const QUrl& url : chosen) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!paths.contains(path))
            paths.append(path);
    }
    if (forReply)
        refreshReplyChips();
    else
        refreshNewTicketImages();
}

void SupportTicketsDialog::refreshNewTicketImages()
{
    QLayout* flow = m_thumbs->layout();
    SupportKit::clearLayout(flow);
    for (const QString& path : std::as_const(m_newImages)) {
        auto* tile = new QWidget(m_thumbs);
        tile->setFixedSize(100, 80);
        auto* photo = new PhotoView(path, PhotoView::Mode::Crop, QSize(100, 80), tile);
        photo->setGeometry(0, 0, 100, 80);
        photo->setAccessibleName(QFileInfo(path).fileName());
        auto* remove = new QToolButton(tile);
        remove->setObjectName(QStringLiteral("removeImageButton"));
        remove->setIcon(Icons::icon(Icons::Icon::Close, Qt::white));
        remove->setAccessibleName(QStringLiteral("Quitar ") + QFileInfo(path).fileName());
        remove->setToolTip(QStringLiteral("Quitar imagen"));
        remove->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; }")
                                  .arg(ShellPalette::css(ShellPalette::rose())));
        remove->setGeometry(100 - 22, 2, 20, 20);
        connect(remove, &QToolButton::clicked, this, [this, path] {
            m_newImages.removeAll(path);
            refreshNewTicketImages();
        });
        flow->addWidget(tile);
    }
    m_thumbs->setVisible(!m_newImages.isEmpty());
}

void SupportTicketsDialog::refreshSubmit()
{
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("Enviando Ticket a la Nube...")
                                   : QStringLiteral("Crear y Enviar Ticket de Soporte"));
    m_submit->setIcon(Icons::icon(m_submitting ? Icons::Icon::Hourglass : Icons::Icon::ArrowForward, Qt::white));
}

QCoro::Task<void> SupportTicketsDialog::submitNewTicket()
{
    if (m_submitting)
        co_return;
    const SupportTicketFormErrors errors =
        SupportTicketFormErrors::check(m_subject->text(), m_email->text(), m_description->toPlainText());
    const auto showError = [](QLabel* where, const QString& text) {
        where->setText(text);
        where->setVisible(!text.isEmpty());
    };
    showError(m_subjectError, errors.subject);
    showError(m_emailError, errors.email);
    showError(m_descriptionError, errors.description);
    if (!errors.ok())
        co_return;

    m_submitting = true;
    refreshSubmit();
    const auto& property = m_store.property();
    const QString propertyName = property && !property->name.isEmpty() ? property->name : QStringLiteral("Tavelo");
    const auto& user = m_store.session().currentUser();
    const QString contactName = user && !user->name.isEmpty() ? user->name : QStringLiteral("Administrador");
    QPointer<SupportTicketsDialog> self(this);
    auto create = m_tickets.createTicket(m_subject->text().trimmed(), m_category->currentData().toString(),
                                         m_priority->currentData().toString(), m_description->toPlainText().trimmed(),
                                         contactName, m_email->text().trimmed(), m_phone->text().trimmed(),
                                         propertyName, m_newImages);
    const SupportTicketResult result = co_await std::move(create);
    if (!self || !self->isVisible())
        co_return;
    m_submitting = false;
    refreshSubmit();
    if (!result.success) {
        MessageBar::show(this, result.message.isEmpty() ? QStringLiteral("Error al crear ticket") : result.message,
                         MessageBar::Tone::Error, 4000);
        co_return;
    }
    MessageBar::show(this,
                     QStringLiteral("¡Ticket #") + JsonText::textOf(result.ticketNumber) +
                         QStringLiteral(" creado exitosamente!"),
                     MessageBar::Tone::Success, 3000);
    m_subject->clear();
    m_description->clear();
    m_newImages.clear();
    refreshNewTicketImages();
    co_await loadTickets();
    if (!self || !self->isVisible())
        co_return;
    m_tabs->setCurrentIndex(0);
}
