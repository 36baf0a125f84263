#include "screens/settings/WhatsAppTab.h"

#include "clients/EvolutionService.h"
#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/AgentConsoleRules.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsFormKit;

namespace {

const QColor kGreen = ShellPalette::emerald();
const QColor kAmber = ShellPalette::amber();
const QColor kRed = ShellPalette::rose();

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An indeterminate progress bar standing in for a spinner.
QProgressBar* busyBar(QWidget* parent, const QString& name)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setAccessibleName(name);
    return bar;
}

// The title row of the tab's dialogs: an icon, a bold title and, optionally, a line under it.
void addDialogTitle(QDialog* dialog, QVBoxLayout* column, Icons::Icon icon, const QString& title,
                    const QString& line)
{
    auto* titleRow = new QHBoxLayout;
    auto* iconLabel = new QLabel(dialog);
    iconLabel->setPixmap(Icons::pixmap(icon, kGreen, 26, dialog->devicePixelRatioF()));
    titleRow->addWidget(iconLabel);
    auto* titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);
    if (!line.isEmpty()) {
        auto* lineLabel = note(line, dialog);
        column->addWidget(lineLabel);
    }
}

// Shows the QR image of `qrText` in the dialog, or the progress stand-in when it is no image.
void showQrImage(QDialog* dialog, const QString& qrText)
{
    auto* image = dialog->findChild<QLabel*>(QStringLiteral("qrImage"));
    auto* pending = dialog->findChild<QWidget*>(QStringLiteral("qrPending"));
    QImage decoded;
    const QByteArray data = AgentConsoleRules::qrImageData(qrText);
    if (!data.isEmpty())
        decoded.loadFromData(data);
    if (decoded.isNull()) {
        image->clear();
        image->setVisible(false);
        pending->setVisible(true);
        return;
    }
    image->setPixmap(QPixmap::fromImage(decoded.scaled(260, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    image->setVisible(true);
    pending->setVisible(false);
}

} // namespace

WhatsAppTab::WhatsAppTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("whatsAppTab"));
    QVBoxLayout* page = nullptr;
    QVBoxLayout* body = cardPage(this, &page);
    QWidget* form = body->parentWidget();

    auto* testButton = new QPushButton(QStringLiteral("Probar Mensaje WhatsApp"), form);
    testButton->setObjectName(QStringLiteral("testWhatsAppButton"));
    TextIcon::set(testButton, Icons::Icon::SupportAgent);
    body->addLayout(headingWithAction(QStringLiteral("Pasarela de Notificaciones WhatsApp"),
                                      QStringLiteral("Vincula tu número de WhatsApp para enviar mensajes automáticos, "
                                                     "confirmaciones y recibos"),
                                      testButton, form));
    connect(testButton, &QPushButton::clicked, this, [this] { showTestDialog(); });
    body->addWidget(divider(form));

    body->addWidget(buildConnectionCard(form));
    addInstanceAndNotices(body, form);
    body->addLayout(buildSaveRow(form));
    page->addStretch(1);

    refreshCard();
    // The first check runs once the console is on screen.
    QTimer::singleShot(0, this, [this] { checkConnectionState(); });
}

// The connection card: state icon, title, dot and line, and connect, disconnect and refresh.
QFrame* WhatsAppTab::buildConnectionCard(QWidget* form)
{
    m_card = new QFrame(form);
    m_card->setObjectName(QStringLiteral("waConnectionCard"));
    auto* cardRow = new QHBoxLayout(m_card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(12);
    m_cardIcon = new QLabel(m_card);
    cardRow->addWidget(m_cardIcon, 0, Qt::AlignTop);
    auto* cardText = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    m_cardTitle = new QLabel(m_card);
    m_cardTitle->setObjectName(QStringLiteral("waStatusTitle"));
    m_cardTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    titleRow->addWidget(m_cardTitle);
    m_cardDot = new QLabel(m_card);
    m_cardDot->setFixedSize(10, 10);
    titleRow->addWidget(m_cardDot);
    titleRow->addStretch(1);
    cardText->addLayout(titleRow);
    m_cardLine = new QLabel(m_card);
    m_cardLine->setObjectName(QStringLiteral("waStatusLine"));
    m_cardLine->setWordWrap(true);
    m_cardLine->setProperty("fieldLabel", true);
    cardText->addWidget(m_cardLine);
    cardRow->addLayout(cardText, 1);
    m_connectButton = new QPushButton(QStringLiteral("Conectar (Generar QR)"), m_card);
    m_connectButton->setObjectName(QStringLiteral("connectWhatsAppButton"));
    m_connectButton->setProperty("variant", QStringLiteral("filled"));
    m_disconnectButton = new QPushButton(QStringLiteral("Desconectar"), m_card);
    m_disconnectButton->setObjectName(QStringLiteral("disconnectWhatsAppButton"));
    m_disconnectButton->setProperty("variant", QStringLiteral("dangerOutline"));
    m_refreshButton = new QToolButton(m_card);
    m_refreshButton->setObjectName(QStringLiteral("refreshWaStateButton"));
    TextIcon::set(m_refreshButton, Icons::Icon::SystemUpdate);
    m_refreshButton->setToolTip(QStringLiteral("Actualizar estado de conexión"));
    m_refreshButton->setAccessibleName(QStringLiteral("Actualizar estado de conexión"));
    cardRow->addWidget(m_connectButton, 0, Qt::AlignVCenter);
    cardRow->addWidget(m_disconnectButton, 0, Qt::AlignVCenter);
    cardRow->addWidget(m_refreshButton, 0, Qt::AlignVCenter);
    connect(m_connectButton, &QPushButton::clicked, this, [this] { startConnect(); });
    connect(m_disconnectButton, &QPushButton::clicked, this, [this] { disconnectInstance(); });
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { checkConnectionState(); });
    return m_card;
}

// The instance name and the switches of the automatic notices.
void WhatsAppTab::addInstanceAndNotices(QVBoxLayout* body, QWidget* form)
{
    m_instance = new TextField(QStringLiteral("Nombre de la Instancia"), QStringLiteral("tavelo-brisolta"),
                               &m_state.whatsapp.instance, form);
    m_instance->setObjectName(QStringLiteral("waInstanceField"));
    body->addWidget(m_instance);
    body->addWidget(note(QStringLiteral("Identificador único de la sesión de WhatsApp para esta tavelo"), form));

    body->addWidget(heading(QStringLiteral("Eventos Automáticos a Disparar por WhatsApp:"), QString(), form, 14));
    WhatsAppSettings& wa = m_state.whatsapp;
    body->addWidget(new SwitchRow(QStringLiteral("Confirmación de Reserva"),
                                  QStringLiteral("Enviar mensaje con código de reserva, fechas y monto cuando se "
                                                 "confirme"),
                                  &wa.notifyReservation, form));
    body->addWidget(new SwitchRow(QStringLiteral("Bienvenida & Check-In"),
                                  QStringLiteral("Enviar mensaje de bienvenida y clave de WiFi al registrar la entrada "
                                                 "del huésped"),
                                  &wa.notifyCheckIn, form));
    body->addWidget(new SwitchRow(QStringLiteral("Cargos y Consumos a Habitación"),
                                  QStringLiteral("Enviar mensaje detallado al huésped con cada consumo o cargo "
                                                 "registrado en su habitación"),
                                  &wa.notifyCharges, form));
    body->addWidget(new SwitchRow(QStringLiteral("Abonos y Pagos Registrados"),
                                  QStringLiteral("Enviar comprobante digital y saldo actualizado cada vez que se "
                                                 "registre un pago o abono"),
                                  &wa.notifyPayment, form));
}

QHBoxLayout* WhatsAppTab::buildSaveRow(QWidget* form)
{
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Ajustes WhatsApp"), form);
    saveButton->setObjectName(QStringLiteral("saveWhatsAppButton"));
    saveButton->setIcon(Icons::icon(Icons::Icon::Save, Qt::white));
    saveRow->addWidget(saveButton);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    return saveRow;
}

QString WhatsAppTab::instanceName() const
{
    return m_state.whatsapp.instance.trimmed();
}

void WhatsAppTab::refreshCard()
{
    const bool linked = m_connectionState == QLatin1String("open");
    const bool checking = m_connectionState == QLatin1String("checking") || m_isCheckingWaState;
    const QColor tone = linked ? kGreen : checking ? kAmber : kRed;
    m_card->setStyleSheet(ShellPalette::sheet(
        linked ? QStringLiteral("#waConnectionCard { background: @emerald/28; border: 1px solid @emerald; border-radius: 14px; }")
               : QStringLiteral("#waConnectionCard { border: 1px solid @secondaryText/90; border-radius: 14px; }")));
    m_cardIcon->setPixmap(Icons::pixmap(linked ? Icons::Icon::CheckCircle : Icons::Icon::Phone,
                                        linked ? kGreen : palette().color(QPalette::WindowText), 30,
                                        devicePixelRatioF()));
    m_cardTitle->setText(linked     ? QStringLiteral("WhatsApp Conectado")
                         : checking ? QStringLiteral("Verificando Conexión...")
                                    : QStringLiteral("WhatsApp Desconectado"));
    m_cardDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(tone.name()));
    m_cardLine->setText(linked ? QStringLiteral("Sesión activa para la instancia ") + quoted(m_state.whatsapp.instance) +
                                     QStringLiteral(". Las notificaciones se enviarán automáticamente.")
                               : QStringLiteral("Haz clic en ") + quoted(QStringLiteral("Conectar WhatsApp")) +
                                     QStringLiteral(" para generar el código QR y vincular tu dispositivo."));
    m_connectButton->setVisible(!linked);
    m_disconnectButton->setVisible(linked);
    m_connectButton->setEnabled(!m_isWaActionBusy);
    m_disconnectButton->setEnabled(!m_isWaActionBusy);
    m_connectButton->setText(m_isWaActionBusy ? QStringLiteral("Conectando...")
                                              : QStringLiteral("Conectar (Generar QR)"));
    m_refreshButton->setEnabled(!checking);
}

QCoro::Task<void> WhatsAppTab::checkConnectionState()
{
    const QString instance = instanceName();
    if (instance.isEmpty() || m_isCheckingWaState)
        co_return;
    QPointer<WhatsAppTab> self(this);
    m_isCheckingWaState = true;
    refreshCard();
    auto query = m_provider.evolutionService().getConnectionState(instance);
    const QString answer = co_await std::move(query);
    if (!self)
        co_return;
    m_connectionState = answer;
    m_isCheckingWaState = false;
    refreshCard();
}

QCoro::Task<void> WhatsAppTab::startConnect()
{
    const QString instance = instanceName();
    if (instance.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Por favor escribe un Nombre de Instancia antes de conectar"),
                         MessageBar::Tone::Error, 4000);
        co_return;
    }
    if (m_isWaActionBusy)
        co_return;
    QPointer<WhatsAppTab> self(this);
    m_isWaActionBusy = true;
    refreshCard();
    auto request = m_provider.evolutionService().connectOrGetQr(instance);
    const QVariantMap answer = co_await std::move(request);
    if (!self)
        co_return;
    m_isWaActionBusy = false;
    refreshCard();
    const QString status = answer.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("open")) {
        m_connectionState = QStringLiteral("open");
        refreshCard();
        MessageBar::show(this,
                         QStringLiteral("La instancia ") + quoted(instance) +
                             QStringLiteral(" ya está vinculada y conectada en WhatsApp."),
                         MessageBar::Tone::Success, 4000);
    } else if (status == QLatin1String("qrcode")) {
        const QString image = answer.value(QStringLiteral("base64")).toString();
        if (image.isEmpty())
            MessageBar::show(this, QStringLiteral("No se recibió la imagen del código QR."), MessageBar::Tone::Error,
                             4000);
        else
            showQrDialog(instance, image);
    } else {
        const QString message = answer.value(QStringLiteral("message")).toString();
        MessageBar::show(this, message.isEmpty() ? QStringLiteral("Error al conectar con WhatsApp") : message,
                         MessageBar::Tone::Error, 4000);
    }
}

void WhatsAppTab::showQrDialog(const QString& instance, const QString& qrText)
{
    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("waQrDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Vincular WhatsApp"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    addDialogTitle(dialog, column, Icons::Icon::Phone, QStringLiteral("Vincular WhatsApp"),
                   QStringLiteral("Escanea el código QR con tu teléfono"));

    auto* imageBox = new QFrame(dialog);
    imageBox->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 12px; }"));
    auto* imageColumn = new QVBoxLayout(imageBox);
    imageColumn->setContentsMargins(12, 12, 12, 12);
    auto* image = new QLabel(imageBox);
    image->setObjectName(QStringLiteral("qrImage"));
    image->setAlignment(Qt::AlignCenter);
    image->setAccessibleName(QStringLiteral("Código QR de vinculación"));
    imageColumn->addWidget(image, 0, Qt::AlignCenter);
    auto* pending = new QWidget(imageBox);
    pending->setObjectName(QStringLiteral("qrPending"));
    pending->setFixedSize(260, 260);
    auto* pendingColumn = new QVBoxLayout(pending);
    pendingColumn->addStretch(1);
    pendingColumn->addWidget(busyBar(pending, QStringLiteral("Cargando código QR")));
    pendingColumn->addStretch(1);
    imageColumn->addWidget(pending, 0, Qt::AlignCenter);
    column->addWidget(imageBox, 0, Qt::AlignCenter);
    showQrImage(dialog, qrText);

    auto* steps = note(QStringLiteral("Pasos para vincular:\n1. Abre WhatsApp en tu dispositivo móvil.\n2. Ve a Menú (o "
                                      "Ajustes) > Dispositivos Vinculados.\n3. Toca Vincular un Dispositivo y escanea "
                                      "este código."),
                       dialog);
    steps->setProperty("notice", QStringLiteral("neutral"));
    steps->setStyleSheet(QStringLiteral("padding: 10px;"));
    column->addWidget(steps);
    auto* waitingRow = new QHBoxLayout;
    auto* waitingBar = busyBar(dialog, QStringLiteral("Esperando vinculación"));
    waitingBar->setFixedWidth(60);
    waitingRow->addWidget(waitingBar);
    waitingRow->addWidget(new QLabel(QStringLiteral("Esperando vinculación..."), dialog), 1);
    column->addLayout(waitingRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), dialog);
    close->setObjectName(QStringLiteral("qrCloseButton"));
    auto* refresh = filledButton(QStringLiteral("Actualizar QR"), dialog);
    refresh->setObjectName(QStringLiteral("qrRefreshButton"));
    refresh->setIcon(Icons::icon(Icons::Icon::SystemUpdate, Qt::white));
    buttons->addWidget(close);
    buttons->addWidget(refresh);
    column->addLayout(buttons);

    auto* timer = new QTimer(dialog);
    timer->setObjectName(QStringLiteral("qrPollTimer"));
    // It polls the gateway as often as the gateway client's timing says.
    timer->setInterval(m_provider.evolutionService().timing().scaled(3000));
    connect(timer, &QTimer::timeout, this, [this, dialog, instance] { pollQr(dialog, instance); });
    // However the dialog ends, its polling ends with it.
    connect(dialog, &QDialog::finished, timer, &QTimer::stop);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, [this, dialog, instance] { refreshQr(dialog, instance); });
    timer->start();
    dialog->open();
}

void WhatsAppTab::linkedFromDialog(QDialog* dialog, bool announce)
{
    m_connectionState = QStringLiteral("open");
    refreshCard();
    dialog->reject();
    if (announce)
        MessageBar::show(this, QStringLiteral("¡WhatsApp conectado y vinculado exitosamente!"),
                         MessageBar::Tone::Success, 4000);
}

QCoro::Task<void> WhatsAppTab::pollQr(QDialog* dialog, QString instance)
{
    QPointer<QDialog> shown(dialog);
    QPointer<WhatsAppTab> self(this);
    auto query = m_provider.evolutionService().getConnectionState(instance);
    const QString answer = co_await std::move(query);
    if (answer != QLatin1String("open") || !shown)
        co_return;
    if (auto* timer = shown->findChild<QTimer*>(QStringLiteral("qrPollTimer")))
        timer->stop();
    if (self && shown->isVisible())
        self->linkedFromDialog(shown, true);
}

QCoro::Task<void> WhatsAppTab::refreshQr(QDialog* dialog, QString instance)
{
    QPointer<QDialog> shown(dialog);
    QPointer<WhatsAppTab> self(this);
    auto request = m_provider.evolutionService().connectOrGetQr(instance);
    const QVariantMap answer = co_await std::move(request);
    if (!shown)
        co_return;
    const QString status = answer.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("qrcode") && !answer.value(QStringLiteral("base64")).isNull()) {
        showQrImage(shown, answer.value(QStringLiteral("base64")).toString());
    } else if (status == QLatin1String("open")) {
        if (auto* timer = shown->findChild<QTimer*>(QStringLiteral("qrPollTimer")))
            timer->stop();
        if (self && shown->isVisible())
            self->linkedFromDialog(shown, false);
    }
}

QCoro::Task<void> WhatsAppTab::disconnectInstance()
{
    const QString instance = instanceName();
    if (instance.isEmpty() || m_isWaActionBusy)
        co_return;
    QPointer<WhatsAppTab> self(this);
    auto question = SettingsFormKit::confirm(
        this, QStringLiteral("Desconectar WhatsApp"),
        QStringLiteral("¿Deseas cerrar la sesión de WhatsApp vinculada para la instancia ") + quoted(instance) +
            QStringLiteral("?"),
        QString(), QStringLiteral("Desconectar"), true);
    const bool yes = co_await std::move(question);
    if (!yes || !self || m_isWaActionBusy)
        co_return;
    m_isWaActionBusy = true;
    refreshCard();
    auto request = m_provider.evolutionService().disconnectInstance(instance);
    const bool done = co_await std::move(request);
    if (!self)
        co_return;
    m_isWaActionBusy = false;
    m_connectionState = QStringLiteral("close");
    refreshCard();
    if (done)
        MessageBar::show(this, QStringLiteral("Sesión de WhatsApp cerrada exitosamente"), MessageBar::Tone::Success,
                         4000);
    else
        MessageBar::show(this, QStringLiteral("Error al cerrar sesión"), MessageBar::Tone::Error, 4000);
}

void WhatsAppTab::showTestDialog()
{
    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("waTestDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Probar Envío WhatsApp"));
    dialog->setMinimumWidth(460);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    addDialogTitle(dialog, column, Icons::Icon::SupportAgent, QStringLiteral("Probar Envío WhatsApp"),
                   QStringLiteral("Se enviará un mensaje directo a través de la conexión configurada:"));
    auto* number = new QLineEdit(QStringLiteral("+584141234567"), dialog);
    number->setObjectName(QStringLiteral("waTestNumber"));
    number->setPlaceholderText(QStringLiteral("+584141234567 o 04141234567"));
    number->setAccessibleName(QStringLiteral("Número destino con código de país"));
    column->addWidget(labelled(QStringLiteral("Número destino con código de país"), number, dialog));
    auto* message = new QPlainTextEdit(QStringLiteral("¡Hola! Este es un mensaje de prueba enviado desde Velmora POS."),
                                       dialog);
    message->setObjectName(QStringLiteral("waTestMessage"));
    message->setAccessibleName(QStringLiteral("Mensaje de prueba"));
    message->setTabChangesFocus(true);
    message->setFixedHeight(message->fontMetrics().lineSpacing() * 2 + 24);
    column->addWidget(labelled(QStringLiteral("Mensaje de prueba"), message, dialog));

    auto* buttons = new QHBoxLayout;
    auto* sending = busyBar(dialog, QStringLiteral("Enviando mensaje"));
    sending->setObjectName(QStringLiteral("waTestSending"));
    sending->setFixedWidth(60);
    sending->setVisible(false);
    buttons->addWidget(sending);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("waTestCancel"));
    auto* send = filledButton(QStringLiteral("Enviar Mensaje"), dialog);
    send->setObjectName(QStringLiteral("waTestSend"));
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, [this, dialog] { sendTest(dialog); });
    dialog->open();
}

QCoro::Task<void> WhatsAppTab::sendTest(QDialog* dialog)
{
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("waTestSend"));
    if (BusyGuard::isBusy(send))
        co_return;
    QPointer<QDialog> shown(dialog);
    QPointer<WhatsAppTab> self(this);
    const QString number = dialog->findChild<QLineEdit*>(QStringLiteral("waTestNumber"))->text();
    const QString text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("waTestMessage"))->toPlainText();
    auto* sending = dialog->findChild<QWidget*>(QStringLiteral("waTestSending"));
    BusyGuard guard{send, dialog->findChild<QPushButton*>(QStringLiteral("waTestCancel"))};
    sending->setVisible(true);
    bool sent = false;
    try {
        auto request = m_provider.evolutionService().sendTextMessage(instanceName(), number.trimmed(), text.trimmed());
        sent = co_await std::move(request);
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << "WhatsApp test message not sent:" << error.what();
    }
    if (shown)
        sending->setVisible(false);
    if (!self)
        co_return;
    if (shown)
        shown->accept();
    if (sent)
        MessageBar::show(this, QStringLiteral("Mensaje de prueba enviado exitosamente a ") + number,
                         MessageBar::Tone::Success, 4000);
    else
        MessageBar::show(this,
                         QStringLiteral("Error al enviar mensaje. Verifica que la instancia esté conectada a WhatsApp."),
                         MessageBar::Tone::Error, 4000);
}

void WhatsAppTab::save()
{
    auto* button = findChild<QPushButton*>(QStringLiteral("saveWhatsAppButton"));
    if (BusyGuard::isBusy(button))
        return;
    // Only an empty field fails: a name of blanks passes and is stored empty.
    if (m_state.whatsapp.instance.isEmpty()) {
        m_instance->setError(QStringLiteral("Requerido"));
        return;
    }
    saveAndReport(this, button, m_provider.settings().saveWhatsAppSettings(m_state.whatsAppSettings()),
                  QStringLiteral("Configuración de WhatsApp guardada exitosamente"));
}
