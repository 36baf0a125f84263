#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

struct SettingsEditState;
class TaveloProvider;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace SettingsFormKit {
class TextField;
}

// Theme, language, the three currencies and the exchange rate with its official sync.
class AppearanceTab : public QWidget {
    Q_OBJECT
public:
    AppearanceTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

private:
    // Follows the stored values: theme, language, rate source, last save, sync switch.
    // The page's cards, top to bottom; each adds itself to page.
    void buildThemeCard(QWidget* inner, QVBoxLayout* page);
    void buildLanguageAndCurrencyCards(QWidget* inner, QVBoxLayout* page);
    void buildRateCard(QWidget* inner, QVBoxLayout* page);
    void refreshFromStore();
    QCoro::Task<void> saveRate();
    QCoro::Task<void> syncRate();
    QCoro::Task<void> toggleAutoSync(bool on);
    bool autoSyncStored() const;

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    QList<QPushButton*> m_themeCards;
    QButtonGroup* m_languages;
    QLabel* m_sourceBadge;
    QLabel* m_lastSync;
    SettingsFormKit::TextField* m_rate;
    QPushButton* m_syncButton;
    QCheckBox* m_autoSync;
    bool m_isSyncingRate = false;
};
