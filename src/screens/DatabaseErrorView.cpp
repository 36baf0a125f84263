/*
 * Shows the page that stands in for the data when the database cannot be opened, loaded or saved
 * to, and runs the two ways out of it: trying again and putting a backup in the file's place.
 * setFailure() turns a failure into texts and decides whether a restore is offered, and if so
 * starts listing the backups. retry() and restore() are coroutines begun by button clicks; they
 * share one busy flag, so neither starts while the other is under way. Each coroutine can outlive
 * the page, because a successful load takes the page away, so each checks a guarded pointer after
 * a wait before touching a member.
 */
#include "screens/DatabaseErrorView.h"

#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"
#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/FlowLayout.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {
// The selectors match the object names set in the constructor, so renaming a widget there silently
// drops its style here.
QString pageStyle()
{
    // The eight colours fill the placeholders by position: %1 is the background, %4 the text, %8
    // the primary colour of the retry button. A new colour goes at the end of the list, or the
    // numbers after it shift.
    return QStringLiteral(R"(
QWidget#databaseErrorView { background-color: %1; }
QFrame#databaseErrorCard { background-color: %2; border: 1px solid %3; border-radius: 18px; }
QLabel { color: %4; background: transparent; border: none; font-size: 13px; }
QLabel#databaseErrorTitle { font-size: 20px; font-weight: bold; }
QLabel#databaseErrorFile { color: %5; font-family: monospace; }
QLabel#databaseErrorReason { color: %6; font-size: 14px; font-weight: 600; }
QLabel#databaseErrorStatus { color: %5; }
QComboBox { color: %4; background-color: %1; border: 1px solid %3; border-radius: 8px; padding: 6px 10px; }
QPushButton { color: %4; background-color: transparent; border: 1px solid %3; border-radius: 10px;
              padding: 8px 16px; font-size: 13px; }
QPushButton:hover { background-color: %2; }
QPushButton:disabled { color: %7; }
QPushButton#retryButton { background-color: %8; border: none; color: white; font-weight: 600; }
)")
        .arg(ShellPalette::background().name(), ShellPalette::panel().name(), ShellPalette::border().name(),
             ShellPalette::text().name(), ShellPalette::secondaryText().name(), ShellPalette::noticeText().name(),
             ShellPalette::mutedText().name(), ShellPalette::primary().name());
}

// Label for texts of unknown length and content. Plain text keeps a path or an error message
// holding "<" from being read as markup, and mouse selection lets the user copy it.
QLabel* wrapped(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

DatabaseErrorView::DatabaseErrorView(TaveloProvider& provider, AppDatabase& database, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_database(database), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("databaseErrorView"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(pageStyle());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("databaseErrorCard"));
    // The row below gives the card four of six stretch shares, roughly two thirds of the width;
    // once it reaches 640 pixels the side stretches take the rest and keep it centred.
    card->setMaximumWidth(640);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(12);

    m_title = wrapped(QStringLiteral("databaseErrorTitle"), card);
    m_title->setText(QStringLiteral("No se puede abrir la base de datos"));
    layout->addWidget(m_title);
    m_fileCaption = wrapped(QStringLiteral("databaseErrorFileCaption"), card);
    m_fileCaption->setText(QStringLiteral("Archivo:"));
    layout->addWidget(m_fileCaption);
    m_file = wrapped(QStringLiteral("databaseErrorFile"), card);
    layout->addWidget(m_file);
    m_reason = wrapped(QStringLiteral("databaseErrorReason"), card);
    layout->addWidget(m_reason);
    m_note = wrapped(QStringLiteral("databaseErrorNote"), card);
    layout->addWidget(m_note);

    m_backups = new QComboBox(card);
    m_backups->setObjectName(QStringLiteral("backupList"));
    m_backups->setAccessibleName(QStringLiteral("Respaldos disponibles"));
    layout->addWidget(m_backups);

    // The buttons wrap onto a second row rather than cut their labels on a narrow card.
    auto* buttonRow = new QWidget(card);
    auto* buttons = new FlowLayout(buttonRow, 10);
    m_retry = new QPushButton(QStringLiteral("Reintentar"), card);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_restore = new QPushButton(QStringLiteral("Restaurar respaldo seleccionado"), card);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    m_openFolder = new QPushButton(QStringLiteral("Abrir carpeta de datos"), card);
    m_openFolder->setObjectName(QStringLiteral("openFolderButton"));
    m_quit = new QPushButton(QStringLiteral("Salir"), card);
    m_quit->setObjectName(QStringLiteral("quitButton"));
    for (QPushButton* button : {m_retry, m_restore, m_openFolder, m_quit}) {
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    layout->addWidget(buttonRow);
    m_status = wrapped(QStringLiteral("databaseErrorStatus"), card);
    m_status->hide();
    layout->addWidget(m_status);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 4);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // The task each click starts is not awaited: it runs on by itself after the lambda returns,
    // and its outcome reaches the user through the status line.
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
    connect(m_restore, &QPushButton::clicked, this, [this] { restore(); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_hooks.openFolder)
            m_hooks.openFolder(AppPaths::appDataDir());
    });
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
}

// Can be called again for a later failure: the texts, the visibility of the restore controls and
// m_offerRestore are all set anew from the one passed in.
void DatabaseErrorView::setFailure(const DatabaseOpenFailure& failure)
{
    // Keep this the bare path: restore() reads it back from the label to find the current file.
    m_file->setText(failure.path);
    // The most specific text wins. The general reason is replaced by spaceNeeded when that is set,
    // and either one by cause, so with all three present only cause is shown.
    QString reason = DatabaseOpenFailure::reasonText(failure.reason);
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    if (!failure.spaceNeeded.isEmpty())
        reason = failure.spaceNeeded;
    if (!failure.cause.isEmpty())
        reason = failure.cause;
    m_reason->setText(reason);
    m_title->setText(failure.reason == DatabaseOpenReason::Unloadable ? QStringLiteral("No se pudieron cargar los datos")
                     : failure.reason == DatabaseOpenReason::FileLost
                         ? QStringLiteral("No se puede guardar en la base de datos")
                     : failure.reason == DatabaseOpenReason::Missing
                         ? QStringLiteral("No se encuentra la base de datos")
                         : QStringLiteral("No se puede abrir la base de datos"));
    // Only a file that cannot be read as ours is mended by putting a backup in its place; a sound
    // file that is busy, read-only, on a full disk or newer is not. Nor is any file whose restored
    // copy would be read-only too.
    const bool restoreHelps = DatabaseOpenFailure::restoreMayHelp(failure.reason);
    // Kept apart from restoreHelps because the note explains a missing offer only when a restore
    // would have helped but the place is read-only.
    const bool restoreCan = AppDatabase::restoreCanReplaceFile();
    m_offerRestore = restoreHelps && restoreCan;
    m_fileCaption->setText(failure.reason == DatabaseOpenReason::NoLock ? QStringLiteral("Carpeta de datos:")
                                                                        : QStringLiteral("Archivo:"));
    // A refused open leaves the file as it was, its journal played back; where that could not be
    // done the page says what is left. A load that failed came after an open that may have brought
    // the file up to date, so it claims nothing about that.
    QString note;
    // Tested before the reasons, since a journal left behind makes the later "not modified" texts
    // untrue whatever the reason was. FileLost without a journal matches no branch and leaves the
    // note empty.
    if (failure.journalLeft)
        note = QStringLiteral("El archivo no quedó como estaba: a su lado queda %1-journal, que pertenece al archivo y "
                              "lo devuelve a su estado anterior la próxima vez que se abra. No borre ese archivo ni "
                              "copie la base de datos sin él.")
                   .arg(QFileInfo(failure.path).fileName());
    else if (failure.reason == DatabaseOpenReason::Unloadable)
        note = QStringLiteral("No se muestra nada incompleto.");
    else if (failure.reason == DatabaseOpenReason::NoLock)
        note = QStringLiteral("No se ha abierto ni modificado ningún archivo.");
    else if (failure.reason == DatabaseOpenReason::Missing)
        note = QStringLiteral("No se ha creado ni modificado ningún archivo.");
    else if (failure.reason != DatabaseOpenReason::FileLost)
        note = QStringLiteral("El archivo no se ha modificado.");
    if (restoreHelps && !restoreCan)
        note += QStringLiteral(" No se ofrece restaurar un respaldo: el archivo o la carpeta de datos son de solo "
                               "lectura, y el respaldo restaurado también lo sería.");
    note += m_offerRestore ? QStringLiteral(" Puede intentarlo de nuevo después de corregir el problema, o restaurar "
                                            "uno de los respaldos.")
                           : QStringLiteral(" Puede intentarlo de nuevo cuando se haya resuelto.");
    // Each appended sentence starts with a space to separate it from the one before; trimming
    // removes that space when the note was empty, as with FileLost.
    m_note->setText(note.trimmed());
    m_backups->setVisible(m_offerRestore);
    m_restore->setVisible(m_offerRestore);
    // Not awaited: the page shows at once and the list fills in when the read ends.
    if (m_offerRestore)
        listBackups();
}

// The quit button is left out so that the user can leave during a long load or restore.
void DatabaseErrorView::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* button : {m_retry, m_restore, m_openFolder})
        button->setEnabled(!busy);
    // Overrides the loop for this button, which also needs an entry in the list. A listing that
    // ends meanwhile respects m_busy in the same way.
    m_restore->setEnabled(!busy && m_backups->count() > 0);
}

void DatabaseErrorView::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

// A failed read is logged and then treated as an empty list, so the page stays usable and
// backupsListed() is still emitted.
QCoro::Task<void> DatabaseErrorView::listBackups()
{
    QPointer<DatabaseErrorView> self(this);
    QList<BackupInfo> backups;
    try {
        backups = co_await m_database.getBackupList();
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << "Respaldos: no se pudo leer la lista:" << error.what();
    }
    if (!self)
        co_return;
    // Cleared after the wait, not before, so two overlapping listings replace each other's entries
    // instead of showing every backup twice.
    m_backups->clear();
    for (const BackupInfo& backup : std::as_const(backups)) {
        // The file path travels as the item's data; restore() takes it from there and not from the
        // visible text.
        m_backups->addItem(backup.fileName + QStringLiteral("  ·  ") + backup.formattedDate() + QStringLiteral("  ·  ") +
                               backup.formattedSize(),
                           backup.filePath);
    }
    // This entry carries no path, so restore() returns early if it is the current one.
    if (backups.isEmpty())
        m_backups->addItem(QStringLiteral("No hay respaldos en la carpeta de respaldos."));
    m_backups->setEnabled(!backups.isEmpty());
    m_restore->setEnabled(!m_busy && !backups.isEmpty());
    Q_EMIT backupsListed();
}

// Order matters: the hook runs first, then the lost-file mark is cleared, and only then does the
// load reopen the file.
QCoro::Task<void> DatabaseErrorView::retry()
{
    if (m_busy)
        co_return;
    setBusy(true);
    showStatus(QString());
    QPointer<DatabaseErrorView> self(this);
    if (m_hooks.beforeRetry)
        m_hooks.beforeRetry();
    // The user has put the file right: the open may use what is at its path again.
    m_database.clearFileLost();
    // The full load opens the file again; the layout leaves this page when it succeeds.
    co_await m_provider.loadAll();
    if (!self)
        co_return;
    setBusy(false);
    // A failed open is reported ahead of a failed load. When neither is set, the status stays
    // hidden.
    if (m_database.openFailure())
        showStatus(QStringLiteral("La base de datos sigue sin poder abrirse."));
    else if (m_provider.loadFailure())
        showStatus(QStringLiteral("Los datos siguen sin poder leerse completos."));
}

QCoro::Task<void> DatabaseErrorView::restore()
{
    // Copied before the first wait: a listing that ends while the question is open refills the box
    // and could change the current entry.
    const QString path = m_backups->currentData().toString();
    if (m_busy || path.isEmpty() || !m_offerRestore)
        co_return;
    // Set before the question opens, so a second click cannot start another restore or a retry
    // behind it.
    setBusy(true);
    QPointer<DatabaseErrorView> self(this);
    // The current file is moved aside, never dropped; still, the user says so first.
    const QFileInfo current(m_file->text());
    // Both names go in through one arg() call, so a file name that itself contains "%2" is not
    // substituted again.
    const QString text =
        current.exists()
            ? QStringLiteral("La base de datos actual se apartará (queda en la carpeta de datos con el nombre "
                             "%1.unusable-<fecha>) y en su lugar se pondrá el respaldo «%2».")
                  .arg(current.fileName(), QFileInfo(path).fileName())
            : QStringLiteral("En el lugar de la base de datos se pondrá el respaldo «%1».").arg(QFileInfo(path).fileName());
    auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Restaurar el respaldo?"), text,
                                     QMessageBox::NoButton, DialogHost::mainWindow(this));
    question->setObjectName(QStringLiteral("restoreConfirmDialog"));
    // The dialog deletes itself when closed, so nothing after the wait may use question or cancel.
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->addButton(QStringLiteral("Restaurar"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("confirmButton"));
    QPushButton* cancel = question->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Enter on the freshly opened question cancels, so replacing the database takes a deliberate
    // choice.
    question->setDefaultButton(cancel);
    // open() returns at once, unlike exec(); the coroutine suspends below while the event loop
    // keeps running.
    question->open();
    auto finished = DialogAwaiter::finished(question);
    const std::optional<int> answer = co_await std::move(finished);
    if (!self)
        co_return;
    // A wait that ends without an answer counts as a refusal.
    if (!answer || *answer != QMessageBox::AcceptRole) {
        setBusy(false);
        co_return;
    }
    showStatus(QStringLiteral("Restaurando el respaldo…"));
    // Filled only by an exception, so an empty string means the restore went through and the
    // progress text is cleared.
    QString failure;
    try {
        co_await m_provider.restoreFromBackup(path);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    setBusy(false);
    showStatus(failure.isEmpty() ? QString() : QStringLiteral("No se pudo restaurar: ") + failure);
}
