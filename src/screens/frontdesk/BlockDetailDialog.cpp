#include "screens/frontdesk/BlockDetailDialog.h"

#include "core/theme/ShellPalette.h"

#include "providers/TaveloProvider.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

BlockDetailDialog::BlockDetailDialog(TaveloProvider& provider, Reservation block, QWidget* parent)
    : QDialog(parent), m_provider(provider), m_block(std::move(block))
{
    setObjectName(QStringLiteral("blockDetailDialog"));
    const QString title = QStringLiteral("Habitación ") + m_block.roomNumber + QStringLiteral(" Bloqueada (") +
                          m_block.reservationCode + QLatin1Char(')');
    setWindowTitle(title);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 18, 22, 18);
    root->setSpacing(10);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(ShellPalette::sheet(QStringLiteral("font-size: 17px; font-weight: 700; color: @roseHover;")));
    heading->setWordWrap(true);
    root->addWidget(heading);
    auto* range = new QLabel(QStringLiteral("Rango de fechas: ") + m_block.checkInDate + QStringLiteral(" → ") +
                                 m_block.checkOutDate + QStringLiteral(" (") + QString::number(m_block.nights) +
                                 QStringLiteral(" día(s))"),
                             this);
    range->setObjectName(QStringLiteral("blockRange"));
    range->setWordWrap(true);
    root->addWidget(range);
    auto* caption = new QLabel(QStringLiteral("Observación / Motivo del Bloqueo:"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    root->addWidget(caption);
    auto* reason = new QLabel(m_block.notes && !m_block.notes->isEmpty() ? *m_block.notes : m_block.guestName, this);
    reason->setObjectName(QStringLiteral("blockReason"));
    reason->setWordWrap(true);
    reason->setTextFormat(Qt::PlainText);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    root->addWidget(reason);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(m_close);
    m_unblock = new QPushButton(QStringLiteral("Desbloquear Habitación (Liberar Fechas)"), this);
    m_unblock->setObjectName(QStringLiteral("unblockButton"));
    m_unblock->setProperty("variant", QStringLiteral("strong"));
    m_unblock->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 8px 14px; }"));
    buttons->addWidget(m_unblock);
    root->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_unblock, &QPushButton::clicked, this, [this] { unblock(); });
    setMinimumWidth(460);
}

BlockDetailDialog* BlockDetailDialog::open(TaveloProvider& provider, QWidget* from, const Reservation& block)
{
    auto* dialog = new BlockDetailDialog(provider, block, DialogHost::mainWindow(from));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

QCoro::Task<void> BlockDetailDialog::unblock()
{
    if (BusyGuard::isBusy(m_unblock))
        co_return;
    BusyGuard guard{m_unblock, m_close};
    QPointer<BlockDetailDialog> self(this);
    const Reservation block = m_block;
    try {
        auto lifting = m_provider.cancelOrUnblockReservation(block);
        co_await std::move(lifting);
    } catch (const std::exception& error) {
        if (self && self->isVisible())
            MessageBar::showOnDialog(self, QString::fromUtf8(error.what()), MessageBar::Tone::Error, 4000);
        co_return;
    }
    if (!self || !self->isVisible())
        co_return;
    QWidget* host = DialogHost::mainWindow(this);
    accept();
    MessageBar::show(host,
                     QStringLiteral("Habitación ") + block.roomNumber +
                         QStringLiteral(" desbloqueada y disponible nuevamente."),
                     MessageBar::Tone::Success, 4000);
}
