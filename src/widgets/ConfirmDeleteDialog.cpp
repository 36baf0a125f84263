#include "widgets/ConfirmDeleteDialog.h"

#include "widgets/DialogTitleRow.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
const QString kQuestionTail = QStringLiteral(
    "?\n\nEsta acción no se puede deshacer. El sistema comprobará previamente que no existan movimientos, "
    "consumos o dependencias en otras tablas.");
}

ConfirmDeleteDialog::ConfirmDeleteDialog(const QString& warning, const QString& itemName, const QString& entityLabel,
                                         QWidget* parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Eliminar ") + entityLabel;
    setObjectName(QStringLiteral("confirmDeleteDialog"));
    setWindowTitle(title);
    setFixedWidth(440);
    // Colours come from the theme: the dialog, its texts and the outlined cancel button follow it; the
    // warning note, its text and the destructive button take their roles (see AppTheme::styleSheet).
    setStyleSheet(ShellPalette::sheet(QStringLiteral(
        "QLabel { background: transparent; border: none; }"
        "QLabel#dialogTitle { font-size: 17px; font-weight: bold; }"
        "QLabel#titleIcon { background-color: @rose/30; border-radius: 10px; }"
        "QLabel#warningText { font-size: 11px; border: none; background: transparent; }"
        "QPushButton#cancelButton, QPushButton#confirmButton { border-radius: 12px; padding: 9px 18px; }")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(16);

    layout->addLayout(makeDialogTitleRow(this, Icons::Icon::Delete, title));

    layout->addWidget(buildQuestion(itemName));
    layout->addWidget(buildWarningNote(warning));
    layout->addLayout(buildButtons());
}

// The question naming the item, in the rose of deletions.
QLabel* ConfirmDeleteDialog::buildQuestion(const QString& itemName)
{
    const QString quoted = QStringLiteral("\"") + itemName + QStringLiteral("\"");
    m_question = QStringLiteral("¿Está seguro de que desea eliminar permanentemente ") + quoted + kQuestionTail;
    auto* body = new QLabel(this);
    body->setObjectName(QStringLiteral("question"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setText(
        QStringLiteral("¿Está seguro de que desea eliminar permanentemente "
                       "<b style=\"color:%3\">%1</b>%2")
            .arg(quoted.toHtmlEscaped(), kQuestionTail.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")),
                 ShellPalette::rose().name()));
    return body;
}

QFrame* ConfirmDeleteDialog::buildWarningNote(const QString& warning)
{
    auto* note = new QFrame(this);
    note->setObjectName(QStringLiteral("warningNote"));
    note->setProperty("notice", QStringLiteral("warning"));
    auto* noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    noteLayout->setSpacing(10);
    auto* noteIcon = new QLabel(note);
    noteIcon->setPixmap(Icons::pixmap(Icons::Icon::Info, ShellPalette::noticeText(), 16, devicePixelRatioF()));
    noteLayout->addWidget(noteIcon, 0, Qt::AlignTop);
    auto* noteText = new QLabel(warning, note);
    noteText->setObjectName(QStringLiteral("warningText"));
    noteText->setProperty("tone", QStringLiteral("warning"));
    noteText->setTextFormat(Qt::PlainText);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText, 1);
    return note;
}

// Cancel (the default) and the destructive confirmation.
QHBoxLayout* ConfirmDeleteDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setDefault(true);
    m_confirm = new QPushButton(QStringLiteral("Sí, Eliminar"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setProperty("variant", QStringLiteral("danger"));
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(No); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { done(Yes); });
    return buttons;
}

QString ConfirmDeleteDialog::questionText() const
{
    return m_question;
}
