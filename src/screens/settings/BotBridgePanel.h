#pragma once

#include <QWidget>

class BotServices;
class ElidedLabel;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
struct SettingsEditState;
class TaveloProvider;

// The live state of the WhatsApp listener and of the local bot API's public tunnel, the
// address and token that outside bots use, and the optional fixed-domain tunnel token. It
// follows the services through the store's notifications; its switch and buttons act on the
// services at once, while the switch position and the tunnel token are stored only by the
// agent tab's Save.
class BotBridgePanel : public QWidget {
    Q_OBJECT
public:
    BotBridgePanel(TaveloProvider& provider, BotServices& bot, SettingsEditState& state, QWidget* parent = nullptr);

    // Reads the services' fields again.
    void refresh();

private:
    QHBoxLayout* buildStatusRow(QFrame* frame);
    QHBoxLayout* buildAccessRow(QFrame* frame);
    QFrame* buildAddressBox(QFrame* frame);
    QFrame* buildTokenBox(QFrame* frame);

    TaveloProvider& m_provider;
    BotServices& m_bot;
    SettingsEditState& m_state;
    QFrame* m_listenerCard;
    QLabel* m_listenerIcon;
    QLabel* m_listenerBadge;
    ElidedLabel* m_listenerLine;
    QFrame* m_tunnelCard;
    QLabel* m_tunnelBadge;
    ElidedLabel* m_tunnelLine;
    QCheckBox* m_tunnelSwitch;
    QLabel* m_endpoint;
    QString m_copyAddress;
};
