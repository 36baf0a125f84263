#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QDialog;
struct SettingsEditState;
class TaveloProvider;

namespace SettingsFormKit {
class TextField;
}

// The outgoing mail server: its seven settings, saved together, and a dialog that sends a test
// mail with the values in the form, saved or not.
class SmtpTab : public QWidget {
    Q_OBJECT
public:
    SmtpTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

    // Who receives the test mail when the user field is empty.
    static constexpr const char* defaultRecipient = "info@velmora.app";

private:
    void showTestDialog();
    QCoro::Task<void> sendTest(QDialog* dialog);
    void save();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    SettingsFormKit::TextField* m_host;
    SettingsFormKit::TextField* m_port;
};
