/*
 * Lets the user edit the outgoing mail settings, try them with a test message and save them. The
 * form fields write directly into the shared edit state, and both the test and the save read from
 * there, so a test uses what is typed now, saved or not. The test runs in its own dialog: sending
 * marks the buttons busy, awaits the delivery and shows the outcome in the same dialog, which
 * resists being closed meanwhile. Saving first requires a host and a port, then hands the write
 * and its reporting to the shared form helper.
 */
#include "screens/settings/SmtpTab.h"

#include "clients/SmtpService.h"
#include "core/theme/AppTheme.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/SettingsEditState.h"
#include "providers/SmtpTestMail.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

using namespace SettingsFormKit;

namespace {


// Finds the result label by object name, so the dialog must have been built by showTestDialog.
// Used both for input refused before sending and for a finished delivery; details, when there are
// any, go on a second line.
void showResult(QDialog* dialog, const SmtpResult& outcome)
{
    auto* box = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
    QString text = outcome.message;
    if (outcome.details)
        text += QLatin1Char('\n') + *outcome.details;
    box->setText(text);
    AppTheme::setRole(box, "notice", outcome.success ? QStringLiteral("success") : QStringLiteral("error"));
    box->setStyleSheet(QStringLiteral("padding: 10px;"));
    box->setProperty("success", outcome.success);
    box->setVisible(true);
}

// While the test connects, Escape and the window's close wait: the outcome is shown on the dialog.
class HoldWhileSending : public QObject {
public:
    // The dialog is the parent, so the filter lives exactly as long as the dialog it watches, and
    // so does the button it asks.
    HoldWhileSending(QDialog* dialog, QPushButton* send) : QObject(dialog), m_send(send) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The busy state of the send button is the only sign that a test is running; without it,
        // each event passes through untouched.
        if (!BusyGuard::isBusy(m_send))
            return false;
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (!escape && event->type() != QEvent::Close)
            return false;
        // Both steps matter: returning true keeps the dialog from handling the event, and ignoring
        // it tells Qt that the close was refused, so the window stays open.
        event->ignore();
        return true;
    }

private:
    QPushButton* m_send;
};

} // namespace

// The fields keep pointers into `state`, so it has to outlive this tab and stay at the same
// address.
SmtpTab::SmtpTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("smtpTab"));
    QVBoxLayout* page = nullptr;
    QVBoxLayout* body = cardPage(this, &page);
    // The card itself, used as parent for the controls placed in its column.
    QWidget* form = body->parentWidget();
    SmtpSettings& smtp = m_state.smtp;

    auto* test = new QPushButton(QStringLiteral("Probar Conexión SMTP"), form);
    test->setObjectName(QStringLiteral("smtpTestButton"));
    TextIcon::set(test, Icons::Icon::Mail);
    body->addLayout(headingWithAction(QStringLiteral("Servidor de Correo Saliente (SMTP)"),
                                      QStringLiteral("Permite enviar confirmaciones de reserva y comprobantes en PDF al "
                                                     "correo del huésped"),
                                      test, form));
    connect(test, &QPushButton::clicked, this, [this] { showTestDialog(); });

    // Host and port are kept as members because save() marks them when they are empty; the other
    // fields are reached only through the edit state.
    m_host = new TextField(QStringLiteral("Servidor SMTP (Host)"), QStringLiteral("smtp.gmail.com o mail.mitavelo.com"),
                           &smtp.host, form);
    m_host->setObjectName(QStringLiteral("smtpHostField"));
    m_port = new TextField(QStringLiteral("Puerto"), QStringLiteral("587"), &smtp.port, form);
    m_port->setObjectName(QStringLiteral("smtpPortField"));
    // Only a hint for on-screen keyboards: letters can still be typed, and the port stays text in
    // the edit state.
    m_port->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The first text of each pair is the value written to the edit state, the second is what the
    // user sees.
    auto* encryption = choiceBox({{QStringLiteral("tls"), QStringLiteral("TLS / STARTTLS")},
                                  {QStringLiteral("ssl"), QStringLiteral("SSL")},
                                  {QStringLiteral("none"), QStringLiteral("Ninguno")}},
                                 &smtp.encryption, QStringLiteral("Cifrado"), form);
    encryption->setObjectName(QStringLiteral("smtpEncryptionBox"));
    body->addWidget(row({m_host, m_port, labelled(QStringLiteral("Cifrado"), encryption, form)}, form));

    auto* password = new TextField(QStringLiteral("Contraseña / App Token"), QString(), &smtp.password, form);
    password->setObjectName(QStringLiteral("smtpPasswordField"));
    password->makeSecret();
    body->addWidget(row({new TextField(QStringLiteral("Usuario / Correo de Conexión"),
                                       QStringLiteral("reservas@mitavelo.com"), &smtp.user, form),
                         password},
                        form));
    body->addWidget(row({new TextField(QStringLiteral("Nombre del Remitente"),
                                       QStringLiteral("ej. Tavelo Brisolta Reservas"), &smtp.fromName, form),
                         new TextField(QStringLiteral("Correo del Remitente (From Address)"),
                                       QStringLiteral("reservas@mitavelo.com"), &smtp.fromAddress, form)},
                        form));

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Ajustes SMTP"), form);
    saveButton->setObjectName(QStringLiteral("saveSmtpButton"));
    saveButton->setIcon(Icons::icon(Icons::Icon::Save, Qt::white));
    saveRow->addWidget(saveButton);
    body->addLayout(saveRow);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    // Takes up the spare height below the card, so the card stays at the top of the page.
    page->addStretch(1);
}

// Builds a fresh dialog for each test, filled from the values typed at that moment. The object
// names set here are how sendTest and showResult find their widgets again, so they must match.
void SmtpTab::showTestDialog()
{
    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("smtpTestDialog"));
    // The dialog is opened without waiting for it, so no caller is left to delete it; closing it
    // frees it and its children.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Probar Servidor de Correo (SMTP)"));
    dialog->setMinimumWidth(480);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Icons::pixmap(Icons::Icon::Mail, ShellPalette::sky(), 26, dialog->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Probar Servidor de Correo (SMTP)"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addWidget(note(QStringLiteral("Se enviará un correo de comprobación para validar la conectividad, el "
                                          "puerto y las credenciales:"),
                           dialog));
    // The connection user is often a mail address, so it is offered as recipient; the user can
    // still change it here without touching the settings.
    auto* recipient = new QLineEdit(
        m_state.smtp.user.isEmpty() ? QString::fromLatin1(defaultRecipient) : m_state.smtp.user, dialog);
    recipient->setObjectName(QStringLiteral("smtpTestRecipient"));
    recipient->setPlaceholderText(QStringLiteral("ej. huesped@example.com"));
    recipient->setAccessibleName(QStringLiteral("Correo Destino para la Prueba"));
    column->addWidget(labelled(QStringLiteral("Correo Destino para la Prueba"), recipient, dialog));
    // Computed once on opening. The dialog is modal to the main window, so the form behind it
    // cannot be edited while this text is shown.
    auto* summary = new QLabel(
        SmtpTestMail::summary(m_state.smtp.host, m_state.smtp.port, m_state.smtp.encryption, m_state.smtp.user),
        dialog);
    summary->setObjectName(QStringLiteral("smtpTestSummary"));
    summary->setWordWrap(true);
    summary->setProperty("notice", QStringLiteral("neutral"));
    summary->setStyleSheet(QStringLiteral("padding: 10px;"));
    column->addWidget(summary);
    auto* result = new QLabel(dialog);
    result->setObjectName(QStringLiteral("smtpTestResult"));
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showResult has something to say, so no empty box appears before the first
    // test.
    result->setVisible(false);
    column->addWidget(result);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), dialog);
    close->setObjectName(QStringLiteral("smtpTestClose"));
    auto* send = filledButton(QStringLiteral("Enviar Prueba"), dialog);
    send->setObjectName(QStringLiteral("smtpTestSend"));
    send->setIcon(Icons::icon(Icons::Icon::Mail, Qt::white));
    buttons->addWidget(close);
    buttons->addWidget(send);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // The button belongs to the dialog, so this cannot fire with a deleted `dialog`.
    connect(send, &QPushButton::clicked, this, [this, dialog] { sendTest(dialog); });
    // Has to be installed on the dialog itself, which is where close events and Escape keys not
    // used by a child arrive.
    dialog->installEventFilter(new HoldWhileSending(dialog, send));
    dialog->open();
}

// Runs one test. Everything the delivery needs is gathered before the await; afterwards only the
// dialog and its widgets are used, never the tab.
QCoro::Task<void> SmtpTab::sendTest(QDialog* dialog)
{
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("smtpTestSend"));
    // A second click during a running test ends here instead of sending another mail.
    if (BusyGuard::isBusy(send))
        co_return;
    auto* recipientField = dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"));
    // A copy, so the message bodies and the connection are built from the same set of values.
    const SmtpSettings v = m_state.smtpSettings();
    const QString recipient = recipientField->text().trimmed();
    // The text is trimmed first, so a field holding only spaces is refused too. This happens
    // before anything is marked busy, leaving the dialog ready for another try.
    if (recipient.isEmpty()) {
        showResult(dialog, {false, QStringLiteral("Por favor ingresa un correo de destino válido."), std::nullopt});
        co_return;
    }
    // The edit state holds the port as text; the service and the message bodies take this number.
    const int port = SmtpTestMail::port(v.port);

    // Becomes null if the dialog is destroyed during the await, for example together with its
    // parent window.
    QPointer<QDialog> shown(dialog);
    auto* resultBox = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
    // Removes the outcome of an earlier test, so it cannot be taken for the result of this one.
    resultBox->setVisible(false);
    // Held until the coroutine ends, which covers the whole await. This busy mark is also what
    // HoldWhileSending looks at to keep the dialog open.
    BusyGuard guard{send, dialog->findChild<QPushButton*>(QStringLiteral("smtpTestClose")), recipientField};
    send->setText(QStringLiteral("Conectando..."));
    // An empty sender address falls back to the connection user, and an empty sender name to a
    // fixed one, so a form with only the connection data can be tested.
    auto delivery = SmtpService().sendEmail(v.encryption, v.fromAddress.isEmpty() ? v.user : v.fromAddress,
                                            v.fromName.isEmpty() ? QStringLiteral("Velmora") : v.fromName, v.host,
                                            SmtpTestMail::htmlBody(v.host, port, v.encryption, v.user), v.password,
                                            port, SmtpTestMail::plainBody(v.host, port), recipient, v.user);
    const SmtpResult outcome = co_await std::move(delivery);
    // Without the dialog there is no place to show the outcome, and `send` was deleted with it, so
    // nothing below may run.
    if (!shown)
        co_return;
    send->setText(QStringLiteral("Enviar Prueba"));
    showResult(shown, outcome);
}

// Validates, then starts the write and returns without waiting for it; saveAndReport shows how it
// ended.
void SmtpTab::save()
{
    auto* button = findChild<QPushButton*>(QStringLiteral("saveSmtpButton"));
    if (BusyGuard::isBusy(button))
        return;
    // Only empty fields fail; blanks pass and a port that is no number is stored as typed.
    bool valid = true;
    // Goes through both fields without stopping at the first failure, so an empty host and an
    // empty port are marked together. Each mark disappears once its field is edited.
    for (auto [field, text] : {std::pair{m_host, &m_state.smtp.host}, std::pair{m_port, &m_state.smtp.port}}) {
        if (text->isEmpty()) {
            field->setError(QStringLiteral("Requerido"));
            valid = false;
        }
    }
    if (!valid)
        return;
    // Passes only the SMTP part of the edit state, so unsaved edits on other tabs are not stored
    // along with it.
    saveAndReport(this, button, m_provider.settings().saveSmtpSettings(m_state.smtpSettings()),
                  QStringLiteral("Configuración SMTP guardada exitosamente"));
}
