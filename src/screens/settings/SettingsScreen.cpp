#include "screens/settings/SettingsScreen.h"

#include "core/theme/Icons.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/AiAgentTab.h"
#include "screens/settings/AppearanceTab.h"
#include "screens/settings/BackupTab.h"
#include "screens/settings/BankingTab.h"
#include "screens/settings/BillingTab.h"
#include "screens/settings/IdentityTab.h"
#include "screens/settings/ManualUpdateCheck.h"
#include "screens/settings/SettingsFormKit.h"
#include "screens/settings/SmtpTab.h"
#include "screens/settings/WhatsAppTab.h"

#include <QTabBar>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(TaveloProvider& provider, UpdateService& updates, BotServices& bot, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(SettingsEditState::seed(provider)), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->addWidget(SettingsFormKit::heading(
                       QStringLiteral("Configuración del Sistema"),
                       QStringLiteral("Personaliza apariencia, idioma, moneda, datos fiscales, correos SMTP y notificaciones WhatsApp"),
                       this, 22),
                   1);
    top->addWidget(new ManualUpdateCheck(updates, this), 0, Qt::AlignTop);
    column->addLayout(top);

    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    const QColor iconColor = palette().color(QPalette::WindowText);
    using Icons::Icon;
    m_tabs->addTab(new IdentityTab(provider, m_state, m_tabs), Icons::icon(Icon::Hotel, iconColor),
                   QStringLiteral("Identidad de Tavelo"));
    m_tabs->addTab(new AppearanceTab(provider, m_state, m_tabs), Icons::icon(Icon::Settings, iconColor),
                   QStringLiteral("Apariencia && Moneda"));
    m_tabs->addTab(new BillingTab(provider, m_state, m_tabs), Icons::icon(Icon::PointOfSale, iconColor),
                   QStringLiteral("Facturación"));
    m_tabs->addTab(new BankingTab(provider, m_state, m_tabs), Icons::icon(Icon::CurrencyExchange, iconColor),
                   QStringLiteral("Bancos && Pagos"));
    m_tabs->addTab(new SmtpTab(provider, m_state, m_tabs), Icons::icon(Icon::Mail, iconColor),
                   QStringLiteral("Servidor SMTP"));
    m_tabs->addTab(new WhatsAppTab(provider, m_state, m_tabs), Icons::icon(Icon::Phone, iconColor),
                   QStringLiteral("WhatsApp"));
    m_tabs->addTab(new AiAgentTab(provider, bot, m_state, m_tabs), Icons::icon(Icon::Robot, iconColor),
                   QStringLiteral("Agente IA"));
    m_tabs->addTab(new BackupTab(provider, m_state, m_tabs), Icons::icon(Icon::SystemUpdate, iconColor),
                   QStringLiteral("Respaldo && Restauración"));
    column->addWidget(m_tabs, 1);
}
