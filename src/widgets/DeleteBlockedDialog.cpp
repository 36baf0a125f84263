#include "widgets/DeleteBlockedDialog.h"

#include "widgets/DialogTitleRow.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeleteBlockedDialog::DeleteBlockedDialog(const QString& entityLabel, const QString& message, QWidget* parent)
    : QDialog(parent), m_message(message)
{
    const QString title = QStringLiteral("No se puede eliminar ") + entityLabel;
    setObjectName(QStringLiteral("deleteBlockedDialog"));
    setWindowTitle(title);
    setFixedWidth(480);
    // The dialog follows the theme; the refusal and the integrity note take their roles (see
    // AppTheme::styleSheet), the rose frame marks the refusal in both themes.
    setStyleSheet(ShellPalette::sheet(QStringLiteral(
        "QDialog#deleteBlockedDialog { border: 1px solid @rose; }"
        "QLabel { background: transparent; border: none; }"
        "QLabel#dialogTitle { font-size: 17px; font-weight: bold; }"
        "QLabel#titleIcon { background-color: @rose/30; border-radius: 10px; }"
        "QLabel#messageText { font-size: 13px; }"
        "QLabel#integrityText { font-size: 11px; font-style: italic; }"
        "QPushButton#closeButton { border-radius: 12px; padding: 9px 22px; }")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);

    layout->addLayout(makeDialogTitleRow(this, Icons::Icon::Block, title));

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setProperty("notice", QStringLiteral("error"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    auto* text = new QLabel(message, box);
    text->setObjectName(QStringLiteral("messageText"));
    text->setProperty("tone", QStringLiteral("error"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    boxLayout->addWidget(text);
    layout->addWidget(box);

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("integrityStrip"));
    strip->setProperty("notice", QStringLiteral("success"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(12, 8, 12, 8);
    stripLayout->setSpacing(8);
    auto* shield = new QLabel(strip);
    shield->setPixmap(Icons::pixmap(Icons::Icon::VerifiedShield, ShellPalette::accent(), 16, devicePixelRatioF()));
    stripLayout->addWidget(shield, 0, Qt::AlignTop);
    auto* integrity =
        new QLabel(QStringLiteral("Validación de integridad referencial activa: Se protegen los registros "
                                  "históricos y la auditoría contable."),
                   strip);
    integrity->setObjectName(QStringLiteral("integrityText"));
    integrity->setProperty("tone", QStringLiteral("success"));
    integrity->setWordWrap(true);
    stripLayout->addWidget(integrity, 1);
    layout->addWidget(strip);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Entendido"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setProperty("variant", QStringLiteral("filled"));
    m_close->setDefault(true);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    // Wrapped labels in frames of a fixed-width dialog are given the height of their text at
    // the width they get, or the layout cuts their first and last lines.
    ensurePolished();
    const int boxWidth = 480 - 2 * 24;
    text->setMinimumHeight(text->heightForWidth(boxWidth - 2 * 14));
    integrity->setMinimumHeight(integrity->heightForWidth(boxWidth - 2 * 12 - 16 - 8));
}
