#include "screens/settings/SettingsScreen.h"

#include "core/theme/Icons.h"
#include "providers/TaveloProvider.h"
#include "screens/SectionPlaceholder.h"
#include "screens/settings/AppearanceTab.h"
#include "screens/settings/BackupTab.h"
#include "screens/settings/BankingTab.h"
#include "screens/settings/BillingTab.h"
#include "screens/settings/IdentityTab.h"
#include "screens/settings/SettingsFormKit.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(TaveloProvider& provider, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(SettingsEditState::seed(provider)), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    column->addWidget(SettingsFormKit::heading(
        QStringLiteral("Configuración del Sistema"),
        QStringLiteral("Personaliza apariencia, idioma, moneda, datos fiscales, correos SMTP y notificaciones WhatsApp"),
        this, 22));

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
    const QList<QPair<QString, Icon>> later = {
        {QStringLiteral("Servidor SMTP"), Icon::Info},
        {QStringLiteral("WhatsApp"), Icon::SupportAgent},
        {QStringLiteral("Agente IA"), Icon::SupportAgent},
    };
    for (const auto& [label, icon] : later)
        m_tabs->addTab(new SectionPlaceholder(label, m_tabs), Icons::icon(icon, iconColor), label);
    m_tabs->addTab(new BackupTab(provider, m_state, m_tabs), Icons::icon(Icon::SystemUpdate, iconColor),
                   QStringLiteral("Respaldo && Restauración"));
    column->addWidget(m_tabs, 1);
}
