#pragma once

#include "providers/SettingsEditState.h"
#include "widgets/LeaveGuard.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class BotServices;
class QTabWidget;
class TaveloProvider;
class UpdateService;

// The settings console: eight tabs over one edit state, seeded once from the store when the
// section is shown. Each tab saves only its own fields; leaving a tab (or the section) whose
// fields hold unsaved edits asks first, and discarding puts that tab back to the stored values.
// A complete load of the store rebuilds the section and so starts from the stored values again.
class SettingsScreen : public QWidget, public LeaveGuard {
    Q_OBJECT
public:
    // `updates` answers the console's update check; `bot` is the listener and local API the agent
    // tab shows.
    SettingsScreen(TaveloProvider& provider, UpdateService& updates, BotServices& bot, QWidget* parent = nullptr);

    SettingsEditState& editState() { return m_state; }
    // True when the fields of `tab` hold edits that its save has not stored.
    bool hasUnsavedEdits(SettingsTab tab) const;

    QCoro::Task<bool> confirmLeave() override;

private:
    QWidget* buildTab(SettingsTab tab);
    void showTab(int index);
    QCoro::Task<void> leaveTab(int from, int to);
    QCoro::Task<bool> askDiscard(int index);

    TaveloProvider& m_provider;
    BotServices& m_bot;
    SettingsEditState m_state;
    // The values each tab opened with (or was last put back to): a field moved there and back,
    // or a stored value that changed underneath, is no edit of the user's.
    SettingsEditState m_opened;
    QTabWidget* m_tabs;
    int m_shown = 0;
    bool m_switching = false;
};
