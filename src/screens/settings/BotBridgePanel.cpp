/*
 * Shows the live state of the WhatsApp listener and the Cloudflare tunnel, with controls to
 * reconnect, switch, restart and copy the access data. The constructor builds two rows of widgets
 * and refresh fills them; later each changed signal of the provider runs refresh again. Live
 * values from the services and the detected address from the settings enter BridgeLive,
 * AgentConsoleRules::bridgeTexts turns them into texts and flags, and the widgets show those. The
 * user's own entries, the tunnel switch and the fixed-domain token, go to the edit state instead.
 */
#include "screens/settings/BotBridgePanel.h"

#include "bot/BotServices.h"
#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/AgentConsoleRules.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsFormKit;

namespace {

const QColor kGreen = ShellPalette::emerald();
const QColor kSky = ShellPalette::sky();
const QColor kAmber = ShellPalette::amber();
const QColor kGrey = ShellPalette::secondaryText();

// The rule selects by object name, so the border stays on the frame and does not spread to labels
// or frames inside it. The name must equal the widget's objectName, or nothing matches. With
// "tunnelCard" the rule starts with #tunnelCard, and the colour follows as #rrggbb.
QString cardStyle(const QString& name, const QColor& border)
{
    return QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }").arg(name, border.name());
}

// The background is the text colour at alpha 40 of 255, about 16 percent, so one colour gives
// both. There is no selector, so the style would also reach children of the widget it is set on.
QString badgeStyle(const QColor& color)
{
    return QStringLiteral("background: rgba(%1,%2,%3,40); color: %4; border-radius: 8px; padding: 2px 8px; "
                          "font-size: 11px; font-weight: 600;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.name());
}

// The button gets no text of its own here, so the same string serves as tooltip and as the name
// for assistive tools.
QToolButton* iconButton(Icons::Icon icon, const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    TextIcon::set(button, icon);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* iconLabel(Icons::Icon icon, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(icon, color, 22, parent->devicePixelRatioF()));
    return label;
}

// A card: icon, a title with its badge over one elided line, and a trailing control.
QFrame* statusCard(const QString& name, QLabel* icon, const QString& title, QLabel** badge, ElidedLabel** line,
                   QWidget* trailing, QWidget* parent)
{
    // badge and line are handed back through the pointers so that refresh can fill them; both
    // pointers must be non-null. The icon and the trailing control become children of the frame.
    // Names follow from the card's: "listenerCard" gives "listenerCardBadge" and
    // "listenerCardLine". The frame gets no border here, since refresh sets its style by state.
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    icon->setParent(frame);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, frame);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    // Wraps rather than widening the console when the window is at its narrowest.
    titleLabel->setWordWrap(true);
    head->addWidget(titleLabel);
    *badge = new QLabel(frame);
    (*badge)->setObjectName(name + QStringLiteral("Badge"));
    head->addWidget(*badge, 0, Qt::AlignTop);
    head->addStretch(1);
    texts->addLayout(head);
    *line = new ElidedLabel(QString(), 1, frame);
    (*line)->setObjectName(name + QStringLiteral("Line"));
    (*line)->setColor(kGrey);
    texts->addWidget(*line);
    layout->addLayout(texts, 1);
    trailing->setParent(frame);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return frame;
}

} // namespace

BotBridgePanel::BotBridgePanel(TaveloProvider& provider, BotServices& bot, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_bot(bot), m_state(state)
{
    setObjectName(QStringLiteral("botBridgePanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("botBridgeFrame"));
    frame->setStyleSheet(cardStyle(QStringLiteral("botBridgeFrame"), ShellPalette::mutedText()));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    column->addLayout(buildStatusRow(frame));
    column->addLayout(buildAccessRow(frame));
    // The services make the store notify whenever their state changes.
    connect(&provider, &TaveloProvider::changed, this, &BotBridgePanel::refresh);
    // The badges, lines, address and card borders are unset until this call, which needs the
    // widgets of both rows.
    refresh();
}

// The first row: the listener's card with its reconnect button, the tunnel's with its switch.
QHBoxLayout* BotBridgePanel::buildStatusRow(QFrame* frame)
{
    auto* reconnect = iconButton(Icons::Icon::SystemUpdate, QStringLiteral("Reconectar WebSocket Evolution API ahora"),
                                 QStringLiteral("reconnectListenerButton"), frame);
    // Left without a pixmap because its colour depends on the listener's state; refresh draws it.
    // The tunnel's icon has one colour and is drawn once.
    m_listenerIcon = new QLabel(frame);
    m_listenerCard = statusCard(QStringLiteral("listenerCard"), m_listenerIcon,
                                QStringLiteral("Escucha WebSocket Evolution API"), &m_listenerBadge, &m_listenerLine,
                                reconnect, frame);
    m_tunnelSwitch = new QCheckBox(frame);
    m_tunnelSwitch->setObjectName(QStringLiteral("tunnelSwitch"));
    m_tunnelSwitch->setAccessibleName(QStringLiteral("Túnel Cloudflare activo"));
    // Set before toggled is connected. The other way round, opening the panel with the setting on
    // would start the tunnel.
    m_tunnelSwitch->setChecked(m_state.ai.enableCloudflareTunnel);
    m_tunnelCard = statusCard(QStringLiteral("tunnelCard"), iconLabel(Icons::Icon::VerifiedShield, kAmber, frame),
                              QStringLiteral("Puente Automático Cloudflare Tunnel"), &m_tunnelBadge, &m_tunnelLine,
                              m_tunnelSwitch, frame);
    // Does not call refresh: the outcome shows when the provider reports a change.
    connect(reconnect, &QToolButton::clicked, this, [this] { m_bot.listener().syncWithProvider(m_provider); });
    // The switch acts on the tunnel at once; its position is stored only by the agent tab's Save.
    // Turned off without saving, the tunnel's watchdog opens it again on its next tick while the
    // saved agent and tunnel settings are on.
    connect(m_tunnelSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_state.ai.enableCloudflareTunnel = on;
        auto& api = m_bot.localApi();
        if (on)
            api.start(true, m_provider);
        else
            api.stopCloudflareTunnel();
        // Shows the tunnel's state right after the call; later steps arrive through changed.
        // refresh leaves the switch alone, so it cannot set off this handler again.
        refresh();
    });
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(m_listenerCard, 1);
    first->addWidget(m_tunnelCard, 1);
    return first;
}

// The second row: the address and the token outside bots use, and the fixed-domain tunnel token.
QHBoxLayout* BotBridgePanel::buildAccessRow(QFrame* frame)
{
    QFrame* addressBox = buildAddressBox(frame);
    QFrame* tokenBox = buildTokenBox(frame);
    auto* tunnelToken =
        new TextField(QStringLiteral("Token Zero Trust (Opcional - Dominio Fijo)"),
                      QStringLiteral("Vacío = Túnel automático Zero-Touch"), &m_state.ai.cloudflareTunnelToken, frame);
    // The typed token belongs to m_state; unlike the switch, the field has no handler here that
    // acts on the tunnel.
    tunnelToken->setObjectName(QStringLiteral("tunnelTokenField"));
    tunnelToken->makeSecret();

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    // Stretch 5:3:3 gives the address the most room. At a width of 1120 px, less two gaps of 10,
    // 1100 px remain: 500 for the address and 300 for each of the others, as far as their minimum
    // sizes allow.
    second->addWidget(addressBox, 5);
    second->addWidget(tokenBox, 3);
    second->addWidget(tunnelToken, 3);
    return second;
}

QFrame* BotBridgePanel::buildAddressBox(QFrame* frame)
{
    auto* addressBox = new QFrame(frame);
    addressBox->setObjectName(QStringLiteral("bridgeAddressBox"));
    addressBox->setStyleSheet(cardStyle(QStringLiteral("bridgeAddressBox"), ShellPalette::slate()));
    auto* addressRow = new QHBoxLayout(addressBox);
    addressRow->setContentsMargins(10, 8, 10, 8);
    addressRow->addWidget(iconLabel(Icons::Icon::Login, kSky, addressBox));
    m_endpoint = new QLabel(addressBox);
    m_endpoint->setObjectName(QStringLiteral("bridgeEndpoint"));
    m_endpoint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_endpoint->setWordWrap(true);
    m_endpoint->setMinimumWidth(120);
    addressRow->addWidget(m_endpoint, 1);
    auto* copyUrl = iconButton(Icons::Icon::Receipt, QStringLiteral("Copiar URL del API para Bots / n8n / Webhooks"),
                               QStringLiteral("copyBridgeUrlButton"), addressBox);
    auto* restart = iconButton(Icons::Icon::SystemUpdate, QStringLiteral("Regenerar / Reiniciar Túnel Cloudflare"),
                               QStringLiteral("restartTunnelButton"), addressBox);
    addressRow->addWidget(copyUrl);
    addressRow->addWidget(restart);
    // Copies m_copyAddress and not the label's text, because bridgeTexts supplies the two
    // separately. The value is the one from the last refresh, so a changed address counts once the
    // provider has reported it.
    connect(copyUrl, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_copyAddress);
        MessageBar::show(this, QStringLiteral("URL copiada al portapapeles: ") + m_copyAddress, MessageBar::Tone::Info);
    });
    // The same call as turning the switch on, but the switch and m_state stay as they are.
    connect(restart, &QToolButton::clicked, this, [this] { m_bot.localApi().start(true, m_provider); });
    return addressBox;
}

QFrame* BotBridgePanel::buildTokenBox(QFrame* frame)
{
    auto* tokenBox = new QFrame(frame);
    tokenBox->setObjectName(QStringLiteral("bridgeTokenBox"));
    tokenBox->setStyleSheet(cardStyle(QStringLiteral("bridgeTokenBox"), ShellPalette::slate()));
    auto* tokenRow = new QHBoxLayout(tokenBox);
    tokenRow->setContentsMargins(10, 8, 10, 8);
    tokenRow->addWidget(iconLabel(Icons::Icon::Lock, kAmber, tokenBox));
    // The token itself is never drawn: only its length shows, and the copy button takes it.
    auto* token = new QLabel(QStringLiteral("Bearer ") + QString(12, QChar(0x2022)), tokenBox);
    token->setObjectName(QStringLiteral("bridgeToken"));
    token->setAccessibleName(QStringLiteral("Bearer Token de Seguridad (oculto)"));
    token->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tokenRow->addWidget(token, 1);
    auto* copyToken = iconButton(Icons::Icon::Receipt, QStringLiteral("Copiar Bearer Token de Seguridad"),
                                 QStringLiteral("copyBridgeTokenButton"), tokenBox);
    tokenRow->addWidget(copyToken);
    // The token is read from the provider's settings at the click, so the panel keeps no copy that
    // could go stale. The message confirms the copy without showing the token.
    connect(copyToken, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_provider.settings().aiBotApiToken());
        MessageBar::show(this, QStringLiteral("Token Bearer del API copiado al portapapeles"), MessageBar::Tone::Info,
                         4000);
    });
    return tokenBox;
}

// Rewrites the live parts from scratch and compares nothing with earlier values, so it can run for
// any change the provider reports, related or not.
void BotBridgePanel::refresh()
{
    const auto& listener = m_bot.listener();
    const auto& api = m_bot.localApi();
    AgentConsoleRules::BridgeLive live;
    live.listenerState = listener.connectionState();
    live.repliesSent = listener.repliesSent();
    live.lastRepliedContact = listener.lastRepliedContact();
    live.tunnelState = api.tunnelState();
    live.tunnelError = api.errorText();
    live.localPort = api.port();
    // The address comes from the provider's settings, the other values directly from the two
    // services.
    live.publicUrl = m_provider.settings().aiDetectedTunnelUrl();
    const AgentConsoleRules::BridgeTexts texts = AgentConsoleRules::bridgeTexts(live);

    // The tone arrives as a word, and any word but green and sky gives grey. It colours only the
    // badge, while icon and border follow listenerActive.
    const QColor listenerTone = texts.listenerTone == QLatin1String("green") ? kGreen
                                : texts.listenerTone == QLatin1String("sky") ? kSky
                                                                             : kGrey;
    m_listenerIcon->setPixmap(Icons::pixmap(Icons::Icon::SupportAgent, texts.listenerActive ? kGreen : kGrey, 22,
                                            devicePixelRatioF()));
    m_listenerCard->setStyleSheet(cardStyle(QStringLiteral("listenerCard"),
                                            texts.listenerActive ? kGreen : ShellPalette::slate()));
    m_listenerBadge->setText(texts.listenerBadge);
    m_listenerBadge->setStyleSheet(badgeStyle(listenerTone));
    m_listenerLine->setText(texts.listenerLine);

    // A connected tunnel has an amber border, matching its icon, and a green badge; otherwise the
    // border is slate and the badge grey.
    m_tunnelCard->setStyleSheet(
        cardStyle(QStringLiteral("tunnelCard"), texts.tunnelConnected ? kAmber : ShellPalette::slate()));
    m_tunnelBadge->setText(texts.tunnelBadge);
    m_tunnelBadge->setStyleSheet(badgeStyle(texts.tunnelConnected ? kGreen : kGrey));
    m_tunnelLine->setText(texts.tunnelLine);
    m_endpoint->setText(texts.endpoint);
    m_copyAddress = texts.copyAddress;
}
