#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;
struct SettingsEditState;
class TaveloProvider;

// Payment methods the property offers, with the account data of each and the guests' payment
// instructions. Hidden blocks keep their texts and are saved with the rest.
class BankingTab : public QWidget {
    Q_OBJECT
public:
    BankingTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

private:
    // The page's groups, top to bottom: bank accounts and transfers, digital wallets, payments
    // at the desk, what the vouchers show; each adds its widgets to body.
    void buildBankAccounts(QWidget* form, QVBoxLayout* body);
    void buildDigitalWallets(QWidget* form, QVBoxLayout* body);
    void buildDeskMethods(QWidget* form, QVBoxLayout* body);
    void buildVoucherOptions(QWidget* form, QVBoxLayout* body);
    void save();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
};
