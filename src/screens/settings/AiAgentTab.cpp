/*
 * Builds the settings form for the AI agent and keeps the shared edit state in step with it. The
 * constructor assembles the page through the build and add methods, which hand widgets the
 * addresses of members of m_state or connect them to lambdas that write there. The refresh methods
 * go the other way and redraw labels, lists and colours from that state. Prompt preview and agent
 * test work on the unsaved edits, while save() checks the two numeric texts first and then passes
 * the settings to the provider. The goal cards are addressed by position, so adding or removing a
 * goal rebuilds the whole list.
 */
#include "screens/settings/AiAgentTab.h"

#include "clients/AiService.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/AgentConsoleRules.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/BotBridgePanel.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <tuple>
#include <QVBoxLayout>

using namespace SettingsFormKit;
namespace Rules = AgentConsoleRules;

namespace {

// These are set once, during static initialisation, and serve two ways: as QColor for icon pixmaps
// and, through name() or the red, green and blue parts, inside style sheet texts.
const QColor kGreen = ShellPalette::emerald();
const QColor kAmber = ShellPalette::amber();
const QColor kRed = ShellPalette::rose();

// Whether the field had focus since the last placeholder was appended to it: only then does
// its selection say where a placeholder goes.
const char* const kPlaceholderTarget = "placeholderSelection";

// Records in a dynamic property of the watched editor that it has received focus. The property is
// the only link to insertPlaceholder(), which reads it and clears it again, so the filter itself
// holds no state and needs no slots.
class FocusMarker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            watched->setProperty(kPlaceholderTarget, true);
        // The event is only observed. Returning true would swallow the focus event, and the editor
        // would not react to gaining focus.
        return false;
    }
};

// A card with a tinted icon, an upper-case title, a description and a switch; the border takes
// the colour while the switch is on, and `expanded` (if any) shows under it while on.
QFrame* toolCard(Icons::Icon icon, const QColor& color, const QString& title, const QString& description,
                 bool value, const std::function<void(bool)>& onToggled, QWidget* expanded, const QString& name,
                 QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // The object name is also the selector in the style sheet built by `paint`, which keeps the
    // border on this frame and off the labels inside it. It must therefore be unique and usable as
    // a style sheet id.
    frame->setObjectName(name);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* iconLabel = new QLabel(frame);
    iconLabel->setPixmap(Icons::pixmap(icon, color, 22, frame->devicePixelRatioF()));
    // The alpha of 40 is on a scale of 255, about 16 %, so the icon sits on a pale tint of its own
    // colour.
    iconLabel->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,40); border-radius: 16px; padding: 6px;")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue()));
    top->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = new QLabel(title.toUpper(), frame);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 12px;"));
    texts->addWidget(titleLabel);
    texts->addWidget(note(description, frame));
    top->addLayout(texts, 1);
    auto* toggle = new QCheckBox(frame);
    // The switch is named after its card, so "webSearchCard" gives "webSearchCardSwitch".
    toggle->setObjectName(name + QStringLiteral("Switch"));
    toggle->setAccessibleName(title);
    // The value is set before the signal is connected further down, so building the card does not
    // call `onToggled` and writes nothing back to the settings.
    toggle->setChecked(value);
    top->addWidget(toggle, 0, Qt::AlignTop);
    column->addLayout(top);
    if (expanded) {
        // The caller created this widget under another parent. From here on the card owns it, so
        // it is destroyed together with the frame that `paint` also refers to.
        expanded->setParent(frame);
        column->addWidget(expanded);
    }
    const QString border = color.name();
    // Captures by value, because the lambda is copied into the connection below and runs long
    // after this function has returned. The captured pointers stay good as long as the frame
    // lives, and the frame is also the context of that connection.
    const auto paint = [frame, expanded, border, name](bool on) {
        frame->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }")
                                 .arg(name, on ? border : ShellPalette::css(ShellPalette::withAlpha(ShellPalette::secondaryText(), 90))));
        if (expanded)
            expanded->setVisible(on);
    };
    // Draws the initial state by hand, since the switch was set before anything listened to it.
    // Without this call the card would have no border and an `expanded` widget would not follow a
    // switch that starts off.
    paint(value);
    QObject::connect(toggle, &QCheckBox::toggled, frame, [paint, onToggled](bool on) {
        // The setting is stored before the card is repainted, so the state is already current when
        // the extra field appears or disappears.
        onToggled(on);
        paint(on);
    });
    return frame;
}

// A small pill whose background is a faint tint of its text colour; one colour therefore defines
// the whole badge.
QLabel* badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,40); color: %4; border-radius: 8px; padding: 2px "
                                        "8px; font-size: 11px; font-weight: 600;")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.name()));
    // Maximum makes the size hint the upper limit of the width, so the pill stays as wide as its
    // text when the row has room to spare.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Builds the page from top to bottom; the order of the calls is the order on screen. Several build
// methods fill members that the refresh methods use without a null check, so a refresh may only
// run after the widgets it touches exist.
AiAgentTab::AiAgentTab(TaveloProvider& provider, BotServices& bot, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("aiAgentTab"));
    QVBoxLayout* page = nullptr;
    // cardPage() yields two layouts: `body` takes the form's rows, and `page` is the outer one
    // that receives the final stretch. The widget that carries `body` becomes the parent for the
    // form's parts.
    QVBoxLayout* body = cardPage(this, &page);
    QWidget* form = body->parentWidget();

    body->addLayout(buildHeader(form));
    body->addWidget(buildAgentCard(form));
    // Must follow buildAgentCard(), which creates the frame, title, dot and line that this call
    // colours and fills. Until then the title and the line are blank.
    refreshAgentCard();

    body->addWidget(new BotBridgePanel(provider, bot, state, form));

    // The prompt studio on the left, the model and its tools on the right.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    // The stretch factors 3 and 2 split the width left after the 20 px gap. With 1020 px
    // available, 1000 remain, so the left column gets 600 and the right one 400, as long as their
    // minimum widths allow it.
    columns->addWidget(buildLeftColumn(form), 3, Qt::AlignTop);
    columns->addWidget(buildRightColumn(form), 2, Qt::AlignTop);
    body->addLayout(columns);

    body->addWidget(divider(form));
    body->addWidget(buildModules(form));

    body->addLayout(buildSaveRow(form));
    // Takes up the spare height below the form, so the rows stay together at the top on a tall
    // window.
    page->addStretch(1);

    // The badge follows the saved instance name, whatever the WhatsApp tab holds unsaved.
    connect(&provider, &TaveloProvider::settingChanged, this, [this](const QString& key) {
        // The signal carries the key of the changed setting; other keys have no bearing on the
        // badge and are ignored.
        if (key == QLatin1String("whatsapp_instance"))
            refreshWhatsAppBadge();
    });
}

// The title with the prompt preview and agent test buttons.
QHBoxLayout* AiAgentTab::buildHeader(QWidget* form)
{
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Configuración Avanzada del Agente IA · Prompt Studio"),
                              QStringLiteral("Diseña las instrucciones, metas de salida, contexto en tiempo real del "
                                             "PMS, herramientas MCP y modelos de última generación (DeepSeek V3.2 / "
                                             "R1, Gemini 2.5, GPT-4.1 / o3, Claude 4)."),
                              form),
                      1);
    auto* preview = new QPushButton(QStringLiteral("Ver Prompt Maestro"), form);
    preview->setObjectName(QStringLiteral("previewPromptButton"));
    TextIcon::set(preview, Icons::Icon::Receipt);
    // Kept as a member because testAgent() hands this button to its BusyGuard for the length of
    // the request.
    m_testButton = filledButton(QStringLiteral("Probar Agente IA"), form);
    m_testButton->setObjectName(QStringLiteral("testAiButton"));
    m_testButton->setIcon(Icons::icon(Icons::Icon::Robot, Qt::white));
    header->addWidget(preview, 0, Qt::AlignTop);
    header->addWidget(m_testButton, 0, Qt::AlignTop);
    connect(preview, &QPushButton::clicked, this, [this] { showPromptPreview(); });
    // The task that testAgent() returns is dropped here on purpose of form: a QCoro task starts at
    // once and runs on to its end without its handle, so the click handler returns while the
    // request is still under way.
    connect(m_testButton, &QPushButton::clicked, this, [this] { testAgent(); });
    return header;
}

// The agent's state with its on/off switch.
QFrame* AiAgentTab::buildAgentCard(QWidget* form)
{
    m_agentCard = new QFrame(form);
    // refreshAgentCard() uses this name as its style sheet selector. If it changes here, the card
    // loses its border and background unless the selectors there change as well.
    m_agentCard->setObjectName(QStringLiteral("aiAgentCard"));
    auto* agentRow = new QHBoxLayout(m_agentCard);
    agentRow->setContentsMargins(16, 12, 16, 12);
    auto* robot = new QLabel(m_agentCard);
    robot->setPixmap(Icons::pixmap(Icons::Icon::Robot, kGreen, 30, devicePixelRatioF()));
    agentRow->addWidget(robot, 0, Qt::AlignTop);
    auto* agentTexts = new QVBoxLayout;
    auto* agentTitleRow = new QHBoxLayout;
    m_agentTitle = new QLabel(m_agentCard);
    m_agentTitle->setObjectName(QStringLiteral("aiAgentTitle"));
    m_agentTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    agentTitleRow->addWidget(m_agentTitle);
    m_agentDot = new QLabel(m_agentCard);
    m_agentDot->setFixedSize(10, 10);
    agentTitleRow->addWidget(m_agentDot);
    agentTitleRow->addStretch(1);
    agentTexts->addLayout(agentTitleRow);
    // Created blank; refreshAgentCard() supplies the sentence for the on or off state.
    m_agentLine = note(QString(), m_agentCard);
    agentTexts->addWidget(m_agentLine);
    agentRow->addLayout(agentTexts, 1);
    auto* agentSwitch = new QCheckBox(m_agentCard);
    agentSwitch->setObjectName(QStringLiteral("aiAgentSwitch"));
    agentSwitch->setAccessibleName(QStringLiteral("Agente IA habilitado"));
    // Set before the connection is made, so showing the stored value does not count as an edit.
    agentSwitch->setChecked(m_state.ai.agentEnabled);
    agentRow->addWidget(agentSwitch, 0, Qt::AlignVCenter);
    connect(agentSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // Only the edit state changes here. The switch takes effect on the stored settings when
        // save() runs, while the card is redrawn at once to show the choice.
        m_state.ai.agentEnabled = on;
        refreshAgentCard();
    });
    return m_agentCard;
}

QHBoxLayout* AiAgentTab::buildSaveRow(QWidget* form)
{
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Configuración del Agente IA"), form);
    // save() finds the button by this name to check whether a save is already running, so the two
    // texts must stay equal.
    saveButton->setObjectName(QStringLiteral("saveAiAgentButton"));
    saveButton->setIcon(Icons::icon(Icons::Icon::Save, Qt::white));
    saveRow->addWidget(saveButton);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    return saveRow;
}

// Lays out identity, instructions, goals and rules. The text fields and choice boxes are given the
// address of the member of m_state.ai they edit; the goal cards are the exception and are wired up
// in rebuildGoals().
QWidget* AiAgentTab::buildLeftColumn(QWidget* parent)
{
    auto* left = new QWidget(parent);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    AiAgentSettings& ai = m_state.ai;

    column->addWidget(heading(QStringLiteral("Identidad del Agente"), QString(), left, 14));
    auto* name = new TextField(QStringLiteral("Nombre interno del Agente"),
                               QStringLiteral("Ej. Conserje Virtual Brisolta"), &ai.agentName, left);
    auto* tone = choiceBox(Rules::tones(), &ai.agentTone, QStringLiteral("Tono y Personalidad"), left);
    tone->setObjectName(QStringLiteral("aiToneBox"));
    auto* language = choiceBox(Rules::languages(), &ai.agentLanguage, QStringLiteral("Idioma"), left);
    language->setObjectName(QStringLiteral("aiLanguageBox"));
    // The name takes a row of its own and the two drop-downs share the next, so that neither
    // the name nor the tones are cut at 1280 px.
    for (QComboBox* box : {tone, language}) {
        // With this policy the width hint comes from the minimum length of 8 characters set below
        // and not from the longest entry, so a long tone name cannot force the column wider.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    column->addWidget(name);
    column->addWidget(row({labelled(QStringLiteral("Tono y Personalidad"), tone, left),
                           labelled(QStringLiteral("Idioma"), language, left)},
                          left));

    auto* instructions = new TextArea(QStringLiteral("Instrucciones del bot (System Prompt)"),
                                      QStringLiteral("Describe con tus propias palabras tu tavelo, el flujo de atención "
                                                     "y las tareas para el bot de IA..."),
                                      &ai.systemPrompt, 7, left);
    instructions->setObjectName(QStringLiteral("aiInstructionsField"));
    // The menu goes into the header of the text area but acts on the editor inside it, which is
    // why both are passed.
    instructions->addHeaderWidget(
        variablesMenu(instructions->editor(), QStringLiteral("aiInstructionsVariables"), instructions));
    column->addWidget(instructions);
    column->addWidget(note(QStringLiteral("💡 Usa el botón \"{ } Variables PMS\" arriba para insertar etiquetas que se "
                                          "reemplazan en vivo con las tarifas, habitaciones y cuentas de la tavelo."),
                           left));

    // Goals
    auto* goalsHead = new QHBoxLayout;
    goalsHead->addWidget(heading(QStringLiteral("Establecer metas como condiciones de salida"),
                                 QStringLiteral("Define cuándo el agente cumple su objetivo, qué datos debe capturar "
                                                "del huésped y qué acción disparar."),
                                 left, 14),
                         1);
    auto* addGoal = new QPushButton(QStringLiteral("Añadir condición"), left);
    addGoal->setObjectName(QStringLiteral("addGoalButton"));
    TextIcon::set(addGoal, Icons::Icon::Add);
    goalsHead->addWidget(addGoal, 0, Qt::AlignTop);
    column->addLayout(goalsHead);
    m_goals = new QVBoxLayout;
    m_goals->setSpacing(10);
    // The goal layout has to be inside the column before rebuildGoals() runs, because that method
    // asks the layout for its parent widget, and a nested layout finds it through the layouts
    // above it.
    column->addLayout(m_goals);
    connect(addGoal, &QPushButton::clicked, this, [this] {
        // A new goal starts with a usable set of variables and with the same action that
        // rebuildGoals() shows as its fallback. It is appended at the end, so the positions of the
        // existing goals do not move.
        AiExitCondition goal;
        goal.captureVariables = QStringLiteral("nombre_huesped, telefono, fecha_checkin, fecha_checkout");
        goal.triggerAction = QStringLiteral("notify_reception");
        m_state.ai.exitConditions.append(goal);
        rebuildGoals();
    });
    // Draws the goals that are already in the edit state; later calls come from adding and
    // removing.
    rebuildGoals();

    auto* rules = new TextArea(QStringLiteral("Políticas Operativas, Reglas de Cobro y Restricciones"),
                               QStringLiteral("Políticas de niños, mascotas, porcentaje mínimo de abono, horarios de "
                                              "silencio, etc."),
                               &ai.businessRules, 4, left);
    rules->setObjectName(QStringLiteral("aiRulesField"));
    rules->addHeaderWidget(variablesMenu(rules->editor(), QStringLiteral("aiRulesVariables"), rules));
    column->addWidget(rules);
    return left;
}

// Stacks the provider fields, tool cards, context row and temperature row. Each helper adds its
// own widgets to the same column, so the call order sets the order on screen.
QWidget* AiAgentTab::buildRightColumn(QWidget* parent)
{
    auto* right = new QWidget(parent);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    addProviderFields(column, right);
    addToolCards(column, right);
    addContextRow(column, right);
    addTemperatureRow(column, right);
    return right;
}

// Provider, model, key and endpoint.
void AiAgentTab::addProviderFields(QVBoxLayout* column, QWidget* right)
{
    AiAgentSettings& ai = m_state.ai;
    m_providerBox = new QComboBox(right);
    m_providerBox->setObjectName(QStringLiteral("aiProviderBox"));
    m_providerBox->setAccessibleName(QStringLiteral("Empresa / Proveedor de IA"));
    for (const QString& id : AiService::providerIds())
        m_providerBox->addItem(AiService::providerLabel(id), id);
    column->addWidget(labelled(QStringLiteral("Empresa / Proveedor de IA"), m_providerBox, right));
    // `activated` fires on a choice by the user and not on setCurrentIndex(). That lets
    // refreshProvider() set this box from the state without starting the handler again.
    connect(m_providerBox, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // The state takes the new provider first, and refreshProvider() then rebuilds the model
        // list from it. In the opposite order the list would still belong to the previous
        // provider.
        m_state.chooseAiProvider(m_providerBox->itemData(index).toString());
        refreshProvider();
    });

    m_modelBox = new QComboBox(right);
    m_modelBox->setObjectName(QStringLiteral("aiModelBox"));
    m_modelBox->setAccessibleName(QStringLiteral("Modelo"));
    column->addWidget(labelled(QStringLiteral("Modelo"), m_modelBox, right));
    connect(m_modelBox, &QComboBox::activated, this, [this](int index) {
        // Stores the item data, which is the model's raw name; the visible text has been through
        // formatModelLabel() and would not be a valid model name to look up later.
        if (index >= 0)
            m_state.ai.model = m_modelBox->itemData(index).toString();
    });

    m_apiKey = new TextField(QStringLiteral("Clave API"), QString(), &ai.apiKey, right);
    m_apiKey->setObjectName(QStringLiteral("aiApiKeyField"));
    m_apiKey->makeSecret();
    column->addWidget(m_apiKey);
    column->addWidget(new TextField(QStringLiteral("URL Base / Endpoint Personalizado (Opcional)"),
                                    QStringLiteral("Vacío para usar la nube oficial del proveedor (ej. api.deepseek.com)"),
                                    &ai.baseUrl, right));
    // Has to come after the provider box, model box and key field have been created, since it
    // fills the model list, selects the current entries and sets the key's placeholder.
    refreshProvider();
}

// Web search, MCP servers and the knowledge base, each a card with its switch.
void AiAgentTab::addToolCards(QVBoxLayout* column, QWidget* right)
{
    AiAgentSettings& ai = m_state.ai;
    // There is nothing more to configure for web search, so no widget is passed to show under the
    // switch.
    column->addWidget(toolCard(Icons::Icon::Search, ShellPalette::blue(), QStringLiteral("Búsqueda Web"),
                               QStringLiteral("Búsqueda de información actualizada en la web antes de generar una "
                                              "respuesta."),
                               ai.enableWebSearch, [this](bool on) { m_state.ai.enableWebSearch = on; }, nullptr,
                               QStringLiteral("webSearchCard"), right));
    auto* mcpField = new TextField(QStringLiteral("URI / Servidor MCP Conectado"),
                                   QStringLiteral("pms://mitavelo.local/live-inventory"), &ai.mcpServerConfig, right);
    // This switch goes through setAiMcpEnabled(), whereas the web and file search cards write
    // their flag directly. The server field is handed over as the part that is visible only while
    // the switch is on.
    column->addWidget(toolCard(Icons::Icon::Inventory, kGreen, QStringLiteral("MCP Servers & Datos PMS en Vivo"),
                               QStringLiteral("Conexión de herramientas externas e inyección automática de "
                                              "disponibilidad, tarifas, planes y bancos de la tavelo."),
                               ai.enableMcpServers, [this](bool on) { m_state.setAiMcpEnabled(on); }, mcpField,
                               QStringLiteral("mcpCard"), right));
    auto* knowledge = new TextArea(QStringLiteral("Conocimiento Documental / FAQs de Referencia"),
                                   QStringLiteral("Pega aquí menús, rutas de llegada, preguntas frecuentes o normas "
                                                  "adicionales..."),
                                   &ai.knowledgeFilesNotes, 2, right);
    // The notes stay in the edit state when the switch is turned off: the card hides the text area
    // and does not clear it.
    column->addWidget(toolCard(Icons::Icon::PhotoLibrary, kAmber, QStringLiteral("Búsqueda de Archivos (Knowledge Base)"),
                               QStringLiteral("Generación de respuestas a partir de tus documentos, menús, folletos o "
                                              "normas cargadas."),
                               ai.enableFileSearch, [this](bool on) { m_state.ai.enableFileSearch = on; }, knowledge,
                               QStringLiteral("fileSearchCard"), right));
}

// How many earlier messages the agent reads, and its reasoning effort.
void AiAgentTab::addContextRow(QVBoxLayout* column, QWidget* right)
{
    AiAgentSettings& ai = m_state.ai;
    // Edits a text and not a number, so a half-typed or blank entry can stand while the user is
    // typing. save() checks it against the allowed domain before anything is stored.
    auto* context = new TextField(QStringLiteral("Tamaño del contexto de la conversación"), QStringLiteral("10"),
                                  &m_state.aiContextWindowText, right);
    context->setObjectName(QStringLiteral("aiContextField"));
    context->setSuffix(QStringLiteral("msgs"));
    // This is a hint to on-screen keyboards and input methods; it does not stop other characters
    // from being typed or pasted. The check in save() is what enforces a number.
    context->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* contextBox = new QWidget(right);
    auto* contextColumn = new QVBoxLayout(contextBox);
    contextColumn->setContentsMargins(0, 0, 0, 0);
    contextColumn->addWidget(context);
    contextColumn->addWidget(note(QStringLiteral("mensajes anteriores del suscriptor y del bot"), contextBox));
    auto* reasoning = choiceBox(Rules::reasoningEfforts(), &ai.reasoningEffort, QStringLiteral("Reasoning"), right);
    reasoning->setObjectName(QStringLiteral("aiReasoningBox"));
    // An index below 0 means that the stored effort matched none of the choices; the first one is
    // then selected so that the box is not blank.
    if (reasoning->currentIndex() < 0)
        reasoning->setCurrentIndex(0);
    auto* reasoningBox = new QWidget(right);
    auto* reasoningColumn = new QVBoxLayout(reasoningBox);
    reasoningColumn->setContentsMargins(0, 0, 0, 0);
    reasoningColumn->addWidget(labelled(QStringLiteral("Reasoning"), reasoning, reasoningBox));
    reasoningColumn->addWidget(note(QStringLiteral("Nivel de razonamiento (R1/o3)"), reasoningBox));
    column->addWidget(row({contextBox, reasoningBox}, right));
}

// The temperature slider with its class, and the token limit.
void AiAgentTab::addTemperatureRow(QVBoxLayout* column, QWidget* right)
{
    AiAgentSettings& ai = m_state.ai;
    auto* temperatureBox = new QWidget(right);
    auto* temperatureColumn = new QVBoxLayout(temperatureBox);
    temperatureColumn->setContentsMargins(0, 0, 0, 0);
    auto* temperatureHead = new QHBoxLayout;
    m_temperatureValue = new QLabel(temperatureBox);
    m_temperatureValue->setObjectName(QStringLiteral("aiTemperatureValue"));
    m_temperatureValue->setProperty("fieldLabel", true);
    m_temperatureClass = new QLabel(temperatureBox);
    m_temperatureClass->setObjectName(QStringLiteral("aiTemperatureClass"));
    temperatureHead->addWidget(m_temperatureValue, 1);
    temperatureHead->addWidget(m_temperatureClass);
    temperatureColumn->addLayout(temperatureHead);
    // QSlider handles whole numbers only, so it counts in tenths: its positions 0 to 10 stand for
    // temperatures from 0.0 to 1.0.
    auto* slider = new QSlider(Qt::Horizontal, temperatureBox);
    slider->setObjectName(QStringLiteral("aiTemperatureSlider"));
    slider->setAccessibleName(QStringLiteral("Temperatura"));
    slider->setRange(0, 10);
    slider->setPageStep(1);
    // Rounds to the nearest tenth, where plain truncation could land one step too low: 0.68 gives
    // 6.8 and the slider stands at 7. As the connection is made afterwards, the stored value is
    // not rewritten by opening the tab.
    slider->setValue(qRound(ai.temperature * 10));
    temperatureColumn->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this, [this](int tenths) {
        // Dividing by 10.0 keeps the fraction, so position 7 becomes 0.7; an integer division by
        // 10 would give 0.
        m_state.ai.temperature = tenths / 10.0;
        refreshTemperature();
    });
    // Fills both labels for the first time, because setting the slider above happened before its
    // signal was connected.
    refreshTemperature();
    auto* maxTokens = new TextField(QStringLiteral("Máx. Tokens"), QStringLiteral("600"), &m_state.aiMaxTokensText, right);
    maxTokens->setObjectName(QStringLiteral("aiMaxTokensField"));
    maxTokens->setSuffix(QStringLiteral("tok"));
    maxTokens->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(row({temperatureBox, maxTokens}, right));
}

// Lists the areas where the agent can act, each as a switch row that is given the address of its
// flag in m_state.ai. The WhatsApp row stands apart from the table because it also carries a
// badge.
QWidget* AiAgentTab::buildModules(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    AiAgentSettings& ai = m_state.ai;
    column->addWidget(heading(QStringLiteral("Módulos Operativos del PMS Donde Actúa el Agente:"), QString(), box, 14));

    auto* whatsapp = new SwitchRow(QStringLiteral("Agente Chat de WhatsApp (Atención al Huésped 24/7)"),
                                   QStringLiteral("Responde automáticamente consultas de huéspedes por WhatsApp sobre "
                                                  "tarifas, disponibilidad, ubicación y servicios, y habilita el KPI en "
                                                  "el Panel Operativo."),
                                   &ai.enableWhatsappBot, box);
    // Placed inside the switch row after the row has built its own layout, so it appears at the
    // end of it. The member is kept because the badge is shown or hidden later, when the saved
    // instance name changes.
    m_whatsAppBadge = badge(QStringLiteral("Requiere WhatsApp vinculado"), kAmber, whatsapp);
    m_whatsAppBadge->setObjectName(QStringLiteral("whatsAppRequiredBadge"));
    whatsapp->layout()->addWidget(m_whatsAppBadge);
    column->addWidget(whatsapp);
    // Sets the first visibility; from then on the connection made in the constructor keeps it
    // current.
    refreshWhatsAppBadge();

    // Title, explanation and flag for the remaining modules. The list itself is gone when this
    // method returns, but the pointers lead into m_state and not into the list. A further module
    // needs one more entry here and a flag in the settings.
    const QList<std::tuple<QString, QString, bool*>> tiles{
        {QStringLiteral("Sugerencias Inteligentes de Compra (Productos e Insumos)"),
         QStringLiteral("Cruza existencias actuales con la ocupación proyectada de habitaciones para sugerir la lista "
                        "exacta de insumos a reponer."),
         &ai.enableSupplySuggestions},
        {QStringLiteral("Informes de Gestión Ejecutivos (Diario, Semanal y Mensual)"),
         QStringLiteral("Genera resúmenes ejecutivos automáticos con análisis de ingresos, folios, ocupación y "
                        "recomendaciones operativas."),
         &ai.enableManagementReports},
        {QStringLiteral("Tarificación Dinámica & Revenue Management (Recomendación de Precios)"),
         QStringLiteral("Sugiere incrementos o promociones de tarifas por noche evaluando fines de semana, temporadas y "
                        "picos de ocupación."),
         &ai.enableDynamicPricing},
        {QStringLiteral("Optimización de Turnos de Limpieza y Mantenimiento"),
         QStringLiteral("Prioriza el orden de aseo de habitaciones según las horas de llegada estimadas de los "
                        "huéspedes confirmados."),
         &ai.enableHousekeepingOptimization},
        {QStringLiteral("Detección Temprana de Huéspedes en Mora o Desvíos de Caja"),
         QStringLiteral("Alerta al recepcionista si un huésped excede el límite de crédito en consumos de habitación "
                        "sin registrar un abono."),
         &ai.enableCreditRiskAlerts},
    };
    for (const auto& [title, text, flag] : tiles)
        column->addWidget(new SwitchRow(title, text, flag, box));
    return box;
}

// Returns a button whose menu inserts a placeholder into `editor`. It also installs the focus
// marker that insertPlaceholder() depends on, so it is meant to be called once for an editor.
QWidget* AiAgentTab::variablesMenu(QPlainTextEdit* editor, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("{} Variables PMS"));
    button->setToolTip(QStringLiteral("Insertar variable dinámica del PMS en el prompt"));
    button->setAccessibleName(QStringLiteral("Variables PMS"));
    // A click opens the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(button);
    for (const Rules::Choice& tag : Rules::placeholders()) {
        QAction* action = menu->addAction(tag.value + QStringLiteral("   ") + literal(tag.label));
        action->setData(tag.value);
        // The tag is copied into the lambda because the loop variable does not outlive the loop.
        // The editor is the context object, so the connection ends with it and the pointer is not
        // used after its destruction.
        connect(action, &QAction::triggered, editor, [editor, tagText = tag.value] { insertPlaceholder(editor, tagText); });
    }
    button->setMenu(menu);
    // The editor is both the watched object and the parent of the marker, so the marker is
    // destroyed with it and needs no further care.
    editor->installEventFilter(new FocusMarker(editor));
    return button;
}

// Passes the text and the selection to Rules::insertPlaceholder() and writes the result back. A
// position of -1 tells that function there is no usable selection; otherwise a bare caret at 5
// arrives as start 5 and end 5.
void AiAgentTab::insertPlaceholder(QPlainTextEdit* editor, const QString& tag)
{
    // A property that was never set reads as false, so an editor the user has not entered yet
    // counts as having no selection. Its cursor would report position 0, which looks the same as a
    // caret placed there deliberately.
    const bool hasSelection = editor->property(kPlaceholderTarget).toBool();
    const QTextCursor cursor = editor->textCursor();
    const int start = hasSelection ? cursor.selectionStart() : -1;
    const int end = hasSelection ? cursor.selectionEnd() : -1;
    const Rules::Insertion result = Rules::insertPlaceholder(editor->toPlainText(), start, end, tag);
    // Replaces the whole document and moves the cursor to the start. The selection therefore has
    // to be read before this line and the caret set again after it.
    editor->setPlainText(result.text);
    if (result.caret >= 0) {
        QTextCursor caret = editor->textCursor();
        caret.setPosition(result.caret);
        // textCursor() returns a copy, so moving it has no effect on the editor until it is handed
        // back here.
        editor->setTextCursor(caret);
    } else {
        // Without a caret position the cursor no longer says where the user wants the text.
        // Clearing the mark makes the next placeholder arrive with -1 again, until the editor gets
        // focus once more.
        editor->setProperty(kPlaceholderTarget, false);
    }
}

// Discards the goal cards and builds them anew from the edit state. The handlers capture the
// goal's position, so this must run after each change in the number of goals; editing the content
// of a goal needs no rebuild.
void AiAgentTab::rebuildGoals()
{
    // takeAt(0) removes the first entry and returns null once the layout is empty, which ends the
    // loop.
    while (QLayoutItem* item = m_goals->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater() waits for the event loop, so without hiding them the old cards could
            // still be seen over the new ones for a moment.
            old->hide();
            // An immediate delete would be wrong here: when a goal is removed, this runs inside
            // the click handler of a button that sits on one of these cards.
            old->deleteLater();
        }
        // The layout item is separate from the widget it held, and after takeAt() it belongs to
        // the caller.
        delete item;
    }
    QWidget* owner = m_goals->parentWidget();
    const QList<AiExitCondition>& goals = m_state.ai.exitConditions;
    for (int i = 0; i < goals.size(); ++i) {
        const AiExitCondition& goal = goals.at(i);
        QVBoxLayout* body = nullptr;
        QFrame* goalCard = card(owner, &body);
        goalCard->setObjectName(QStringLiteral("goalCard"));
        body->setContentsMargins(14, 12, 14, 12);
        auto* top = new QHBoxLayout;
        // Positions count from 0 and the badge from 1, so the goal at index 0 reads "Meta #1". The
        // numbers close up after a removal, because the cards are rebuilt.
        auto* number = badge(QStringLiteral("Meta #") + QString::number(i + 1), kGreen, goalCard);
        number->setObjectName(QStringLiteral("goalNumber"));
        top->addWidget(number, 0, Qt::AlignBottom);
        auto* action = new QComboBox(goalCard);
        action->setObjectName(QStringLiteral("goalActionBox"));
        action->setAccessibleName(QStringLiteral("Acción al cumplirse"));
        for (const Rules::Choice& choice : Rules::goalActions())
            action->addItem(choice.label, choice.value);
        const int shown = action->findData(goal.triggerAction);
        // An action that is not in the list shows notify_reception. This sets the display alone;
        // the handler below listens to `activated`, which a programmatic change does not emit.
        action->setCurrentIndex(shown >= 0 ? shown : action->findData(QStringLiteral("notify_reception")));
        top->addWidget(labelled(QStringLiteral("Acción al cumplirse"), action, goalCard), 1);
        auto* remove = new QToolButton(goalCard);
        remove->setObjectName(QStringLiteral("deleteGoalButton"));
        remove->setIcon(Icons::icon(Icons::Icon::Delete, kRed));
        remove->setToolTip(QStringLiteral("Eliminar condición"));
        remove->setAccessibleName(QStringLiteral("Eliminar condición"));
        top->addWidget(remove, 0, Qt::AlignBottom);
        body->addLayout(top);
        // No address is passed to this field or to the capture field, unlike elsewhere in the
        // form. Goals live in a list whose elements can move when it grows or shrinks, so a
        // pointer into it could not be kept.
        auto* description = new TextArea(QStringLiteral("Descripción de la acción objetivo"),
                                         QStringLiteral("Ej. Cuando el cliente elija fechas y habitación y confirme "
                                                        "intención de pago..."),
                                         nullptr, 2, goalCard);
        description->setObjectName(QStringLiteral("goalDescriptionField"));
        // Filled before the signals are connected, as is the capture field. Otherwise loading the
        // text would write to the goal list while this loop still holds references into it.
        description->editor()->setPlainText(goal.goalDescription);
        body->addWidget(description);
        auto* capture = new TextField(QStringLiteral("Guardar datos de la respuesta del usuario (variables a extraer)"),
                                      QStringLiteral("nombre_completo, cedula, telefono, fecha_checkin, "
                                                     "fecha_checkout, referencia_pago"),
                                      nullptr, goalCard);
        capture->setObjectName(QStringLiteral("goalCaptureField"));
        capture->editor()->setText(goal.captureVariables);
        body->addWidget(capture);
        m_goals->addWidget(goalCard);

        // Each editor replaces its goal by position; positions change only through a rebuild.
        QPlainTextEdit* descriptionEdit = description->editor();
        // This signal carries no text, so the editor is captured and asked for it; the line edit
        // below delivers its text as an argument.
        connect(descriptionEdit, &QPlainTextEdit::textChanged, this, [this, i, descriptionEdit] {
            // A card awaiting deletion may hold a position past the end. With three goals, the
            // last card has index 2; after one removal the size is 2 and the card's edits are
            // ignored.
            if (i < m_state.ai.exitConditions.size())
                m_state.ai.exitConditions[i].goalDescription = descriptionEdit->toPlainText();
        });
        connect(capture->editor(), &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (i < m_state.ai.exitConditions.size())
                m_state.ai.exitConditions[i].captureVariables = text;
        });
        connect(action, &QComboBox::activated, this, [this, i, action](int index) {
            if (index >= 0 && i < m_state.ai.exitConditions.size())
                m_state.ai.exitConditions[i].triggerAction = action->itemData(index).toString();
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i >= m_state.ai.exitConditions.size())
                return;
            // Later goals move up by one: after removing index 0 of three, the old 1 and 2 become
            // 0 and 1. The rebuild has to follow directly, because the remaining cards still hold
            // their former positions.
            m_state.ai.exitConditions.removeAt(i);
            rebuildGoals();
        });
    }
}

// Draws the card from m_state and not from the switch, so the handler must store the new value
// before it calls this.
void AiAgentTab::refreshAgentCard()
{
    const bool on = m_state.ai.agentEnabled;
    // The @ colour names are not Qt style sheet syntax, so the text has to pass through
    // ShellPalette::sheet() before Qt gets it.
    m_agentCard->setStyleSheet(ShellPalette::sheet(
        on ? QStringLiteral("#aiAgentCard { background: @emerald/28; border: 1px solid @emerald; border-radius: 14px; }")
           : QStringLiteral("#aiAgentCard { border: 1px solid @secondaryText/90; border-radius: 14px; }")));
    m_agentTitle->setText(on ? QStringLiteral("Agente IA Habilitado y Activo") : QStringLiteral("Agente IA Desactivado"));
    // The dot is a label of 10 by 10 px, so a radius of 5 turns it into a circle.
    m_agentDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 5px;").arg((on ? kGreen : ShellPalette::secondaryText()).name()));
    m_agentLine->setText(on ? QStringLiteral("El agente ensambla el prompt estructurado con la disponibilidad, tarifas "
                                             "y metas configuradas abajo.")
                            : QStringLiteral("Activa el interruptor para habilitar el motor de inteligencia artificial "
                                             "en el sistema."));
}

void AiAgentTab::refreshProvider()
{
    // The model shown always belongs to the provider shown, and Save stores what is shown.
    m_state.ai.model = Rules::modelFor(m_state.ai.provider, m_state.ai.model);
    // The model in the state has been settled by now, so the rest only displays. findData() gives
    // -1 for an id that is not in the box, which leaves the box without a selection.
    m_providerBox->setCurrentIndex(m_providerBox->findData(m_state.ai.provider));
    // The entries depend on the provider, so the list is emptied and refilled. Clearing and
    // selecting do not emit `activated`, and the model just settled in the state is not
    // overwritten.
    m_modelBox->clear();
    for (const QString& model : Rules::modelsOf(m_state.ai.provider))
        m_modelBox->addItem(AiService::formatModelLabel(model), model);
    m_modelBox->setCurrentIndex(m_modelBox->findData(m_state.ai.model));
    m_apiKey->editor()->setPlaceholderText(Rules::apiKeyHint(m_state.ai.provider));
}

// Shows the value with one decimal, matching the slider's steps, next to the class that the rules
// give for the same number.
void AiAgentTab::refreshTemperature()
{
    m_temperatureValue->setText(QStringLiteral("Temperatura: ") + QString::number(m_state.ai.temperature, 'f', 1));
    m_temperatureClass->setText(Rules::temperatureLabel(m_state.ai.temperature));
}

void AiAgentTab::refreshWhatsAppBadge()
{
    // Reads the saved settings and not the edit state, so a name typed but not yet saved does not
    // remove the badge.
    m_whatsAppBadge->setVisible(m_provider.settings().whatsappInstance().isEmpty());
}

// Compiles the prompt with the current edits laid over the stored settings, so it can be checked
// before saving. The text is a snapshot: edits made later do not reach an open preview.
void AiAgentTab::showPromptPreview()
{
    const QString prompt = m_provider.buildCompiledAiSystemPrompt(m_state.aiPromptOverrides());
    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("aiPromptPreviewDialog"));
    // open() returns at once and no pointer is kept, so the dialog has to delete itself when it is
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Prompt Maestro Compilado"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Icons::pixmap(Icons::Icon::Receipt, kGreen, 24, dialog->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Prompt Maestro Compilado (Enviado al Modelo IA)"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* text = new QPlainTextEdit(prompt, dialog);
    text->setObjectName(QStringLiteral("compiledPrompt"));
    text->setAccessibleName(QStringLiteral("Prompt compilado"));
    text->setReadOnly(true);
    // Must come after setReadOnly(), which sets these flags itself and allows selection by mouse
    // only. This call adds selection by keyboard, so the prompt can be copied without a mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setFixedWidth(680);
    text->setMinimumHeight(360);
    // A short prompt still gets 360 px, and a long one scrolls inside the editor beyond 520 px,
    // which keeps the close button on screen.
    text->setMaximumHeight(520);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = filledButton(QStringLiteral("Cerrar"), dialog);
    close->setObjectName(QStringLiteral("closePreviewButton"));
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

// Sends a sample guest question with the unsaved settings and shows the outcome in a dialog. The
// coroutine hands control back to the event loop while it waits, so the user can go on editing or
// close the tab in the meantime.
QCoro::Task<void> AiAgentTab::testAgent()
{
    // A second call during a running test ends here, so one tab has at most one test request open.
    if (m_isTestingAi)
        co_return;
    const AiAgentSettings& ai = m_state.ai;
    const QString key = ai.apiKey.trimmed();
    // The "ollama" provider is let through without a key; the others need one that is more than
    // blanks, as the key is trimmed first.
    if (ai.provider != QLatin1String("ollama") && key.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Por favor ingresa un API Key antes de probar la conexión."),
                         MessageBar::Tone::Error, 4000);
        co_return;
    }
    const QString prompt = m_provider.buildCompiledAiSystemPrompt(m_state.aiPromptOverrides());
    // Provider and model are copied because the result dialog names them after the wait. `ai`
    // refers to the live edit state, which may show another choice by then.
    const QString provider = ai.provider;
    const QString model = ai.model;
    // Becomes null when the tab is destroyed, which is the only way to notice that after the wait.
    QPointer<AiAgentTab> self(this);
    m_isTestingAi = true;
    // Lives in the coroutine's frame, so it spans the wait and ends when the coroutine does, on
    // early returns too.
    BusyGuard guard{m_testButton};
    auto turn = m_provider.aiService().testConnection(
        key, ai.baseUrl.trimmed(), m_state.aiTestMaxTokens(), model, provider, ai.temperature, ai.reasoningEffort,
        prompt,
        QStringLiteral("Hola, ¿qué habitaciones tienen disponibles hoy, qué planes ofrecen y cuáles son los métodos de "
                       "pago?"));
    const AiTurnResult result = co_await std::move(turn);
    // Nothing of the tab may be touched between the wait and this check. If the tab is gone, its
    // flag went with it and there is no window left to report to.
    if (!self)
        co_return;
    // Reset before the dialog is built, so a new test can be started once this one has its answer.
    m_isTestingAi = false;

    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("aiTestResultDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString titleText =
        result.success ? QStringLiteral("Conexión Exitosa con la IA") : QStringLiteral("Fallo en la Conexión");
    dialog->setWindowTitle(titleText);
    dialog->setMinimumWidth(480);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Icons::pixmap(result.success ? Icons::Icon::CheckCircle : Icons::Icon::Warning,
                                  result.success ? kGreen : kRed, 26, dialog->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(titleText, dialog);
    title->setObjectName(QStringLiteral("aiTestTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addWidget(new QLabel(QStringLiteral("Proveedor: ") + AiService::providerLabel(provider), dialog));
    column->addWidget(new QLabel(QStringLiteral("Modelo seleccionado: ") + model, dialog));
    // Success quotes the model's answer, or an empty pair of quotes if none came with it. Failure
    // shows the provider's message, with a stock sentence when the result has none.
    const QString detail =
        result.success
            ? QStringLiteral("Respuesta del modelo:\n\"") + result.response.value_or(QString()) + QLatin1Char('"')
            : QStringLiteral("Detalle del error:\n") +
                  result.message.value_or(QStringLiteral("El proveedor no devolvió ningún detalle."));
    auto* box = new QLabel(detail, dialog);
    box->setObjectName(QStringLiteral("aiTestDetail"));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setMaximumWidth(640);
    box->setProperty("notice", result.success ? QStringLiteral("neutral") : QStringLiteral("error"));
    box->setStyleSheet(QStringLiteral("padding: 10px;"));
    column->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = filledButton(QStringLiteral("Entendido"), dialog);
    ok->setObjectName(QStringLiteral("aiTestOkButton"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() does not wait for the user, so the coroutine finishes here and the busy guard ends
    // while the dialog is still on screen.
    dialog->open();
}

// Checks the two numeric texts and, if both pass, hands the settings to the provider. The checks
// come first because both values are still free text at this point.
void AiAgentTab::save()
{
    auto* button = findChild<QPushButton*>(QStringLiteral("saveAiAgentButton"));
    // A click while an earlier save is still running is ignored, so two saves from this button do
    // not overlap.
    if (BusyGuard::isBusy(button))
        return;
    // A number outside its domain is refused under its field; nothing is saved.
    bool valid = true;
    // Pairs each field's object name with its text and the setting key that selects its domain.
    // The loop does not stop at the first problem, so two wrong numbers are both marked after one
    // click.
    for (const auto& [name, text, key] :
         {std::tuple{"aiContextField", m_state.aiContextWindowText, "ai_context_window_messages"},
          std::tuple{"aiMaxTokensField", m_state.aiMaxTokensText, "ai_max_tokens"}}) {
        const QString problem = SettingsEditState::domainError(text, QLatin1String(key));
        if (auto* field = findChild<SettingsFormKit::TextField*>(QLatin1String(name)))
            field->setError(problem);
        // `valid` can only go from true to false: a good second field does not cancel the problem
        // of the first.
        valid = valid && problem.isEmpty();
    }
    if (!valid)
        return;
    // The save is started here, and what it returns goes to saveAndReport() together with the
    // button and the message for success.
    saveAndReport(this, button, m_provider.settings().saveAiAgentSettings(m_state.aiAgentSettings()),
                  QStringLiteral("Configuración avanzada del Agente IA guardada exitosamente"));
}
