/*
 * Runs an update check from a button and reports its outcome. A click starts a coroutine that sets
 * m_checking, which refresh() turns into the disabled state and the busy caption, and then waits
 * for UpdateService. An outcome that arrives when the button is gone or hidden is not reported.
 */
#include "screens/settings/ManualUpdateCheck.h"

#include "clients/UpdateService.h"
#include "core/theme/Icons.h"
#include "widgets/MessageBar.h"
#include "widgets/UpdateAvailableDialog.h"
#include "widgets/TextIcon.h"

#include <QPointer>

ManualUpdateCheck::ManualUpdateCheck(UpdateService& updates, QWidget* parent) : QPushButton(parent), m_updates(updates)
{
    setObjectName(QStringLiteral("manualUpdateCheck"));
    TextIcon::set(this, Icons::Icon::SystemUpdate, QPalette::ButtonText);
    connect(this, &QPushButton::clicked, this, [this] { manualCheckForUpdates(); });
    refresh();
}

void ManualUpdateCheck::refresh()
{
    setEnabled(!m_checking);
    setText(m_checking ? QStringLiteral("Buscando actualizaciones...") : QStringLiteral("Buscar actualizaciones"));
}

QCoro::Task<void> ManualUpdateCheck::manualCheckForUpdates()
{
    // The method is public, so a call can come without a click on the enabled button. The flag is
    // set before the first wait, which makes a second call return here.
    if (m_checking)
        co_return;
    m_checking = true;
    refresh();
    QPointer<ManualUpdateCheck> self(this);
    auto check = m_updates.checkForUpdatesDetailed();
    const UpdateService::CheckOutcome outcome = co_await std::move(check);
    if (!self || !self->isVisible())
        co_return;
    try {
        // A newer build is looked for first, so it opens the dialog even if the outcome is also
        // marked as failed.
        if (outcome.info && outcome.info->isNewerThan(TAVELO_BUILD_NUMBER)) {
            UpdateAvailableDialog::show(this, *outcome.info, m_updates);
        } else if (outcome.failed) {
            MessageBar::show(this, QStringLiteral("Error al verificar actualizaciones: ") + outcome.error,
                             MessageBar::Tone::Error, 5000);
        } else {
            MessageBar::show(this,
                             QStringLiteral("¡Tu sistema está al día! Tienes instalada la versión más reciente (v")
                                 + AppVersionInfo::installedVersion() + QStringLiteral(")."),
                             MessageBar::Tone::Success, 3000);
        }
    } catch (const std::exception& error) {
        MessageBar::show(this, QStringLiteral("Error al verificar actualizaciones: ") + QString::fromUtf8(error.what()),
                         MessageBar::Tone::Error, 5000);
    }
    m_checking = false;
    refresh();
}
