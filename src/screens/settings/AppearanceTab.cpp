/*
 * Shows and changes the stored theme, language, currencies and exchange rate, with two ways of
 * saving. Theme, language and the automatic sync switch are stored as soon as the user turns them,
 * while the currencies and the rate only edit the shared SettingsEditState until saveRate() sends
 * them together. refreshFromStore() puts the stored values back on the controls; it runs at the
 * end of construction, on the provider's changed signal and after a failed save. Saving and
 * fetching are coroutines that may finish after the tab is gone, so they hold it through a
 * QPointer and test that before touching widgets again.
 */
#include "screens/settings/AppearanceTab.h"

#include "core/theme/AppTheme.h"
#include "core/theme/Icons.h"
#include "models/NumberText.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <vector>

using namespace SettingsFormKit;

namespace {

// While a choice is being saved, the one turned on is the only one that reads as checked.
template <typename Button> void showOnlyChecked(const QList<Button*>& buttons, const QAbstractButton* chosen)
{
    for (Button* other : buttons) {
        if (other == chosen)
            continue;
        // Without the blocker, unchecking the old choice would emit toggled(false), whose handler
        // calls refreshFromStore() and would check the still stored value again while the new one
        // is being saved.
        const QSignalBlocker quiet(other);
        other->setChecked(false);
    }
}

// One entry of a choice: `value` is the code that is stored and compared, `text` is only what the
// user reads.
struct Option {
    QString value;
    QString text;
};

// Ties a combo box to one string of the edit state. The box keeps the raw pointer `target` and
// writes through it later, so the string must outlive the box.
QComboBox* currencyBox(const QList<Option>& options, QString* target, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const Option& option : options)
        box->addItem(option.text, option.value);
    // A stored value that is not an entry shows no choice and stays until one is picked.
    box->setCurrentIndex(box->findData(*target));
    // activated fires only when the user picks an entry, not on setCurrentIndex(), so filling the
    // box never overwrites the stored code. With "VES" in `target` and a pick of the EUR entry,
    // `target` becomes "EUR".
    QObject::connect(box, &QComboBox::activated, box, [box, target](int index) {
        if (index >= 0)
            *target = box->itemData(index).toString();
    });
    return box;
}
} // namespace

AppearanceTab::AppearanceTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state), m_languages(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("appearanceTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    outer->addWidget(scrollingPage(this, &page));
    // The layout belongs to the scrolled widget, so its parent is the right parent for the cards.
    QWidget* inner = page->parentWidget();

    buildThemeCard(inner, page);
    buildLanguageAndCurrencyCards(inner, page);
    buildRateCard(inner, page);
    page->addStretch(1);

    // Comes after the three build calls because refreshFromStore() uses the cards, the badge, the
    // switch and the sync button without null checks.
    connect(&m_provider, &TaveloProvider::changed, this, &AppearanceTab::refreshFromStore);
    refreshFromStore();
}

void AppearanceTab::buildThemeCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* themeBody = nullptr;
    page->addWidget(card(inner, &themeBody));
    QWidget* themeCard = themeBody->parentWidget();
    themeBody->addWidget(heading(QStringLiteral("Tema de la Aplicación"),
                                 QStringLiteral("Elige la paleta visual para las pantallas del sistema de escritorio"),
                                 themeCard));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    struct ThemeOption {
        QString value, title, subtitle;
        Icons::Icon icon;
    };
    // The `value` strings are what setThemeMode() receives and what themeModeString() is compared
    // with, so they must match the stored spelling exactly.
    const QList<ThemeOption> themes = {
        {QStringLiteral("dark"), QStringLiteral("Modo Oscuro"), QStringLiteral("Slate 900 & Esmeralda (Recomendado)"),
         Icons::Icon::Hotel},
        {QStringLiteral("light"), QStringLiteral("Modo Claro"), QStringLiteral("Limpio y de alto contraste"),
         Icons::Icon::Info},
        {QStringLiteral("system"), QStringLiteral("Seguir Sistema"),
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
         QStringLiteral("Se adapta a la configuración de macOS/Windows"),
#else
         // Names the desktop this build runs on, and keeps the three cards inside the tab.
         QStringLiteral("Se adapta a la configuración del escritorio"),
#endif
         Icons::Icon::Settings},
    };
    for (const ThemeOption& option : themes) {
        // Button text gives "&" a shortcut meaning and the dark theme's subtitle contains one, so
        // the text goes through literal(). The accessible name and description use the plain
        // strings.
        auto* button = new QPushButton(literal(option.title + QLatin1Char('\n') + option.subtitle), themeCard);
        button->setObjectName(QStringLiteral("themeCard_") + option.value);
        // refreshFromStore() reads this property back to find the card of the stored theme.
        button->setProperty("themeValue", option.value);
        button->setAccessibleName(option.title);
        button->setAccessibleDescription(option.subtitle);
        button->setCheckable(true);
        TextIcon::set(button, option.icon);
        button->setIconSize(QSize(22, 22));
        button->setMinimumHeight(64);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        cards->addWidget(button, 1);
        m_themeCards << button;
        const QString value = option.value;
        // On the state, not the click: a screen reader's Toggle changes the theme as a click does.
        connect(button, &QPushButton::toggled, this, [this, value, button](bool checked) {
            // Covers two cases: the user clicked the card that is already on, which turns it off,
            // or turned on the theme that is already stored. Neither needs a save, only the
            // display put right.
            if (!checked || value == m_provider.settings().themeModeString()) {
                // The stored theme stays checked: a card is not turned off, only another one on.
                refreshFromStore();
                return;
            }
            // The lambda captures nothing and takes what it needs as parameters, because
            // parameters are kept in the coroutine's frame while captures would die with the
            // temporary lambda. `store` is still a reference, so the provider must outlive the
            // save.
            auto task = [](QPointer<AppearanceTab> tab, TaveloProvider& store, QString mode) -> QCoro::Task<void> {
                try {
                    co_await store.settings().setThemeMode(mode);
                } catch (const std::exception& error) {
                    reportFailure(tab, QStringLiteral("el tema"), error);
                    // The cards show the stored theme again.
                    if (tab)
                        tab->refreshFromStore();
                }
            }(this, m_provider, value);
            // Dropping the task object does not cancel the save; the QCoro coroutine runs on by
            // itself and handles its own failure.
            Q_UNUSED(task);
            // With "dark" stored and the light card clicked, light is already checked here and
            // dark is turned off silently, so the new choice shows before the save has ended.
            showOnlyChecked(m_themeCards, button);
        });
    }
    themeBody->addLayout(cards);
}

void AppearanceTab::buildLanguageAndCurrencyCards(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* languageBody = nullptr;
    QFrame* languageCard = card(inner, &languageBody);
    languageBody->addWidget(heading(QStringLiteral("Idioma del Sistema"), QString(), languageCard));
    const QList<Option> languages = {
        {QStringLiteral("es"), QStringLiteral("Español (América Latina)")},
        {QStringLiteral("en"), QStringLiteral("English (US)")},
        {QStringLiteral("pt"), QStringLiteral("Português (Brasil)")},
    };
    for (const Option& option : languages) {
        auto* radio = new QRadioButton(option.text, languageCard);
        radio->setObjectName(QStringLiteral("language_") + option.value);
        radio->setProperty("languageValue", option.value);
        m_languages->addButton(radio);
        languageBody->addWidget(radio);
        const QString value = option.value;
        // Works like the theme cards: turning off the current language or choosing the stored one
        // only restores the display, and another one is saved at once.
        connect(radio, &QRadioButton::toggled, this, [this, value, radio](bool checked) {
            if (!checked || value == m_provider.settings().language()) {
                refreshFromStore();
                return;
            }
            auto task = [](QPointer<AppearanceTab> tab, TaveloProvider& store, QString language) -> QCoro::Task<void> {
                try {
                    co_await store.settings().setLanguage(language);
                } catch (const std::exception& error) {
                    reportFailure(tab, QStringLiteral("el idioma"), error);
                    if (tab)
                        tab->refreshFromStore();
                }
            }(this, m_provider, value);
            Q_UNUSED(task);
            showOnlyChecked(m_languages->buttons(), radio);
        });
    }
    // An exclusive group refuses to uncheck its checked button, which would defeat
    // showOnlyChecked() and leave a stale radio on when the stored language is none of the three.
    // The price is that a click can turn a radio off, which the toggled handler undoes.
    m_languages->setExclusive(false);
    languageBody->addStretch(1);

    QVBoxLayout* currencyBody = nullptr;
    QFrame* currencyCard = card(inner, &currencyBody);
    currencyBody->addWidget(heading(QStringLiteral("Configuración de Monedas del Sistema"), QString(), currencyCard));
    // Picking a currency here changes only the edit state. saveRate() later sends the three codes
    // together with the rate, so the button in the rate card is what stores them from this tab.
    auto* mainBox = currencyBox({{QStringLiteral("USD"), QStringLiteral("USD ($ Dólar)")},
                                 {QStringLiteral("VES"), QStringLiteral("VES (Bs. Bolívar)")},
                                 {QStringLiteral("EUR"), QStringLiteral("EUR (€ Euro)")}},
                                &m_state.mainCurrency, currencyCard);
    mainBox->setObjectName(QStringLiteral("mainCurrencyBox"));
    auto* secondaryBox = currencyBox({{QStringLiteral("VES"), QStringLiteral("VES (Bs. Bolívar)")},
                                      {QStringLiteral("USD"), QStringLiteral("USD ($ Dólar)")},
                                      {QStringLiteral("EUR"), QStringLiteral("EUR (€ Euro)")}},
                                     &m_state.secondaryCurrency, currencyCard);
    secondaryBox->setObjectName(QStringLiteral("secondaryCurrencyBox"));
    auto* billingBox =
        currencyBox({{QStringLiteral("VES"), QStringLiteral("VES (Bolívares - Exigencia Fiscal / Ley)")},
                     {QStringLiteral("USD"), QStringLiteral("USD (Dólares Estadounidenses)")},
                     {QStringLiteral("EUR"), QStringLiteral("EUR (Euros)")}},
                    &m_state.billingCurrency, currencyCard);
    billingBox->setObjectName(QStringLiteral("billingCurrencyBox"));
    currencyBody->addWidget(row({labelled(QStringLiteral("Moneda Principal (Referencia)"), mainBox, currencyCard),
                                 labelled(QStringLiteral("Moneda Secundaria"), secondaryBox, currencyCard)},
                                currencyCard));
    currencyBody->addWidget(
        labelled(QStringLiteral("Moneda Oficial de Facturación / Recibos"), billingBox, currencyCard));
    currencyBody->addStretch(1);
    page->addWidget(row({languageCard, currencyCard}, inner));
}

void AppearanceTab::buildRateCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* rateBody = nullptr;
    page->addWidget(card(inner, &rateBody));
    QWidget* rateCard = rateBody->parentWidget();
    auto* rateRow = new QHBoxLayout;
    rateRow->setSpacing(14);
    auto* titleColumn = new QVBoxLayout;
    auto* titleLine = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Factor de Conversión / Tasa Oficial del Día"), rateCard);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleLine->addWidget(title, 1);
    // Badge and sync line are created empty; refreshFromStore() gives them their text and look.
    m_sourceBadge = new QLabel(rateCard);
    m_sourceBadge->setObjectName(QStringLiteral("rateSourceBadge"));
    titleLine->addWidget(m_sourceBadge, 0, Qt::AlignTop);
    titleColumn->addLayout(titleLine);
    m_lastSync = new QLabel(rateCard);
    m_lastSync->setObjectName(QStringLiteral("rateLastSync"));
    m_lastSync->setWordWrap(true);
    m_lastSync->setProperty("fieldLabel", true);
    titleColumn->addWidget(m_lastSync);
    rateRow->addLayout(titleColumn, 1);

    // The field is bound to rateText in the edit state, and saveRate() reads the number from there
    // rather than from the widget.
    m_rate = new TextField(QStringLiteral("Factor Tasa (Bs.)"), QString(), &m_state.rateText, rateCard);
    m_rate->setObjectName(QStringLiteral("rateField"));
    m_rate->setPrefix(QStringLiteral("Bs. "));
    m_rate->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_rate->setMinimumWidth(170);
    rateRow->addWidget(m_rate, 0, Qt::AlignBottom);
    auto* saveButton = filledButton(QStringLiteral("Guardar"), rateCard);
    saveButton->setObjectName(QStringLiteral("saveRateButton"));
    rateRow->addWidget(saveButton, 0, Qt::AlignBottom);
    m_syncButton = new QPushButton(QStringLiteral("Sincronizar BCV"), rateCard);
    m_syncButton->setObjectName(QStringLiteral("syncRateButton"));
    TextIcon::set(m_syncButton, Icons::Icon::CurrencyExchange);
    rateRow->addWidget(m_syncButton, 0, Qt::AlignBottom);
    rateBody->addLayout(rateRow);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveRate(); });
    connect(m_syncButton, &QPushButton::clicked, this, [this] { syncRate(); });

    rateBody->addWidget(divider(rateCard));
    // No edit state string is handed over, since this switch is saved on its own by
    // toggleAutoSync() as soon as it is turned.
    auto* autoSync = new SwitchRow(QStringLiteral("Sincronización Automática cada 1 Hora (Oficial BCV)"),
                                   QStringLiteral("Actualiza la tasa oficial en segundo plano cada 60 minutos para "
                                                  "reflejar la cotización bancaria sin intervención manual."),
                                   nullptr, rateCard);
    m_autoSync = autoSync->box();
    m_autoSync->setObjectName(QStringLiteral("rateAutoSyncSwitch"));
    rateBody->addWidget(autoSync);
    connect(m_autoSync, &QCheckBox::toggled, this, [this](bool on) {
        // Skips the save when the switch arrives at the value that is already stored.
        if (on != autoSyncStored())
            toggleAutoSync(on);
    });
}

// Automatic sync counts as on unless the stored text is exactly "0", so an empty value, as for a
// setting not saved yet, also reads as on.
bool AppearanceTab::autoSyncStored() const
{
    return m_provider.settings().values().value(QStringLiteral("rate_auto_sync")) != QLatin1String("0");
}

// Leaves the currency boxes and the rate field alone, so a changed signal from the provider does
// not wipe edits that are not saved yet.
void AppearanceTab::refreshFromStore()
{
    // The controls are set to what is stored without their signals, which save what the user turns.
    std::vector<QSignalBlocker> quiet;
    // The blockers live in the vector until the method returns, which covers the setChecked()
    // calls for cards, radios and switch below. They can be moved, so growth of the vector does
    // not release them.
    for (QPushButton* card : std::as_const(m_themeCards))
        quiet.emplace_back(card);
    for (QAbstractButton* radio : m_languages->buttons())
        quiet.emplace_back(radio);
    quiet.emplace_back(m_autoSync);
    const QString theme = m_provider.settings().themeModeString();
    const QColor accent = palette().color(QPalette::Highlight);
    for (QPushButton* card : std::as_const(m_themeCards)) {
        const bool selected = card->property("themeValue").toString() == theme;
        card->setChecked(selected);
        // One arg() call fills both %1 markers, giving border and text the same accent colour. The
        // colour is read from the palette on each refresh.
        card->setStyleSheet(selected ? QStringLiteral("QPushButton { border: 2px solid %1; color: %1; text-align: left; "
                                                      "font-weight: 600; }")
                                           .arg(accent.name())
                                     : QStringLiteral("QPushButton { text-align: left; }"));
    }
    const QString language = m_provider.settings().language();
    for (QAbstractButton* radio : m_languages->buttons())
        radio->setChecked(radio->property("languageValue").toString() == language);

    // Any source other than "bcv_oficial" is shown as manual, including the "manual" that
    // saveRate() stores.
    const bool official = m_provider.settings().exchangeRateSource() == QLatin1String("bcv_oficial");
    m_sourceBadge->setText(official ? QStringLiteral("Fuente: BCV Oficial") : QStringLiteral("Fuente: Manual"));
    m_sourceBadge->setStyleSheet(QStringLiteral("padding: 3px 8px;"));
    AppTheme::setRole(m_sourceBadge, "pill", official ? QStringLiteral("info") : QStringLiteral("neutral"));
    const QString lastSync = m_provider.settings().exchangeRateLastSync();
    m_lastSync->setText(lastSync.isEmpty()
                            ? QStringLiteral("Aplica automáticamente para conversiones de Pago Móvil, Transferencias y "
                                             "Punto de Venta.")
                            : QStringLiteral("Última sincronización: ") + lastSync +
                                  QStringLiteral(". Aplica a pagos en Bolívares y cuentas."));
    m_autoSync->setChecked(autoSyncStored());
    // Button state follows the flag, so a refresh caused by some other change during a fetch keeps
    // it disabled and reading "Sincronizando...".
    m_syncButton->setEnabled(!m_isSyncingRate);
    m_syncButton->setText(m_isSyncingRate ? QStringLiteral("Sincronizando...") : QStringLiteral("Sincronizar BCV"));
}

// Stores the typed rate together with the three currency codes of the edit state and marks its
// source as manual. Text that does not read as a rate stops it before anything is stored.
QCoro::Task<void> AppearanceTab::saveRate()
{
    const NumberText::Reading reading = NumberText::read(m_state.rateText, NumberText::exchangeRate());
    // Set before the check, so a new attempt replaces the message left by the previous one.
    m_rate->setError(reading.message);
    if (!reading.value)
        co_return;
    const double rate = *reading.value;
    // Taken before the first wait. Afterwards the tab may have been destroyed, and members may be
    // used only once `self` has been tested.
    QPointer<AppearanceTab> self(this);
    TaveloProvider& provider = m_provider;
    const QString billing = m_state.billingCurrency;
    const QString main = m_state.mainCurrency;
    const QString secondary = m_state.secondaryCurrency;
    try {
        auto task = provider.saveCurrencyConfig(billing, main, secondary, QStringLiteral("manual"), rate);
        co_await std::move(task);
    } catch (const std::exception& error) {
        reportFailure(self, QStringLiteral("la configuración cambiaria"), error);
        co_return;
    }
    // The null test must come first, since it guards both isVisible() and the use of `this` below.
    // A hidden tab skips only the message; the rate is already saved. A rate of 36.5 is announced
    // as "36.50".
    if (!self || !self->isVisible())
        co_return;
    MessageBar::show(this,
                     QStringLiteral("Configuración cambiaria guardada: 1 USD = Bs. ") + QString::number(rate, 'f', 2),
                     MessageBar::Tone::Success);
}

QCoro::Task<void> AppearanceTab::syncRate()
{
    // Allows one fetch at a time, whatever triggers the call.
    if (m_isSyncingRate)
        co_return;
    QPointer<AppearanceTab> self(this);
    TaveloProvider& provider = m_provider;
    // Must be set before the refresh, which reads it to disable the button and change its text.
    m_isSyncingRate = true;
    refreshFromStore();
    // Noted before the fetch starts, so that a change made during the wait shows up as a different
    // number afterwards.
    const quint64 asked = provider.rateGeneration();
    auto fetch = provider.fetchOfficialExchangeRate();
    const std::optional<double> rate = co_await std::move(fetch);
    if (!self)
        co_return;
    // Cleared before the generation check, so the button becomes usable again even when the answer
    // is discarded.
    m_isSyncingRate = false;
    refreshFromStore();
    // The rate was saved by hand (or the switch moved) while the answer was on its way: the store
    // dropped it, and the field keeps what the user set.
    if (provider.rateGeneration() != asked)
        co_return;
    // Done before the visibility test: a hidden tab still gets the new rate in its field and only
    // goes without the message.
    if (rate)
        m_rate->setText(QString::number(*rate, 'f', 2));
    if (!isVisible())
        co_return;
    // An empty result means no rate was obtained; the field then keeps its text and the user is
    // asked to type one.
    if (rate) {
        MessageBar::show(this,
                         QStringLiteral("Tasa oficial BCV sincronizada en vivo: Bs. ") + QString::number(*rate, 'f', 2) +
                             QStringLiteral(" / $"),
                         MessageBar::Tone::Info);
    } else {
        MessageBar::show(this,
                         QStringLiteral("No se pudo sincronizar en vivo. Verifique su conexión a internet o ingrese la "
                                        "tasa manualmente."),
                         MessageBar::Tone::Error, 4000);
    }
}

QCoro::Task<void> AppearanceTab::toggleAutoSync(bool on)
{
    QPointer<AppearanceTab> self(this);
    TaveloProvider& provider = m_provider;
    try {
        auto save = provider.saveRateAutoSync(on);
        co_await std::move(save);
    } catch (const std::exception& error) {
        reportFailure(self, QStringLiteral("la sincronización automática"), error);
    }
    // The switch shows the stored value, also after a failed save.
    if (self)
        self->refreshFromStore();
}
