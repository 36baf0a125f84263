// The conversation of one ticket inside the help desk's first tab: header, messages with their
// images, and the reply bar.
#include "screens/support/ImagePreviewDialog.h"
#include "screens/support/SupportKit.h"
#include "screens/support/SupportTicketsDialog.h"

#include "clients/SupportTicketService.h"
#include "core/theme/Icons.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "screens/rooms/PhotoView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FlowLayout.h"
#include "widgets/MessageBar.h"
#include "widgets/RemoteImageView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString fileNameOf(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

QWidget* SupportTicketsDialog::buildConversationPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    column->addLayout(buildConversationHeader(page));
    column->addWidget(buildMessagesStack(page), 1);
    addReplyBar(column, page);
    return page;
}

// Back, the ticket's number, subject and state, and refresh.
QHBoxLayout* SupportTicketsDialog::buildConversationHeader(QWidget* page)
{
    auto* header = new QHBoxLayout;
    auto* back =
        new QPushButton(Icons::icon(Icons::Icon::ChevronLeft, AppTheme::of(palette()).onSurface),
                        QStringLiteral("Volver"), page);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] {
        m_selected.reset();
        refreshConversation();
    });
    header->addWidget(back, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    m_conversationNumber = new QLabel(page);
    m_conversationNumber->setObjectName(QStringLiteral("conversationNumber"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_conversationNumber->setFont(mono);
    titleRow->addWidget(m_conversationNumber);
    m_conversationSubject = new ElidedLabel({}, 1, page);
    m_conversationSubject->setObjectName(QStringLiteral("conversationSubject"));
    m_conversationSubject->setPreferredWidthLimit(560);
    titleRow->addWidget(m_conversationSubject, 1);
    titles->addLayout(titleRow);
    m_conversationState = new QLabel(page);
    m_conversationState->setObjectName(QStringLiteral("conversationState"));
    m_conversationState->setTextFormat(Qt::PlainText);
    titles->addWidget(m_conversationState);
    header->addLayout(titles, 1);
    auto* refresh = SupportKit::iconButton(Icons::Icon::SystemUpdate, QStringLiteral("Actualizar conversación"), page,
                                           "refreshConversationButton");
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_selected)
            loadTicketDetails(*m_selected);
    });
    header->addWidget(refresh, 0, Qt::AlignTop);
    return header;
}

// A spinner while the messages load, then the messages in a scroll area.
QStackedWidget* SupportTicketsDialog::buildMessagesStack(QWidget* page)
{
    m_messagesStack = new QStackedWidget(page);
    auto* loading = new QWidget(m_messagesStack);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(200);
    spinner->setAccessibleName(QStringLiteral("Cargando conversación"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_messagesStack->addWidget(loading);
    m_messagesScroll = new QScrollArea(m_messagesStack);
    m_messagesScroll->setObjectName(QStringLiteral("messagesScroll"));
    m_messagesScroll->setWidgetResizable(true);
    m_messagesScroll->setFrameShape(QFrame::NoFrame);
    m_messagesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messagesScroll->setWidget(new QWidget(m_messagesScroll));
    new QVBoxLayout(m_messagesScroll->widget());
    m_messagesStack->addWidget(m_messagesScroll);
    return m_messagesStack;
}

// The chips of the images to send, attach, the reply field (up to three lines high) and send.
void SupportTicketsDialog::addReplyBar(QVBoxLayout* column, QWidget* page)
{
    m_replyChips = new QWidget(page);
    m_replyChips->setObjectName(QStringLiteral("replyChips"));
    new FlowLayout(m_replyChips, 6);
    column->addWidget(m_replyChips);
    auto* replyRow = new QHBoxLayout;
    auto* attach = SupportKit::iconButton(Icons::Icon::AddPhoto, QStringLiteral("Adjuntar captura de pantalla"), page,
                                          "attachReplyButton");
    connect(attach, &QToolButton::clicked, this, [this] { pickImages(true); });
    replyRow->addWidget(attach, 0, Qt::AlignBottom);
    m_reply = new QPlainTextEdit(page);
    m_reply->setObjectName(QStringLiteral("replyField"));
    m_reply->setAccessibleName(QStringLiteral("Respuesta"));
    m_reply->setPlaceholderText(QStringLiteral("Escribe tu respuesta o aclaratoria..."));
    m_reply->setTabChangesFocus(true);
    const auto fitReply = [this] {
        const int lines = std::clamp(m_reply->document()->lineCount(), 1, 3);
        m_reply->setFixedHeight(m_reply->fontMetrics().lineSpacing() * lines + 14);
    };
    connect(m_reply, &QPlainTextEdit::textChanged, this, fitReply);
    fitReply();
    replyRow->addWidget(m_reply, 1);
    m_send =
        SupportKit::iconButton(Icons::Icon::ArrowForward, QStringLiteral("Enviar respuesta"), page, "sendReplyButton");
    connect(m_send, &QToolButton::clicked, this, [this] { submitReply(); });
    replyRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(replyRow);
}

void SupportTicketsDialog::refreshConversation()
{
    m_ticketsPage->setCurrentIndex(m_selected ? 1 : 0);
    if (!m_selected)
        return;
    const SupportTicket& ticket = *m_selected;
    m_conversationNumber->setText(ticket.ticketNumber);
    m_conversationSubject->setText(ticket.subject);
    m_conversationState->setText(QStringLiteral("Estado: ") + ticket.statusLabel() + QStringLiteral(" • Categoría: ") +
                                 SupportTicket::categoryCardLabel(ticket.category) + QStringLiteral(" • Prioridad: ") +
                                 ticket.priority.toUpper());
    m_messagesStack->setCurrentIndex(m_loadingDetails ? 0 : 1);
    QWidget* box = m_messagesScroll->widget();
    QLayout* layout = box->layout();
    SupportKit::clearLayout(layout);
    if (!m_loadingDetails) {
        for (const SupportTicketMessage& message : std::as_const(m_messages)) {
            auto* row = new QHBoxLayout;
            QWidget* bubble = messageBubble(message, box);
            if (message.isAdmin()) {
                row->addWidget(bubble);
                row->addStretch(1);
            } else {
                row->addStretch(1);
                row->addWidget(bubble);
            }
            auto* holder = new QWidget(box);
            holder->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(holder);
        }
        static_cast<QVBoxLayout*>(layout)->addStretch(1);
        m_messagesScroll->verticalScrollBar()->setValue(0);
    }
    refreshReplyChips();
    refreshReplyBar();
}

QWidget* SupportTicketsDialog::messageBubble(const SupportTicketMessage& message, QWidget* parent)
{
    const bool admin = message.isAdmin();
    const ThemeData& theme = AppTheme::of(palette());
    auto* bubble = new QFrame(parent);
    bubble->setObjectName(admin ? QStringLiteral("adminBubble") : QStringLiteral("clientBubble"));
    bubble->setMaximumWidth(580);
    bubble->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(bubble->objectName(),
                 ShellPalette::css(admin ? ShellPalette::withAlpha(ShellPalette::sky(), 40) : theme.cardColor),
                 ShellPalette::css(admin ? ShellPalette::sky() : theme.cardBorder)));
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    column->addLayout(buildBubbleTop(message, bubble));
    auto* text = new QLabel(message.message, bubble);
    text->setObjectName(QStringLiteral("messageText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    column->addWidget(text);

    if (!message.attachments.isEmpty()) {
        auto* divider = new QFrame(bubble);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        column->addWidget(buildAttachmentStrip(message, bubble));
    }
    return bubble;
}

// The sender's initial, name and the time.
QHBoxLayout* SupportTicketsDialog::buildBubbleTop(const SupportTicketMessage& message, QWidget* bubble)
{
    const bool admin = message.isAdmin();
    const QColor accent = admin ? ShellPalette::sky() : ShellPalette::emerald();
    const ThemeData& theme = AppTheme::of(palette());
    auto* top = new QHBoxLayout;
    auto* avatar = new QLabel(admin ? QStringLiteral("A") : QStringLiteral("C"), bubble);
    avatar->setFixedSize(24, 24);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setAccessibleName(admin ? QStringLiteral("Soporte") : QStringLiteral("Cliente"));
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: bold;")
                              .arg(ShellPalette::css(accent)));
    top->addWidget(avatar);
    auto* name = new QLabel(admin ? QStringLiteral("Soporte Velmora (") + message.senderName + QLatin1Char(')')
                                  : message.senderName,
                            bubble);
    name->setObjectName(QStringLiteral("senderName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent; border: none;")
                            .arg(ShellPalette::css(accent)));
    top->addWidget(name, 1);
    auto* time = new QLabel(message.shownTime(), bubble);
    time->setObjectName(QStringLiteral("messageTime"));
    time->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                            .arg(ShellPalette::css(theme.mutedText)));
    top->addWidget(time);
    return top;
}

// The message's images as thumbnails; a click opens one large.
QWidget* SupportTicketsDialog::buildAttachmentStrip(const SupportTicketMessage& message, QWidget* bubble)
{
    auto* images = new QWidget(bubble);
    images->setObjectName(QStringLiteral("attachments"));
    auto* flow = new FlowLayout(images, 6);
    for (const QString& attachment : message.attachments) {
        const bool local = SupportTicketMessage::isLocalAttachment(attachment);
        QWidget* thumb = nullptr;
        if (local) {
            auto* photo = new PhotoView(attachment, PhotoView::Mode::Crop, QSize(90, 70), images);
            connect(photo, &PhotoView::clicked, this, [this, attachment] { showImagePreview(attachment, true); });
            thumb = photo;
        } else {
            auto* remote = new RemoteImageView(QUrl(attachment), RemoteImageView::Mode::Crop, QSize(90, 70),
                                               m_tickets.timing(), images);
            connect(remote, &RemoteImageView::clicked, this,
                    [this, attachment] { showImagePreview(attachment, false); });
            thumb = remote;
        }
        thumb->setObjectName(local ? QStringLiteral("localAttachment") : QStringLiteral("webAttachment"));
        thumb->setFixedSize(90, 70);
        thumb->setAccessibleName(QStringLiteral("Imagen adjunta ") + fileNameOf(attachment));
        flow->addWidget(thumb);
    }
    return images;
}

void SupportTicketsDialog::showImagePreview(const QString& image, bool local)
{
    ImagePreviewDialog::open(this, image, local, m_tickets.timing());
}

void SupportTicketsDialog::refreshReplyChips()
{
    QLayout* flow = m_replyChips->layout();
    SupportKit::clearLayout(flow);
    for (const QString& path : std::as_const(m_replyImages)) {
        auto* chip = new QFrame(m_replyChips);
        chip->setObjectName(QStringLiteral("replyChip"));
        chip->setStyleSheet(QStringLiteral("QFrame#replyChip { border: 1px solid %1; border-radius: 12px; }")
                                .arg(ShellPalette::css(AppTheme::of(palette()).cardBorder)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 2, 4, 2);
        auto* icon = new QLabel(chip);
        icon->setPixmap(
            Icons::pixmap(Icons::Icon::PhotoLibrary, ShellPalette::secondaryText(), 16, devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(new QLabel(fileNameOf(path), chip));
        auto* remove = SupportKit::iconButton(Icons::Icon::Close, QStringLiteral("Quitar ") + fileNameOf(path), chip,
                                              "removeReplyImageButton");
        connect(remove, &QToolButton::clicked, this, [this, path] {
            m_replyImages.removeAll(path);
            refreshReplyChips();
        });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    m_replyChips->setVisible(!m_replyImages.isEmpty());
}

void SupportTicketsDialog::refreshReplyBar()
{
    m_send->setEnabled(!m_sendingReply);
    m_send->setIcon(
        Icons::icon(m_sendingReply ? Icons::Icon::Hourglass : Icons::Icon::ArrowForward, ShellPalette::sky()));
}

QCoro::Task<void> SupportTicketsDialog::loadTicketDetails(SupportTicket ticket)
{
    m_selected = ticket;
    m_loadingDetails = true;
    m_messages.clear();
    m_replyImages.clear();
    m_reply->clear();
    const int generation = ++m_detailsGeneration;
    refreshConversation();
    QPointer<SupportTicketsDialog> self(this);
    std::optional<SupportTicketDetails> details;
    try {
        auto fetch = m_tickets.fetchTicketDetails(ticket.id);
        details = co_await std::move(fetch);
    } catch (...) {
    }
    // A later load (refresh, another card) owns the conversation now.
    if (!self || !self->isVisible() || generation != m_detailsGeneration)
        co_return;
    if (details && m_selected) {
        m_selected = details->ticket;
        m_messages = details->messages;
    }
    m_loadingDetails = false;
    refreshConversation();
}

QCoro::Task<void> SupportTicketsDialog::submitReply()
{
    const QString text = m_reply->toPlainText().trimmed();
    if (text.isEmpty() || !m_selected || m_sendingReply)
        co_return;
    m_sendingReply = true;
    refreshReplyBar();
    const auto& user = m_store.session().currentUser();
    const QString sender = user && !user->name.isEmpty() ? user->name : QStringLiteral("Cliente Tavelo");
    const SupportTicket ticket = *m_selected;
    QPointer<SupportTicketsDialog> self(this);
    auto send = m_tickets.replyTicket(ticket.id, text, sender, m_replyImages);
    const SupportTicketResult result = co_await std::move(send);
    if (!self || !self->isVisible())
        co_return;
    m_sendingReply = false;
    refreshReplyBar();
    if (!result.success) {
        MessageBar::show(this, result.message.isEmpty() ? QStringLiteral("Error al enviar respuesta") : result.message,
                         MessageBar::Tone::Error, 4000);
        co_return;
    }
    m_reply->clear();
    m_replyImages.clear();
    refreshReplyChips();
    co_await loadTicketDetails(m_selected.value_or(ticket));
    if (!self || !self->isVisible())
        co_return;
    loadTickets();
}
