#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

struct SettingsEditState;
class TaveloProvider;

// Payment methods the property offers, with the account data of each and the guests' payment
// instructions. Hidden blocks keep their texts and are saved with the rest.
class BankingTab : public QWidget {
    Q_OBJECT
public:
    BankingTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

private:
    void save();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
};
