/*
 * Builds the backup settings page as four stacked cards and runs the coroutines behind its
 * buttons. Input widgets are bound to the shared SettingsEditState; the save coroutines read that
 * state and hand the values to the provider. Changes come back through the provider's signals to
 * refreshFromStore(), which redraws the summary and the whole backup list. The builders must run
 * before the first refresh, because they create the widgets it fills. The tab can be destroyed
 * while a member coroutine is suspended, so each one holds a QPointer to it and tests that before
 * touching the tab again.
 */
#include "screens/settings/BackupTab.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/BackupInfo.h"
#include "models/NumberText.h"
#include "providers/SettingsEditState.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsFormKit;

namespace {

// Decodes what() as UTF-8, so accented letters in a Spanish error text reach the message bar
// intact when the thrower encoded them that way.
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Both the provider and the edit state are kept by reference, so they must outlive the tab. The
// cards are built in the order they appear, and the stretch added after them keeps them at the top
// when the window is taller than the page.
BackupTab::BackupTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("backupTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // scrollingPage() hands the content layout back through this pointer. The layout's parent
    // widget is what scrolls, so the cards are created on it rather than on the tab itself.
    QVBoxLayout* page = nullptr;
    outer->addWidget(scrollingPage(this, &page));
    QWidget* inner = page->parentWidget();

    buildNowCard(inner, page);
    buildDestinationCard(inner, page);
    buildPolicyCard(inner, page);
    buildRestoreCard(inner, page);
    page->addStretch(1);

    // The same signal announces changes to other lists as well. Filtering on Backups avoids
    // tearing down and rebuilding the rows for changes that don't concern this page.
    connect(&m_provider, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Backups)
            refreshFromStore();
    });
    // The last-run stamp is the one stored setting that the summary shows, so other keys are
    // ignored here.
    connect(&m_provider, &TaveloProvider::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("backup_last_run"))
            refreshFromStore();
    });
    // The signals report later changes only, so the first state is drawn by hand. Without these
    // two calls all three destination blocks would show together and the list would stay blank
    // until something changed.
    showDestinationFields();
    refreshFromStore();
}

// Leaves the summary label empty and gives the button only its idle text: refreshFromStore() sets
// both the summary and the button's text and enabled state, so changes to their wording must be
// made there too.
void BackupTab::buildNowCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* nowBody = nullptr;
    page->addWidget(card(inner, &nowBody));
    QWidget* nowCard = nowBody->parentWidget();
    auto* nowRow = new QHBoxLayout;
    auto* nowText = new QVBoxLayout;
    nowText->addWidget(heading(QStringLiteral("Copia de Seguridad Inmediata de Base de Datos"),
                               QStringLiteral("Crea una captura completa y consistente de la base de datos SQLite en "
                                              "disco local con todas las reservaciones, folios, pagos, habitaciones, "
                                              "inventarios, insumos y configuraciones."),
                               nowCard));
    m_summary = new QLabel(nowCard);
    m_summary->setObjectName(QStringLiteral("backupSummary"));
    m_summary->setWordWrap(true);
    nowText->addWidget(m_summary);
    nowRow->addLayout(nowText, 1);
    m_createButton = filledButton(QStringLiteral("Crear Respaldo Ahora"), nowCard);
    m_createButton->setObjectName(QStringLiteral("createBackupButton"));
    nowRow->addWidget(m_createButton, 0, Qt::AlignVCenter);
    nowBody->addLayout(nowRow);
    // The returned task is dropped on purpose of the call: QCoro starts the coroutine at once and
    // lets it run on without an owner. Nobody waits for a result, so createBackup() has to catch
    // and report its own failures. The other button handlers on this page work the same way.
    connect(m_createButton, &QPushButton::clicked, this, [this] { createBackup(); });
}

// Builds the blocks for all three destination kinds up front and later changes only their
// visibility, so what was typed for one kind is still there after switching to another and back.
void BackupTab::buildDestinationCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* destBody = nullptr;
    page->addWidget(card(inner, &destBody));
    QWidget* destCard = destBody->parentWidget();
    destBody->addWidget(heading(QStringLiteral("Tipo & Ubicación de Destino del Respaldo"),
                                QStringLiteral("Define si las copias se guardarán en un disco local/externo, servidor "
                                               "FTP o sincronización en la nube"),
                                destCard));
    // The first string of each pair is the value kept in the state and saved; the second is what
    // the user reads. showDestinationFields() compares against the same three keys, so a new kind
    // needs an entry here, a field block and a visibility line there.
    auto* kind = choiceBox({{QStringLiteral("local"), QStringLiteral("Carpeta Local / Disco Externo / PenDrive")},
                            {QStringLiteral("ftp"), QStringLiteral("Servidor Remoto FTP / SFTP")},
                            {QStringLiteral("gdrive"), QStringLiteral("Google Drive / Webhook en la Nube")}},
                           &m_state.backupDestinationType, QStringLiteral("Tipo de Destino"), destCard);
    kind->setObjectName(QStringLiteral("backupDestinationBox"));
    destBody->addWidget(labelled(QStringLiteral("Tipo de Destino"), kind, destCard));
    // activated fires only when the user picks an entry. The handler reads m_state rather than the
    // box, so it depends on the new choice having been written to the state before it runs.
    connect(kind, &QComboBox::activated, this, [this] { showDestinationFields(); });

    buildLocalFields(destCard, destBody);

    buildFtpFields(destCard, destBody);

    buildCloudFields(destCard, destBody);

    auto* saveDest = filledButton(QStringLiteral("Guardar Destino de Respaldo"), destCard);
    saveDest->setObjectName(QStringLiteral("saveBackupDestinationButton"));
    destBody->addWidget(saveDest, 0, Qt::AlignRight);
    connect(saveDest, &QPushButton::clicked, this, [this] { saveDestination(); });
}

// Keeps the folder field in a member because chooseFolder() writes the picked path into it. The
// container has no margins, so its fields line up with the rest of the card.
void BackupTab::buildLocalFields(QWidget* destCard, QVBoxLayout* destBody)
{
    m_localFields = new QWidget(destCard);
    auto* localColumn = new QVBoxLayout(m_localFields);
    localColumn->setContentsMargins(0, 0, 0, 0);
    auto* localRow = new QHBoxLayout;
    m_folder = new TextField(QStringLiteral("Ruta de Carpeta Local / Disco Externo"),
                             QStringLiteral("ej. /Volumes/MiDiscoExterno/Backups_Tavelo o D:\\Backups"),
                             &m_state.backupCustomPath, m_localFields);
    m_folder->setObjectName(QStringLiteral("backupFolderField"));
    localRow->addWidget(m_folder, 1);
    auto* browse = new QPushButton(QStringLiteral("Explorar Carpeta"), m_localFields);
    browse->setObjectName(QStringLiteral("browseBackupFolderButton"));
    localRow->addWidget(browse, 0, Qt::AlignBottom);
    localColumn->addLayout(localRow);
    localColumn->addWidget(note(QStringLiteral("Si se deja vacío, los respaldos se almacenarán en la carpeta "
                                               "predeterminada del sistema de la aplicación."),
                                m_localFields));
    connect(browse, &QPushButton::clicked, this, [this] { chooseFolder(); });
    destBody->addWidget(m_localFields);
}

// The port is edited as text, so the state can hold a half-typed or invalid number. It is checked
// and turned into an integer only in saveDestination().
void BackupTab::buildFtpFields(QWidget* destCard, QVBoxLayout* destBody)
{
    m_ftpFields = new QWidget(destCard);
    auto* ftpColumn = new QVBoxLayout(m_ftpFields);
    ftpColumn->setContentsMargins(0, 0, 0, 0);
    auto* port = new TextField(QStringLiteral("Puerto"), QStringLiteral("21"), &m_state.ftpPortText, m_ftpFields);
    // saveDestination() looks the field up by this name to show a port error beneath it. Renaming
    // it here alone would make that lookup return null and the error would appear only in the
    // message bar.
    port->setObjectName(QStringLiteral("ftpPortField"));
    // An input hint only suggests a digit layout to on-screen keyboards. It doesn't reject letters
    // typed or pasted, so the check on saving is still needed.
    port->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* password =
        new TextField(QStringLiteral("Contraseña FTP"), QString(), &m_state.ftpPassword, m_ftpFields);
    password->makeSecret();
    ftpColumn->addWidget(row({new TextField(QStringLiteral("Servidor / Host FTP"),
                                            QStringLiteral("ftp.mitavelo.com o 192.168.1.50"), &m_state.ftpHost,
                                            m_ftpFields),
                              port},
                             m_ftpFields));
    ftpColumn->addWidget(row({new TextField(QStringLiteral("Usuario FTP"), QString(), &m_state.ftpUser, m_ftpFields),
                              password,
                              new TextField(QStringLiteral("Directorio Remoto"), QStringLiteral("/backups/tavelo"),
                                            &m_state.ftpRemoteDir, m_ftpFields)},
                             m_ftpFields));
    auto* testFtp = new QPushButton(QStringLiteral("Probar Conexión FTP"), m_ftpFields);
    testFtp->setObjectName(QStringLiteral("testFtpButton"));
    ftpColumn->addWidget(testFtp, 0, Qt::AlignLeft);
    // Nothing connects to the server: the check speaks only of what is filled in.
    connect(testFtp, &QPushButton::clicked, this, [this] {
        // Collects the blanks in a fixed order so one message can name them all. With a user
        // filled in but no host or password, the text reads "Faltan datos FTP: el servidor, la
        // contraseña." The port and the remote directory are not part of this check.
        QStringList missing;
        if (m_state.ftpHost.trimmed().isEmpty())
            missing << QStringLiteral("el servidor");
        if (m_state.ftpUser.trimmed().isEmpty())
            missing << QStringLiteral("el usuario");
        if (m_state.ftpPassword.trimmed().isEmpty())
            missing << QStringLiteral("la contraseña");
        MessageBar::show(this,
                         missing.isEmpty()
                             ? QStringLiteral("Parámetros FTP completos. No se realizó ninguna conexión de prueba con "
                                              "el servidor.")
                             : QStringLiteral("Faltan datos FTP: ") + missing.join(QStringLiteral(", ")) +
                                   QLatin1Char('.'),
                         missing.isEmpty() ? MessageBar::Tone::Info : MessageBar::Tone::Warning, 4000);
    });
    destBody->addWidget(m_ftpFields);
}

// Binds a single address to the state. Its button, like the FTP one, inspects the edited values
// and not the stored ones, so it can be used before saving.
void BackupTab::buildCloudFields(QWidget* destCard, QVBoxLayout* destBody)
{
    m_cloudFields = new QWidget(destCard);
    auto* cloudColumn = new QVBoxLayout(m_cloudFields);
    cloudColumn->setContentsMargins(0, 0, 0, 0);
    cloudColumn->addWidget(new TextField(QStringLiteral("URL de Webhook / API Google Drive o Cloud Storage"),
                                         QStringLiteral("https://script.google.com/macros/s/.../exec"),
                                         &m_state.cloudWebhookUrl, m_cloudFields));
    auto* testCloud = new QPushButton(QStringLiteral("Probar Enlace Nube"), m_cloudFields);
    testCloud->setObjectName(QStringLiteral("testCloudButton"));
    cloudColumn->addWidget(testCloud, 0, Qt::AlignLeft);
    cloudColumn->addWidget(note(QStringLiteral("La dirección queda guardada como parámetro del destino; esta versión "
                                               "no transmite los respaldos a servicios en la nube."),
                                m_cloudFields));
    connect(testCloud, &QPushButton::clicked, this, [this] {
        // Trimming makes an address of spaces only count as missing, in line with
        // saveDestination(), which trims it before storing.
        const bool filled = !m_state.cloudWebhookUrl.trimmed().isEmpty();
        MessageBar::show(this,
                         filled ? QStringLiteral("Dirección del enlace en la nube completa. No se envió ninguna "
                                                 "solicitud de prueba.")
                                : QStringLiteral("Falta la URL del enlace en la nube."),
                         filled ? MessageBar::Tone::Info : MessageBar::Tone::Warning, 4000);
    });
    destBody->addWidget(m_cloudFields);
}

// The switch and the interval box change only the edit state. Nothing takes effect in the store
// until the card's own button calls savePolicy(), which is separate from saving the destination.
void BackupTab::buildPolicyCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* policyBody = nullptr;
    page->addWidget(card(inner, &policyBody));
    QWidget* policyCard = policyBody->parentWidget();
    policyBody->addWidget(heading(QStringLiteral("Políticas de Automatización de Respaldos"), QString(), policyCard));
    auto* logoutSwitch =
        new SwitchRow(QStringLiteral("Crear copia de seguridad automática al cerrar sesión (Logout)"),
                      QStringLiteral("Genera un snapshot automático al final de cada turno cuando el usuario presiona "
                                     "\"Cerrar Sesión\"."),
                      &m_state.backupOnLogout, policyCard);
    auto* frequencyColumn = new QWidget(policyCard);
    auto* frequencyLayout = new QVBoxLayout(frequencyColumn);
    frequencyLayout->setContentsMargins(0, 0, 0, 0);
    frequencyLayout->addWidget(heading(QStringLiteral("Frecuencia Periódica Automática"),
                                       QStringLiteral("El sistema verifica periódicamente en segundo plano y genera "
                                                      "respaldos programados."),
                                       frequencyColumn, 14));
    // The keys on the left are passed unchanged to saveBackupSettings() as the frequency, so they
    // must remain values the store understands. The labels on the right can be reworded freely.
    auto* interval = choiceBox({{QStringLiteral("manual"), QStringLiteral("Solo manual (Desactivar programado)")},
                                {QStringLiteral("every_1h"), QStringLiteral("Cada 1 Hora")},
                                {QStringLiteral("every_6h"), QStringLiteral("Cada 6 Horas")},
                                {QStringLiteral("daily"), QStringLiteral("Diario (Cada 24 horas - Recomendado)")}},
                               &m_state.backupFrequency, QStringLiteral("Intervalo Programado"), frequencyColumn);
    interval->setObjectName(QStringLiteral("backupIntervalBox"));
    frequencyLayout->addWidget(labelled(QStringLiteral("Intervalo Programado"), interval, frequencyColumn));
    policyBody->addWidget(row({logoutSwitch, frequencyColumn}, policyCard));
    auto* savePolicyButton = filledButton(QStringLiteral("Guardar Configuración de Respaldos"), policyCard);
    savePolicyButton->setObjectName(QStringLiteral("saveBackupPolicyButton"));
    policyBody->addWidget(savePolicyButton, 0, Qt::AlignRight);
    connect(savePolicyButton, &QPushButton::clicked, this, [this] { savePolicy(); });
}

// Creates the header and an empty container; the rows themselves come from refreshFromStore().
void BackupTab::buildRestoreCard(QWidget* inner, QVBoxLayout* page)
{
    QVBoxLayout* restoreBody = nullptr;
    page->addWidget(card(inner, &restoreBody));
    QWidget* restoreCard = restoreBody->parentWidget();
    auto* restoreHead = new QHBoxLayout;
    restoreHead->addWidget(heading(QStringLiteral("Restauración de Base de Datos"),
                                   QStringLiteral("Seleccione una copia previa para recuperar o revertir la base de "
                                                  "datos de la tavelo"),
                                   restoreCard),
                           1);
    auto* refresh = new QToolButton(restoreCard);
    refresh->setObjectName(QStringLiteral("refreshBackupsButton"));
    TextIcon::set(refresh, Icons::Icon::SystemUpdate);
    refresh->setToolTip(QStringLiteral("Refrescar Lista de Respaldos"));
    refresh->setAccessibleName(QStringLiteral("Refrescar Lista de Respaldos"));
    restoreHead->addWidget(refresh, 0, Qt::AlignTop);
    restoreBody->addLayout(restoreHead);
    connect(refresh, &QToolButton::clicked, this, [this] {
        // The coroutine takes the provider as a parameter instead of capturing it. Parameters live
        // in the coroutine's frame, while captures live in the lambda object, which is gone once
        // this statement ends and would be read after a suspension. Since it never uses the tab,
        // it needs no QPointer either.
        auto task = [](TaveloProvider& store) -> QCoro::Task<void> {
            try {
                co_await store.backups().refreshBackups();
            } catch (const std::exception& error) {
                // A failed listing is logged and shows no message. It has to be caught here,
                // because an exception left in the dropped task would reach nobody.
                qCWarning(lcUi()).noquote() << "Error listing backups:" << error.what();
            }
        }(m_provider);
        Q_UNUSED(task);
    });
    // The rows get a widget and layout of their own, so refreshFromStore() can empty m_rows
    // completely without touching the heading or the refresh button.
    auto* rows = new QWidget(restoreCard);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    restoreBody->addWidget(rows);
}

QString BackupTab::lastRunText(const std::optional<QString>& stamp)
{
    if (!stamp)
        return QStringLiteral("Nunca generado");
    // Nineteen characters cover the date, the T and the time to the second:
    // "2030-01-02T03:04:05.678Z" becomes "2030-01-02 03:04:05". Fractions and zone suffix are cut
    // off with no conversion to local time. A shorter stamp is shown unchanged.
    if (stamp->size() >= 19)
        return stamp->left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
    return *stamp;
}

// Derives visibility from the state alone, so it can be called at any time after the builders. A
// type that matches none of the three keys hides every block.
void BackupTab::showDestinationFields()
{
    const QString& kind = m_state.backupDestinationType;
    m_localFields->setVisible(kind == QLatin1String("local"));
    m_ftpFields->setVisible(kind == QLatin1String("ftp"));
    m_cloudFields->setVisible(kind == QLatin1String("gdrive"));
}

// Redraws everything that depends on the store, and reads stored values rather than the edit
// state, so unsaved edits never show up in the summary. It rebuilds from scratch each time, which
// makes repeated calls harmless to the result.
void BackupTab::refreshFromStore()
{
    const QMap<QString, QString>& settings = m_provider.settings().values();
    // Looking the key up with constFind() tells a missing stamp from a stored one. A missing key
    // becomes nullopt, which lastRunText() shows as never generated.
    const auto found = settings.constFind(QStringLiteral("backup_last_run"));
    const std::optional<QString> stamp =
        found == settings.constEnd() ? std::nullopt : std::optional<QString>(found.value());
    const QList<BackupInfo>& backups = m_provider.backups().list();
    m_summary->setText(QStringLiteral("Último respaldo ejecutado: ") + lastRunText(stamp) +
                       QStringLiteral("   •   Total almacenados: ") + QString::number(backups.size()) +
                       QStringLiteral(" archivo(s)"));
    // The button follows the flag on every redraw, so a refresh triggered by a signal while a
    // backup is being made doesn't enable it again.
    m_createButton->setEnabled(!m_isCreatingBackup);
    m_createButton->setText(m_isCreatingBackup ? QStringLiteral("Generando...") : QStringLiteral("Crear Respaldo Ahora"));

    // takeAt() only detaches the layout item, so the widget and the item are deleted separately.
    // The widgets go at once rather than through deleteLater(), so this must not run while a row
    // button's click is still being delivered; restore() and remove() await a confirmation before
    // they do any work.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* host = m_rows->parentWidget();
    // A folder problem takes the place of the list, even if the store still holds entries. The
    // summary and the create button above have already been updated by then.
    if (const QString& problem = m_provider.backups().folderProblem(); !problem.isEmpty()) {
        auto* unusable = new QLabel(QStringLiteral("La carpeta de respaldos no se puede usar: ") + problem, host);
        unusable->setObjectName(QStringLiteral("backupFolderProblem"));
        unusable->setWordWrap(true);
        unusable->setStyleSheet(QStringLiteral("font-weight: 600;"));
        m_rows->addWidget(unusable);
        return;
    }
    // Shown only when the folder is usable, so an empty list here means there are no backups
    // rather than that they couldn't be read.
    if (backups.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No hay respaldos locales disponibles todavía"), host);
        empty->setObjectName(QStringLiteral("noBackupsNotice"));
        empty->setStyleSheet(QStringLiteral("font-weight: 600;"));
        m_rows->addWidget(empty);
        m_rows->addWidget(note(QStringLiteral("Presione el botón \"Crear Respaldo Ahora\" superior para generar la "
                                              "primera copia de seguridad."),
                               host));
        return;
    }
    for (const BackupInfo& backup : backups) {
        auto* rowWidget = new QFrame(host);
        rowWidget->setObjectName(QStringLiteral("backupRow"));
        rowWidget->setProperty("card", true);
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(backup.fileName, rowWidget);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(name);
        texts->addWidget(note(QStringLiteral("Fecha: ") + backup.formattedDate() + QStringLiteral(" • Tamaño: ") +
                                  backup.formattedSize(),
                              rowWidget));
        line->addLayout(texts, 1);
        auto* restoreButton = new QPushButton(QStringLiteral("Restaurar"), rowWidget);
        restoreButton->setObjectName(QStringLiteral("restoreBackupButton"));
        // Every row has buttons with the same text, so the file name as description lets a screen
        // reader tell them apart.
        restoreButton->setAccessibleDescription(backup.fileName);
        line->addWidget(restoreButton);
        auto* deleteButton = new QToolButton(rowWidget);
        deleteButton->setObjectName(QStringLiteral("deleteBackupButton"));
        deleteButton->setIcon(Icons::icon(Icons::Icon::Delete, ShellPalette::rose()));
        deleteButton->setToolTip(QStringLiteral("Eliminar Archivo de Respaldo"));
        deleteButton->setAccessibleName(QStringLiteral("Eliminar Archivo de Respaldo"));
        deleteButton->setAccessibleDescription(backup.fileName);
        line->addWidget(deleteButton);
        // The lambdas copy the entry. The loop variable refers into the store's list, which may
        // have changed or been replaced by the time the button is clicked.
        connect(restoreButton, &QPushButton::clicked, this, [this, backup] { restore(backup); });
        connect(deleteButton, &QToolButton::clicked, this, [this, backup] { remove(backup); });
        m_rows->addWidget(rowWidget);
    }
}

// Runs one backup at a time: the flag is set before the first suspension, so a second click
// arriving while the first backup is pending returns at once.
QCoro::Task<void> BackupTab::createBackup()
{
    if (m_isCreatingBackup)
        co_return;
    QPointer<BackupTab> self(this);
    // This local reference lives in the coroutine's frame, so the provider can be reached without
    // going through the tab. The other coroutines that call the provider do the same.
    TaveloProvider& provider = m_provider;
    m_isCreatingBackup = true;
    // Redraws before waiting, so the button is already disabled and reads "Generando..." while the
    // backup runs.
    refreshFromStore();
    // Outcome and error text are carried out of the try block so that success and failure share
    // the same clean-up below. An empty optional afterwards means the attempt failed.
    std::optional<BackupInfo> created;
    QString failure;
    try {
        auto task = provider.backups().createManualBackup();
        created = co_await std::move(task);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // The flag must be cleared before the refresh, which reads it; the other way round would leave
    // the button disabled until the next redraw.
    m_isCreatingBackup = false;
    refreshFromStore();
    // The list and button are up to date by now. Only the message is skipped when the user has
    // moved to another page.
    if (!isVisible())
        co_return;
    if (created)
        MessageBar::show(this,
                         QStringLiteral("Respaldo creado exitosamente: ") + created->fileName + QStringLiteral(" (") +
                             created->formattedSize() + QLatin1Char(')'),
                         MessageBar::Tone::Success);
    else
        MessageBar::show(this, QStringLiteral("Error al crear respaldo: ") + failure, MessageBar::Tone::Error, 5000);
}

QCoro::Task<void> BackupTab::saveDestination()
{
    // A port outside its domain is refused under its field; nothing is saved.
    const QString portProblem = SettingsEditState::domainError(m_state.ftpPortText, QStringLiteral("ftp_port"));
    // Runs for a valid port too, passing on the empty problem, so the field reflects the latest
    // check. The port is checked whichever destination is chosen, because the fields of all three
    // kinds are saved together.
    if (auto* field = findChild<SettingsFormKit::TextField*>(QStringLiteral("ftpPortField")))
        field->setError(portProblem);
    if (!portProblem.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Puerto FTP: ") + portProblem, MessageBar::Tone::Error, 5000);
        co_return;
    }
    QPointer<BackupTab> self(this);
    TaveloProvider& provider = m_provider;
    // The values are copied before the wait, so edits made while the save is running don't end up
    // in it. Text is trimmed on the way, which keeps pasted spaces out of hosts, paths and
    // addresses.
    BackupAdvancedSettings values;
    values.cloudWebhookUrl = m_state.cloudWebhookUrl.trimmed();
    values.customPath = m_state.backupCustomPath.trimmed();
    values.destinationType = m_state.backupDestinationType;
    values.ftpHost = m_state.ftpHost.trimmed();
    values.ftpPassword = m_state.ftpPassword.trimmed();
    // "2121" is stored as 2121. Text that passed the check above but doesn't parse as an integer
    // is stored as 21.
    values.ftpPort = NumberText::parseInt(m_state.ftpPortText).value_or(21);
    values.ftpRemoteDir = m_state.ftpRemoteDir.trimmed();
    values.ftpUser = m_state.ftpUser.trimmed();
    try {
        auto task = provider.settings().saveBackupAdvancedSettings(values);
        co_await std::move(task);
    } catch (const std::exception& error) {
        // Gets the QPointer instead of the bare tab, since the tab may be gone when the save
        // fails. Returning here keeps the success message from following the error.
        SettingsFormKit::reportFailure(self, QStringLiteral("el destino de respaldo"), error);
        co_return;
    }
    if (self && self->isVisible())
        MessageBar::show(this, QStringLiteral("Parámetros de destino de respaldo guardados."),
                         MessageBar::Tone::Success, 4000);
}

// Saves only the frequency and the logout switch; destination edits on the same page stay unsaved.
// Both values are copied first, so they are the ones shown at the moment of the click.
QCoro::Task<void> BackupTab::savePolicy()
{
    QPointer<BackupTab> self(this);
    TaveloProvider& provider = m_provider;
    const QString frequency = m_state.backupFrequency;
    const bool onLogout = m_state.backupOnLogout;
    try {
        auto task = provider.backups().saveBackupSettings(frequency, onLogout);
        co_await std::move(task);
    } catch (const std::exception& error) {
        SettingsFormKit::reportFailure(self, QStringLiteral("la configuración de respaldos"), error);
        co_return;
    }
    if (self && self->isVisible())
        MessageBar::show(this, QStringLiteral("Configuración de respaldos guardada exitosamente."),
                         MessageBar::Tone::Success, 4000);
}

// Shows the folder dialog without blocking: open() returns at once and the coroutine resumes when
// the dialog finishes, so the tab may have been destroyed in the meantime.
QCoro::Task<void> BackupTab::chooseFolder()
{
    QPointer<BackupTab> self(this);
    auto* dialog = new QFileDialog(DialogHost::mainWindow(this));
    // The dialog deletes itself when it closes, so it must not be read after the wait. That is why
    // the selection is collected through a signal while it is still alive.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("backupFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QStringList chosen;
    // The list is captured by reference and lives in the coroutine's frame across the wait. Using
    // the dialog as the context object ends the connection together with it.
    connect(dialog, &QFileDialog::filesSelected, dialog, [&chosen](const QStringList& files) { chosen = files; });
    dialog->open();
    auto finished = DialogAwaiter::finished(dialog);
    const std::optional<int> code = co_await std::move(finished);
    // Cancelling, a missing result code and an empty selection all leave the field as it was. The
    // tab is tested first, because m_folder belongs to it.
    if (!self || !code || *code != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return;
    m_folder->setText(chosen.first());
}

// Takes the entry by value because the coroutine outlives the click: a refresh during the
// confirmation deletes the row, along with the lambda that held its copy.
QCoro::Task<void> BackupTab::restore(BackupInfo backup)
{
    QPointer<BackupTab> self(this);
    TaveloProvider& provider = m_provider;
    auto question = SettingsFormKit::confirm(
        this, QStringLiteral("¿Restaurar Base de Datos?"),
        QStringLiteral("Está a punto de restaurar la base de datos a partir del respaldo:\n\"") + backup.fileName +
            QStringLiteral("\"\n(") + backup.formattedDate() + QStringLiteral(" - ") + backup.formattedSize() +
            QLatin1Char(')'),
        QStringLiteral("ATENCIÓN: La base de datos actual será reemplazada por esta versión previa. Todas las "
                       "transacciones registradas con posterioridad a esta fecha serán sustituidas."),
        QStringLiteral("Sí, Restaurar Ahora"), false);
    const bool accepted = co_await std::move(question);
    // The tab can vanish while the question is open. In that case even an accepted restore is not
    // started.
    if (!accepted || !self)
        co_return;
    // The full load after the restore rebuilds the console; the message goes to the window,
    // which outlives it.
    QPointer<QWidget> window = DialogHost::mainWindow(this);
    try {
        auto task = provider.restoreFromBackup(backup.filePath);
        co_await std::move(task);
    } catch (const std::exception& error) {
        // A failure is reported on the tab, and only while it exists and is visible. The success
        // message below doesn't test the tab at all, since it belongs to the window.
        if (self && self->isVisible())
            MessageBar::show(self, QStringLiteral("Error al restaurar: ") + errorText(error), MessageBar::Tone::Error,
                             5000);
        co_return;
    }
    if (window)
        MessageBar::show(window, QStringLiteral("Base de datos restaurada con éxito desde ") + backup.fileName +
                                     QLatin1Char('.'),
                         MessageBar::Tone::Success, 5000);
}

// Like restore(), it owns its copy of the entry and acts only after confirmation. The file path
// identifies the backup to the store, while the name is used just for the texts. It never edits
// the rows itself.
QCoro::Task<void> BackupTab::remove(BackupInfo backup)
{
    QPointer<BackupTab> self(this);
    TaveloProvider& provider = m_provider;
    auto question = SettingsFormKit::confirm(this, QStringLiteral("Eliminar Archivo de Respaldo"),
                            QStringLiteral("¿Desea borrar permanentemente el archivo \"") + backup.fileName +
                                QStringLiteral("\" de su disco local?"),
                            QString(), QStringLiteral("Eliminar Archivo"), true);
    const bool accepted = co_await std::move(question);
    if (!accepted || !self)
        co_return;
    try {
        auto task = provider.backups().deleteBackup(backup.filePath);
        co_await std::move(task);
    } catch (const std::exception& error) {
        // Logged as well as shown, so a trace remains when the tab is gone. Unlike the success
        // message, the error is shown even if the tab is hidden.
        qCWarning(lcUi()).noquote() << "Error deleting a backup:" << error.what();
        if (self)
            MessageBar::show(self, QStringLiteral("Error al eliminar el respaldo: ") + errorText(error),
                             MessageBar::Tone::Error, 5000);
        co_return;
    }
    if (self && self->isVisible())
        MessageBar::show(this, QStringLiteral("Archivo \"") + backup.fileName + QStringLiteral("\" eliminado."),
                         MessageBar::Tone::Success);
}
