/*
 * Presents a newer version with its list of changes and takes the user through the download. The
 * lower part is a stack of three pages, idle, downloading and finished, chosen from m_downloading
 * and m_finished. rebuild() carries these flags, m_progress and m_status over to the widgets, so
 * it has to follow a change to any of them. startUpdateDownload() is a coroutine that sets this
 * state, awaits the update service and takes its progress reports meanwhile; until it is done,
 * reject() and closeEvent() refuse to close the dialog.
 */
#include "widgets/UpdateAvailableDialog.h"

#include "clients/UpdateService.h"
#include "core/theme/Icons.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const QString kInstalledBuild = QString::number(TAVELO_BUILD_NUMBER);

QLabel* wrappingLabel(const QString& text, QWidget* parent, const char* objectName = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Texts such as changelog entries are shown as they are: a "<" in one stays a character and
    // does not start markup.
    label->setTextFormat(Qt::PlainText);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    return label;
}

} // namespace

// When only the build differs, the version numbers alone would look the same, so both builds are
// named: 1.4.0 build 12 against 1.4.0 build 13 reads "v1.4.0 (Build 12) → Nueva: v1.4.0 (Build
// 13)". With another version, or a latestBuild of 0 or less, the line gives the release date
// instead.
QString UpdateAvailableDialog::versionLine(const AppVersionInfo& info)
{
    const QString installed = AppVersionInfo::installedVersion();
    if (info.latestVersion == installed && info.latestBuild > 0) {
        return QStringLiteral("Versión instalada: v") + installed + QStringLiteral(" (Build ") + kInstalledBuild
               + QStringLiteral(") → Nueva: v") + info.latestVersion + QStringLiteral(" (Build ")
               + QString::number(info.latestBuild) + QStringLiteral(")");
    }
    return QStringLiteral("Versión instalada: v") + installed + QStringLiteral(" → Nueva: v") + info.latestVersion
           + QStringLiteral(" (") + info.releaseDate + QStringLiteral(")");
}

// An empty `quit` is replaced by std::_Exit(0), which ends the process at once without running
// destructors or atexit handlers. The status labels and the bar start as children of the dialog;
// the build functions move them into their pages through the layouts.
UpdateAvailableDialog::UpdateAvailableDialog(const AppVersionInfo& info, UpdateService& updates, QWidget* parent,
                                             Quit quit)
    : QDialog(parent), m_info(info), m_updates(updates), m_quit(quit ? std::move(quit) : Quit([] { std::_Exit(0); })),
      m_close(new QToolButton(this)), m_bottom(new QStackedWidget(this)),
      m_idleStatus(wrappingLabel({}, this, "idleStatus")), m_bar(new QProgressBar(this)),
      m_downloadStatus(wrappingLabel({}, this, "downloadStatus")),
      m_finishedStatus(wrappingLabel({}, this, "finishedStatus"))
{
    // The style sheet below selects the dialog by this name.
    setObjectName(QStringLiteral("updateAvailableDialog"));
    setWindowTitle(QStringLiteral("Actualización Disponible"));
    setModal(true);
    setFixedWidth(580);
    // On the theme in force (the dialog is modal: the theme cannot change while it is open).
    setStyleSheet(AppTheme::sheet(
        AppTheme::of(palette()),
        QStringLiteral("QDialog#updateAvailableDialog { background: @dialogColor; color: @onSurface; }"
                       "QLabel { color: @onSurface; }"
                       "QLabel#versionLine, QLabel#changelogEntry { color: @mutedText; }"
                       "QLabel#newBadge { background: @emerald/40; color: @successText; border-radius: 6px;"
                       " padding: 1px 6px; font-size: 10px; font-weight: bold; }"
                       "QLabel#idleStatus { color: @danger; }"
                       "QFrame#changelogBox { border: 1px solid @divider; border-radius: 8px; }"
                       "QFrame#successBox { border: 1px solid @successText; border-radius: 8px;"
                       " background: @emerald/40; }")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    buildHeader(column);
    buildChanges(column);
    // Each of these three calls adds one page to m_bottom, so their order fixes the indexes 0, 1
    // and 2 that rebuild() selects with int(View).
    buildIdleView();
    buildDownloadingView();
    buildFinishedView();
    column->addWidget(m_bottom);
    // Picks the first page and fills in its texts; until here the status labels are empty.
    rebuild();
}

void UpdateAvailableDialog::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(Icons::Icon::SystemUpdate, ShellPalette::lightEmerald(), 32, devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("Actualización"));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Actualización Disponible"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    auto* badge = new QLabel(QStringLiteral("NUEVA"), this);
    badge->setObjectName(QStringLiteral("newBadge"));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(wrappingLabel(versionLine(m_info), this, "versionLine"));
    header->addLayout(titles, 1);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setIcon(Icons::icon(Icons::Icon::Close, AppTheme::of(palette()).mutedText));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAutoRaise(true);
    // Goes through the reject() override and so obeys its check for a running download.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
}

void UpdateAvailableDialog::buildChanges(QVBoxLayout* column)
{
    auto* heading = new QLabel(QStringLiteral("Novedades y Mejoras de esta Versión:"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("changelogBox"));
    auto* boxLayout = new QVBoxLayout(box);
    // Keeps the scroll area off the box's border, which is one pixel wide.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    // The entries take the width of the viewport, so long ones wrap; with the horizontal scroll
    // bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* entries = new QWidget(scroll);
    auto* entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(12, 10, 12, 10);
    entriesLayout->setSpacing(6);
    for (const QString& entry : m_info.changelog) {
        auto* row = new QHBoxLayout;
        auto* check = new QLabel(entries);
        check->setPixmap(Icons::pixmap(Icons::Icon::Check, ShellPalette::lightEmerald(), 16, devicePixelRatioF()));
        row->addWidget(check, 0, Qt::AlignTop);
        row->addWidget(wrappingLabel(entry, entries, "changelogEntry"), 1);
        entriesLayout->addLayout(row);
    }
    // Takes up the spare height, so that a few entries stay together at the top.
    entriesLayout->addStretch(1);
    scroll->setWidget(entries);
    boxLayout->addWidget(scroll);
    // A long changelog scrolls inside the box instead of making the dialog taller.
    box->setMaximumHeight(180);
    column->addWidget(box);

    auto* changelog = new QPushButton(QStringLiteral("Ver historial completo de cambios (Changelog)"), this);
    changelog->setObjectName(QStringLiteral("changelogLink"));
    changelog->setFlat(true);
    changelog->setCursor(Qt::PointingHandCursor);
    changelog->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline; border: none;")
                                 .arg(ShellPalette::css(ShellPalette::sky())));
    connect(changelog, &QPushButton::clicked, this, [this] { m_updates.launchChangelogUrl(); });
    column->addWidget(changelog, 0, Qt::AlignLeft);
}

void UpdateAvailableDialog::buildIdleView()
{
    auto* idle = new QWidget(m_bottom);
    auto* idleColumn = new QVBoxLayout(idle);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->addWidget(m_idleStatus);
    auto* idleButtons = new QHBoxLayout;
    auto* later = new QPushButton(QStringLiteral("Recordármelo más tarde"), idle);
    later->setObjectName(QStringLiteral("laterButton"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    auto* download = new QPushButton(QStringLiteral("Descargar e Instalar Ahora"), idle);
    download->setObjectName(QStringLiteral("downloadButton"));
    // Enter starts the download.
    download->setDefault(true);
    // The returned task is not awaited: the coroutine runs at once up to its first suspension,
    // later goes on from the event loop, and shows its outcome through rebuild().
    connect(download, &QPushButton::clicked, this, [this] { startUpdateDownload(); });
    idleButtons->addWidget(later, 1);
    idleButtons->addWidget(download, 2);
    idleColumn->addLayout(idleButtons);
    m_bottom->addWidget(idle);
}

void UpdateAvailableDialog::buildDownloadingView()
{
    auto* downloading = new QWidget(m_bottom);
    auto* downloadingColumn = new QVBoxLayout(downloading);
    downloadingColumn->setContentsMargins(0, 0, 0, 0);
    m_bar->setObjectName(QStringLiteral("downloadBar"));
    m_bar->setAccessibleName(QStringLiteral("Progreso de la descarga"));
    // The progress text stands in m_downloadStatus below the bar.
    m_bar->setTextVisible(false);
    downloadingColumn->addWidget(m_bar);
    downloadingColumn->addWidget(m_downloadStatus);
    m_bottom->addWidget(downloading);
}

void UpdateAvailableDialog::buildFinishedView()
{
    auto* finished = new QWidget(m_bottom);
    auto* finishedColumn = new QVBoxLayout(finished);
    finishedColumn->setContentsMargins(0, 0, 0, 0);
    auto* success = new QFrame(finished);
    success->setObjectName(QStringLiteral("successBox"));
    auto* successRow = new QHBoxLayout(success);
    auto* successIcon = new QLabel(success);
    successIcon->setPixmap(
        Icons::pixmap(Icons::Icon::CheckCircle, ShellPalette::lightEmerald(), 20, devicePixelRatioF()));
    successRow->addWidget(successIcon, 0, Qt::AlignTop);
    successRow->addWidget(m_finishedStatus, 1);
    finishedColumn->addWidget(success);
    auto* finishedButtons = new QHBoxLayout;
    auto* keepWorking = new QPushButton(QStringLiteral("Continuar trabajando"), finished);
    keepWorking->setObjectName(QStringLiteral("keepWorkingButton"));
    // Closes the dialog and leaves the application running; the update is then completed once the
    // user has closed it.
    connect(keepWorking, &QPushButton::clicked, this, &QDialog::accept);
    auto* quit = new QPushButton(QStringLiteral("Cerrar App para Reemplazar"), finished);
    quit->setObjectName(QStringLiteral("quitButton"));
    // m_quit is either the function handed to the constructor or its default, which does not
    // return.
    connect(quit, &QPushButton::clicked, this, [this] { m_quit(); });
    finishedButtons->addWidget(keepWorking, 1);
    finishedButtons->addWidget(quit, 2);
    finishedColumn->addLayout(finishedButtons);
    m_bottom->addWidget(finished);
}

UpdateAvailableDialog::View UpdateAvailableDialog::view() const
{
    // A running download outranks m_finished, which startUpdateDownload() sets only after clearing
    // m_downloading.
    if (m_downloading)
        return View::Downloading;
    return m_finished ? View::Finished : View::Idle;
}

// Brings the widgets in line with the state and changes none of it, so it can be called at any
// time and repeatedly.
void UpdateAvailableDialog::rebuild()
{
    const View current = view();
    m_bottom->setCurrentIndex(int(current));
    // The button goes away while reject() would ignore it anyway.
    m_close->setVisible(current != View::Downloading);
    // A range of 0 to 0 turns the bar into a busy indicator, shown until a first fraction above 0
    // arrives. From then on the bar counts in thousandths: a fraction of 0.25 sets it to 250.
    if (m_progress <= 0.0) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(m_progress * 1000));
    }
    // Both labels can take the same text, as only one of their pages is shown at a time.
    m_downloadStatus->setText(m_status);
    m_finishedStatus->setText(m_status);
    // After a failed download the idle view keeps the failure report above its buttons.
    m_idleStatus->setText(current == View::Idle ? m_status : QString());
    // Hidden when empty, so that it leaves no gap above the buttons.
    m_idleStatus->setVisible(current == View::Idle && !m_status.isEmpty());
    // The width is fixed, so only the height follows when a status text wraps onto more or fewer
    // lines.
    adjustSize();
}

QCoro::Task<void> UpdateAvailableDialog::startUpdateDownload()
{
    // Lets one download run at a time and none after a successful one; after a failure both flags
    // are false and the user can try again.
    if (m_downloading || m_finished)
        co_return;
    // The state is set and shown before the first suspension, so the page with the download button
    // is already gone when the event loop runs again.
    m_downloading = true;
    m_progress = 0.0;
    m_status = QStringLiteral("Iniciando descarga de Velmora v") + m_info.latestVersion + QStringLiteral("...");
    rebuild();

    // The dialog may be destroyed while the coroutine is suspended. The guarded pointer then turns
    // null, and it has to be checked before any member is touched again.
    QPointer<UpdateAvailableDialog> self(this);
    const QString address = UpdateService::getPlatformDownloadUrl(m_info);
    auto progress = [self](double fraction, const QString& text) {
        // A report that arrives after the dialog was hidden or destroyed is dropped.
        if (!self || !self->isVisible())
            return;
        self->m_progress = fraction;
        self->m_status = text;
        self->rebuild();
    };
    auto download = m_updates.downloadAndLaunchUpdate(address, progress);
    const bool opened = co_await std::move(download);
    // `this` may be gone by now, so the check comes before the members below.
    if (!self || !self->isVisible())
        co_return;
    m_downloading = false;
    // On failure m_status keeps its last text, from a progress report or else the starting line.
    // As m_finished stays false, rebuild() returns to the idle page and shows that text there.
    if (opened) {
        m_finished = true;
        m_status = QStringLiteral("¡Paquete de instalación abierto! Por favor cierra Velmora y completa la instalación "
                                  "del paquete para terminar la actualización.");
    }
    rebuild();
}

void UpdateAvailableDialog::reject()
{
    // Escape, the close button and the "later" button all end up here, so this one check holds the
    // dialog open for the length of the download.
    if (m_downloading)
        return;
    QDialog::reject();
}

void UpdateAvailableDialog::closeEvent(QCloseEvent* event)
{
    // The window's own close request is refused here in the same way.
    if (m_downloading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QCoro::Task<void> UpdateAvailableDialog::show(QWidget* context, AppVersionInfo info, UpdateService& updates, Quit quit)
{
    // The dialog is made a child of the main window that DialogHost finds for `context`.
    auto* dialog = new UpdateAvailableDialog(info, updates, DialogHost::mainWindow(context), std::move(quit));
    // The dialog deletes itself once closed, so nothing after the wait below may use the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; it is the co_await that keeps the caller waiting until the dialog is
    // finished, while the event loop goes on running.
    dialog->open();
    co_await DialogAwaiter::finished(dialog);
}
