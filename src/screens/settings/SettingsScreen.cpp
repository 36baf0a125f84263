/*
 * Builds the settings console as one tab widget whose pages edit a shared edit state, and guards
 * every user move away from a tab. A tab change arrives after the widget has already switched, so
 * the screen remembers the tab it last accepted, flips back to it when it holds unsaved edits, and
 * switches again only after the discard question is answered with yes. Discarding puts that tab's
 * part of the edit state back to the stored values and then rebuilds its page. Changes made by the
 * code itself raise a flag so that they do not start the same check again.
 */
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

#include "widgets/AskFirst.h"
#include "widgets/DialogHost.h"
#include "widgets/TextIcon.h"

#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <iterator>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct TabFace {
    Icons::Icon icon;
    const char* label;
};

// The order here is the order on screen, and a tab's index in the widget is its index in this
// array. Code that inserts or removes pages must keep the two in step.
constexpr SettingsTab kTabs[] = {SettingsTab::Identity, SettingsTab::Appearance, SettingsTab::Billing,
                                 SettingsTab::Banking,  SettingsTab::Smtp,       SettingsTab::WhatsApp,
                                 SettingsTab::AiAgent,  SettingsTab::Backup};

TabFace faceOf(SettingsTab tab)
{
    using Icons::Icon;
    switch (tab) {
    case SettingsTab::Identity:
        return {Icon::Hotel, "Identidad de Tavelo"};
    case SettingsTab::Appearance:
        return {Icon::Settings, "Apariencia & Moneda"};
    case SettingsTab::Billing:
        return {Icon::PointOfSale, "Facturación"};
    case SettingsTab::Banking:
        return {Icon::CurrencyExchange, "Bancos & Pagos"};
    case SettingsTab::Smtp:
        return {Icon::Mail, "Servidor SMTP"};
    case SettingsTab::WhatsApp:
        return {Icon::Phone, "WhatsApp"};
    case SettingsTab::AiAgent:
        return {Icon::Robot, "Agente IA"};
    case SettingsTab::Backup:
        return {Icon::SystemUpdate, "Respaldo & Restauración"};
    }
    return {Icon::Settings, ""};
}

// Clamps instead of failing: with eight entries, -1 gives Identity and 9 gives Backup.
SettingsTab tabAt(int index)
{
    return kTabs[std::clamp(index, 0, int(std::size(kTabs)) - 1)];
}

} // namespace

SettingsScreen::SettingsScreen(TaveloProvider& provider, UpdateService& updates, BotServices& bot, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_bot(bot), m_state(SettingsEditState::seed(provider)),
      m_tabs(new QTabWidget(this))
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
    for (SettingsTab tab : kTabs)
        m_tabs->addTab(buildTab(tab), SettingsFormKit::literal(QString::fromUtf8(faceOf(tab).label)));
    // Captures the tab widget rather than the screen and reads the palette on each run, so the
    // icons take the text colour in force at that moment.
    TextIcon::follow(m_tabs, [tabs = m_tabs] {
        const QColor color = tabs->palette().color(QPalette::WindowText);
        for (int index = 0; index < tabs->count(); ++index)
            tabs->setTabIcon(index, Icons::icon(faceOf(kTabs[index]).icon, color));
    });
    column->addWidget(m_tabs, 1);
    // Taken once the pages are built: what a page sets while it is built is no edit.
    m_opened = m_state;
    // Ignores the screen's own switches, a change to the tab already accepted, and the -1 that Qt
    // sends when no tab is left.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_switching || index == m_shown || index < 0)
            return;
        leaveTab(m_shown, index);
    });
}

QWidget* SettingsScreen::buildTab(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::Identity:
        return new IdentityTab(m_provider, m_state, m_tabs);
    case SettingsTab::Appearance:
        return new AppearanceTab(m_provider, m_state, m_tabs);
    case SettingsTab::Billing:
        return new BillingTab(m_provider, m_state, m_tabs);
    case SettingsTab::Banking:
        return new BankingTab(m_provider, m_state, m_tabs);
    case SettingsTab::Smtp:
        return new SmtpTab(m_provider, m_state, m_tabs);
    case SettingsTab::WhatsApp:
        return new WhatsAppTab(m_provider, m_state, m_tabs);
    case SettingsTab::AiAgent:
        return new AiAgentTab(m_provider, m_bot, m_state, m_tabs);
    case SettingsTab::Backup:
        return new BackupTab(m_provider, m_state, m_tabs);
    }
    return nullptr;
}

bool SettingsScreen::hasUnsavedEdits(SettingsTab tab) const
{
    // Both comparisons are needed. After typing "b" over "a" and saving, the field differs from
    // its opening value but not from the store; if the store moved to "c" while the field still
    // reads "a", it differs only from the store. Neither counts as an edit.
    return m_state.differsIn(tab, m_opened) && m_state.differsIn(tab, SettingsEditState::seed(m_provider));
}

// The signal fires inside setCurrentIndex, so the flag has to cover that call. The accepted index
// is then read back from the widget.
void SettingsScreen::showTab(int index)
{
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    m_shown = m_tabs->currentIndex();
}

QCoro::Task<void> SettingsScreen::leaveTab(int from, int to)
{
    if (!hasUnsavedEdits(tabAt(from))) {
        m_shown = to;
        co_return;
    }
    // The tab with the edits stays in front while the question is open.
    showTab(from);
    QPointer<SettingsScreen> self(this);
    auto ask = askDiscard(from);
    const bool discard = co_await std::move(ask);
    // The screen may have been destroyed or another tab accepted while the question was open; the
    // requested switch is then dropped.
    if (!self || !discard || m_shown != from)
        co_return;
    showTab(to);
}

// Asks about the tab at `index` and, on yes, resets it before answering true. On no, or when the
// screen is gone, nothing is changed.
QCoro::Task<bool> SettingsScreen::askDiscard(int index)
{
    const QString label = QString::fromUtf8(faceOf(tabAt(index)).label);
    AskFirst::Question question = AskFirst::discardEdits(QStringLiteral("leaveSettingsTabConfirm"));
    question.text = QStringLiteral("La pestaña \"%1\" tiene cambios sin guardar.").arg(label);
    question.detail = QStringLiteral("¿Desea salir y descartar los cambios?");
    QPointer<SettingsScreen> self(this);
    auto ask = AskFirst::ask(DialogHost::mainWindow(this), question);
    const bool discard = co_await std::move(ask);
    if (!self || !discard)
        co_return false;
    // The tab shows the stored values again; the other tabs keep their edits.
    const SettingsTab tab = tabAt(index);
    // Must come before buildTab, because the new page takes its values from the edit state.
    m_state.revert(tab, SettingsEditState::seed(m_provider));
    const int current = m_tabs->currentIndex();
    const QIcon icon = m_tabs->tabIcon(index);
    // This text already has its '&' doubled, so it goes back in without another pass through
    // literal().
    const QString text = m_tabs->tabText(index);
    QWidget* old = m_tabs->widget(index);
    // Removing and inserting pages can move the current index and emit currentChanged; unflagged,
    // that would start leaveTab in the middle of the rebuild. removeTab does not delete the page,
    // which is why `old` is deleted separately.
    m_switching = true;
    m_tabs->removeTab(index);
    m_tabs->insertTab(index, buildTab(tab), icon, text);
    m_tabs->setCurrentIndex(current);
    m_switching = false;
    // Not from one of its own slots (the question's answer resumed us), so it can go now.
    delete old;
    // Makes the restored values this tab's new starting point, so it counts as unedited again.
    m_opened.revert(tab, m_state);
    co_return true;
}

// Only the tab in front is checked, since a tab with edits cannot be left without discarding them.
// A yes also resets that tab, even though the whole section is about to be left.
QCoro::Task<bool> SettingsScreen::confirmLeave()
{
    if (!hasUnsavedEdits(tabAt(m_shown)))
        co_return true;
    auto ask = askDiscard(m_shown);
    co_return co_await std::move(ask);
}
