#pragma once

#include "providers/SettingsEditState.h"

#include <QWidget>

class BotServices;
class QTabWidget;
class TaveloProvider;
class UpdateService;

// The settings console: eight tabs over one edit state, seeded once from the store when the
// section is shown. Edits survive tab switches; a complete load of the store rebuilds the
// section and so starts from the stored values again.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // `updates` answers the console's update check; `bot` is the listener and local API the agent
    // tab shows.
    SettingsScreen(TaveloProvider& provider, UpdateService& updates, BotServices& bot, QWidget* parent = nullptr);

    SettingsEditState& editState() { return m_state; }

private:
    TaveloProvider& m_provider;
    SettingsEditState m_state;
    QTabWidget* m_tabs;
};
