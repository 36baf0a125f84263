#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QDialog;
class QColor;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct SettingsEditState;
class TaveloProvider;

namespace SettingsFormKit {
class TextField;
}

// The WhatsApp gateway tab: the connection card (state, QR linking, logout), a test message,
// the instance name and the four guest-notice switches. The card and the test act at once on
// the gateway with the instance name as it stands in the field; only Save stores settings.
class WhatsAppTab : public QWidget {
    Q_OBJECT
public:
    WhatsAppTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

    // The last state word of the instance: "checking" until the first answer.
    QString connectionState() const { return m_connectionState; }

private:
    QFrame* buildConnectionCard(QWidget* form);
    void addInstanceAndNotices(QVBoxLayout* body, QWidget* form);
    QHBoxLayout* buildSaveRow(QWidget* form);
    void refreshCard();
    QString instanceName() const;
    QCoro::Task<void> checkConnectionState();
    QCoro::Task<void> startConnect();
    void showQrDialog(const QString& instance, const QString& qrText);
    QCoro::Task<void> pollQr(QDialog* dialog, QString instance);
    QCoro::Task<void> refreshQr(QDialog* dialog, QString instance);
    QCoro::Task<void> disconnectInstance();
    void showTestDialog();
    QCoro::Task<void> sendTest(QDialog* dialog);
    void save();
    // The QR dialog saw the instance linked: the card turns to linked and the dialog closes.
    void linkedFromDialog(QDialog* dialog, bool announce);

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    QString m_connectionState = QStringLiteral("checking");
    bool m_isWaActionBusy = false;
    bool m_isCheckingWaState = false;

    QFrame* m_card;
    QLabel* m_cardIcon;
    QLabel* m_cardTitle;
    QLabel* m_cardDot;
    QLabel* m_cardLine;
    QPushButton* m_connectButton;
    QPushButton* m_disconnectButton;
    QToolButton* m_refreshButton;
    SettingsFormKit::TextField* m_instance;
};
