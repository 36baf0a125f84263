#pragma once

#include "models/SupportTicket.h"

#include <QDialog>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class ElidedLabel;
class SupportTicketListModel;
class SupportTicketService;
class TaveloProvider;

// The help desk: the property's support tickets with the vendor (list and conversation in the
// first tab) and the form for a new ticket with screenshots (second tab). Reads only the signed-in
// user and the property from the store, fresh at each operation.
class SupportTicketsDialog : public QDialog {
    Q_OBJECT
public:
    // The file chooser for screenshots: answers the chosen files (none when cancelled). Empty: the
    // desktop's file dialog.
    using ImagePicker = std::function<QCoro::Task<QList<QUrl>>(QWidget* parent, QString title)>;

    // Talks to the vendor through `tickets`.
    SupportTicketsDialog(TaveloProvider& store, SupportTicketService& tickets, QWidget* parent,
                         ImagePicker chooseImages = {});

    // Opens the dialog over the main window of `context`.
    static SupportTicketsDialog* open(QWidget* context, TaveloProvider& store, SupportTicketService& tickets,
                                      ImagePicker chooseImages = {});
    // The vendor's general address, used when the signed-in user has no e-mail.
    static QString vendorInfoEmail();

    QCoro::Task<void> loadTickets();
    QCoro::Task<void> loadTicketDetails(SupportTicket ticket);
    QCoro::Task<void> submitNewTicket();
    QCoro::Task<void> submitReply();

    const QList<SupportTicket>& tickets() const;
    const std::optional<SupportTicket>& selectedTicket() const { return m_selected; }
    const QList<SupportTicketMessage>& ticketMessages() const { return m_messages; }
    const QStringList& newTicketImagePaths() const { return m_newImages; }
    const QStringList& replyImagePaths() const { return m_replyImages; }

private:
    QWidget* buildHeader();
    QWidget* buildListPage();
    QWidget* buildLoadingState();
    QWidget* buildErrorState();
    QWidget* buildEmptyState();
    QWidget* buildTicketList();
    QWidget* buildConversationPage();
    QHBoxLayout* buildConversationHeader(QWidget* page);
    QStackedWidget* buildMessagesStack(QWidget* page);
    void addReplyBar(QVBoxLayout* column, QWidget* page);
    QWidget* buildForm();
    void addSubjectRow(QVBoxLayout* column, QWidget* form);
    void addContactRow(QVBoxLayout* column, QWidget* form);
    void addDescription(QVBoxLayout* column, QWidget* form);
    QFrame* buildScreenshotsBox(QWidget* form);
    void initFormData();
    void showListState();
    void showCreateTab();
    void refreshTicketsBadge();
    void refreshNewTicketImages();
    void refreshSubmit();
    void refreshConversation();
    void refreshReplyChips();
    void refreshReplyBar();
    QCoro::Task<void> pickImages(bool forReply);
    void showImagePreview(const QString& image, bool local);
    QWidget* messageBubble(const SupportTicketMessage& message, QWidget* parent);
    QHBoxLayout* buildBubbleTop(const SupportTicketMessage& message, QWidget* bubble);
    QWidget* buildAttachmentStrip(const SupportTicketMessage& message, QWidget* bubble);

    TaveloProvider& m_store;
    SupportTicketService& m_tickets;
    ImagePicker m_chooseImages;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_countBadge = nullptr;

    // Tab 0: the list.
    QStackedWidget* m_ticketsPage = nullptr;
    QStackedWidget* m_listStates = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_listHeader = nullptr;
    QListView* m_list = nullptr;
    SupportTicketListModel* m_model = nullptr;
    bool m_loadingTickets = false;
    std::optional<QString> m_loadError;

    // Tab 0: the conversation.
    std::optional<SupportTicket> m_selected;
    QList<SupportTicketMessage> m_messages;
    bool m_loadingDetails = false;
    int m_detailsGeneration = 0;
    QStringList m_replyImages;
    bool m_sendingReply = false;
    QLabel* m_conversationNumber = nullptr;
    ElidedLabel* m_conversationSubject = nullptr;
    QLabel* m_conversationState = nullptr;
    QStackedWidget* m_messagesStack = nullptr;
    QScrollArea* m_messagesScroll = nullptr;
    QWidget* m_replyChips = nullptr;
    QPlainTextEdit* m_reply = nullptr;
    QToolButton* m_send = nullptr;

    // Tab 1: the new ticket.
    QLineEdit* m_subject = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_priority = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_subjectError = nullptr;
    QLabel* m_emailError = nullptr;
    QLabel* m_descriptionError = nullptr;
    QWidget* m_thumbs = nullptr;
    QStringList m_newImages;
    QPushButton* m_submit = nullptr;
    bool m_submitting = false;
};
