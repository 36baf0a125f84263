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
    setStyleSheet(QStringLiteral(
        "QDialog#confirmDeleteDialog { background-color: #1E293B; border: 1px solid #334155; }"
        "QLabel { color: #CBD5E1; background: transparent; border: none; }"
        "QLabel#dialogTitle { color: #F8FAFC; font-size: 17px; font-weight: bold; }"
        "QLabel#titleIcon { background-color: rgba(244, 63, 94, 30); border-radius: 10px; }"
        "QFrame#warningNote { background-color: rgba(245, 158, 11, 22); border: 1px solid rgba(245, 158, 11, 80); "
        "border-radius: 10px; }"
        "QLabel#warningText { color: #FBBF24; font-size: 11px; }"
        "QPushButton#cancelButton { color: #F8FAFC; background: transparent; border: 1px solid #334155; "
        "border-radius: 12px; padding: 9px 18px; }"
        "QPushButton#cancelButton:hover { background-color: rgba(148, 163, 184, 25); }"
        "QPushButton#confirmButton { color: white; background-color: #F43F5E; border: none; border-radius: 12px; "
        "padding: 9px 18px; font-weight: 600; }"
        "QPushButton#confirmButton:hover { background-color: #E11D48; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(16);

    layout->addLayout(makeDialogTitleRow(this, Icons::Icon::Delete, title));

    const QString quoted = QStringLiteral("\"") + itemName + QStringLiteral("\"");
    m_question = QStringLiteral("¿Está seguro de que desea eliminar permanentemente ") + quoted + kQuestionTail;
    auto* body = new QLabel(this);
    body->setObjectName(QStringLiteral("question"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setText(
        QStringLiteral("¿Está seguro de que desea eliminar permanentemente "
                       "<b style=\"color:#F43F5E\">%1</b>%2")
            .arg(quoted.toHtmlEscaped(), kQuestionTail.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    layout->addWidget(body);

    auto* note = new QFrame(this);
    note->setObjectName(QStringLiteral("warningNote"));
    auto* noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    noteLayout->setSpacing(10);
    auto* noteIcon = new QLabel(note);
    noteIcon->setPixmap(Icons::pixmap(Icons::Icon::Info, ShellPalette::noticeText(), 16, devicePixelRatioF()));
    noteLayout->addWidget(noteIcon, 0, Qt::AlignTop);
    auto* noteText = new QLabel(warning, note);
    noteText->setObjectName(QStringLiteral("warningText"));
    noteText->setTextFormat(Qt::PlainText);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText, 1);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setDefault(true);
    m_confirm = new QPushButton(QStringLiteral("Sí, Eliminar"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { done(No); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { done(Yes); });
}

QString ConfirmDeleteDialog::questionText() const
{
    return m_question;
}
