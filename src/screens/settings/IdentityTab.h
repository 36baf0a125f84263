#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

struct SettingsEditState;
class TaveloProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace SettingsFormKit {
class TextField;
}

// The property's identity: fiscal and contact data, logo, stay times.
class IdentityTab : public QWidget {
    Q_OBJECT
public:
    IdentityTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page's parts, top to bottom: the logo, the identification and contact fields, the tourism
    // register, networks and hours; each adds its widgets to body.
    void buildLogoBox(QWidget* form, QVBoxLayout* body);
    void buildIdentification(QWidget* form, QVBoxLayout* body);
    void buildRegisterAndHours(QWidget* form, QVBoxLayout* body);
    void refreshLogo();
    QCoro::Task<void> pickLogo();
    QCoro::Task<void> save();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    QLabel* m_preview;
    QPushButton* m_pickButton;
    QPushButton* m_removeButton;
    SettingsFormKit::TextField* m_name = nullptr;
};
