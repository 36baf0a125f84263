#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class BotServices;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct SettingsEditState;
class TaveloProvider;

namespace SettingsFormKit {
class TextField;
}

// The AI agent tab: identity, instructions and rules with placeholder menus, the goals the
// agent works towards, provider and model, tools, conversation limits and the module switches,
// all saved together; plus the live bot bridge panel, the agent test and the prompt preview.
// Every control edits the console's edit state; only Save stores settings.
class AiAgentTab : public QWidget {
    Q_OBJECT
public:
    // `bot` is the listener and local API whose live state the bridge panel shows.
    AiAgentTab(TaveloProvider& provider, BotServices& bot, SettingsEditState& state, QWidget* parent = nullptr);

    // Puts `tag` into `editor` over its selection, or appends it when the field never had focus
    // since the last append (see AgentConsoleRules::insertPlaceholder).
    static void insertPlaceholder(QPlainTextEdit* editor, const QString& tag);

private:
    QHBoxLayout* buildHeader(QWidget* form);
    QFrame* buildAgentCard(QWidget* form);
    QHBoxLayout* buildSaveRow(QWidget* form);
    QWidget* buildLeftColumn(QWidget* parent);
    QWidget* buildRightColumn(QWidget* parent);
    void addProviderFields(QVBoxLayout* column, QWidget* right);
    void addToolCards(QVBoxLayout* column, QWidget* right);
    void addContextRow(QVBoxLayout* column, QWidget* right);
    void addTemperatureRow(QVBoxLayout* column, QWidget* right);
    QWidget* buildModules(QWidget* parent);
    QWidget* variablesMenu(QPlainTextEdit* editor, const QString& name, QWidget* parent);
    void rebuildGoals();
    void refreshAgentCard();
    void refreshProvider();
    void refreshTemperature();
    void refreshWhatsAppBadge();
    void showPromptPreview();
    QCoro::Task<void> testAgent();
    void save();

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    bool m_isTestingAi = false;

    QPushButton* m_testButton = nullptr;
    QFrame* m_agentCard = nullptr;
    QLabel* m_agentTitle = nullptr;
    QLabel* m_agentDot = nullptr;
    QLabel* m_agentLine = nullptr;
    QVBoxLayout* m_goals = nullptr;
    QComboBox* m_providerBox = nullptr;
    QComboBox* m_modelBox = nullptr;
    SettingsFormKit::TextField* m_apiKey = nullptr;
    QLabel* m_temperatureValue = nullptr;
    QLabel* m_temperatureClass = nullptr;
    QLabel* m_whatsAppBadge = nullptr;
};
