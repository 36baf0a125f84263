/*
 * Declares the billing page: private builders fill it once from the constructor, and two
 * coroutines save the settings and run the digital diagnosis. It edits the SettingsEditState that
 * it holds by reference.
 */
#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

struct SettingsEditState;
class TaveloProvider;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace SettingsFormKit {
class TextField;
}

// Invoice numbering, tax rates, digital-invoicing parameters and the invoice's legal texts.
class BillingTab : public QWidget {
    Q_OBJECT
public:
    BillingTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

private:
    // The page's sections, top to bottom; each adds its widgets to body.
    void buildHeading(QWidget* form, QVBoxLayout* body);
    void buildModeCards(QWidget* form, QVBoxLayout* body);
    void buildNumbering(QWidget* form, QVBoxLayout* body);
    void buildTaxRates(QWidget* form, QVBoxLayout* body);
    void buildDigitalSection(QWidget* form, QVBoxLayout* body);
    void buildLegalTexts(QWidget* form, QVBoxLayout* body);
    void refreshMode();
    void chooseProvider(int index);
    QCoro::Task<void> save();
    QCoro::Task<void> runDiagnosis();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    // The widget pointers have no initial value; the builders assign them, and Qt's parent-child
    // ownership deletes the widgets.
    QPushButton* m_diagnosisButton;
    QRadioButton* m_ordinary;
    QRadioButton* m_digital;
    // Same index, same mode in this list and the next: 0 is ordinary, 1 is digital.
    QList<QWidget*> m_modeCards;
    QList<QLabel*> m_activeBadges;
    QLabel* m_digitalBadge;
    QLabel* m_digitalLine;
    QWidget* m_digitalBlock;
    QComboBox* m_providerBox;
    SettingsFormKit::TextField* m_apiUrl;
    SettingsFormKit::TextField* m_start;
    SettingsFormKit::TextField* m_current;
    SettingsFormKit::TextField* m_iva;
    SettingsFormKit::TextField* m_igtf;
    // Each flag is true while its coroutine waits, and turns a second call away.
    bool m_isTesting = false;
    bool m_saving = false;
};
