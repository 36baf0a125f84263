/*
 * Supplies the pieces of a record form, which a derived dialog places in its own layout. Both the
 * close and cancel buttons end in reject(), while saving is left to the callback, so a click on
 * save does not close the dialog by itself.
 */
#include "screens/RecordFormDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "screens/FrontDeskUi.h"
#include "widgets/FormKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FrontDeskUi;

RecordFormDialog::RecordFormDialog(QWidget* parent) : QDialog(parent) {}

QHBoxLayout* RecordFormDialog::buildTitleRow(bool closable)
{
    auto* titleRow = new QHBoxLayout;
    // The window title is read once, here, so it must be set before this call.
    titleRow->addWidget(title(windowTitle(), this, 18), 1);
    if (closable) {
        auto* close = iconButton(Icons::Icon::Close, QStringLiteral("Cerrar"), this);
        close->setObjectName(QStringLiteral("closeButton"));
        // Escape closes the dialog: keyboard focus starts in its content, not on this button.
        close->setFocusPolicy(Qt::NoFocus);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        titleRow->addWidget(close);
    }
    return titleRow;
}

QWidget* RecordFormDialog::fieldBlock(const QString& label, QWidget* field, QLabel** error)
{
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, block);
    caption->setProperty("fieldLabel", true);
    caption->setBuddy(field);
    layout->addWidget(caption);
    field->setAccessibleName(label);
    layout->addWidget(field);
    // The field's object name must already be set, since the error line's name is derived from it:
    // "phone" gives "phoneError". A null `error` means the block gets no such line.
    if (error) {
        *error = text(QString(), block, ShellPalette::rose(), 11);
        (*error)->setObjectName(field->objectName() + QStringLiteral("Error"));
        (*error)->hide();
        layout->addWidget(*error);
    }
    return block;
}

QHBoxLayout* RecordFormDialog::buildButtons(const QString& saveText, std::function<void()> save)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = outlinedButton(QStringLiteral("Cancelar"), Icons::Icon::Close, this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton = filledButton(saveText, Icons::Icon::Check, this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QPushButton::clicked, this, std::move(save));
    // Needs the save button to exist already, so it comes after the button is created.
    FormKeys::install(this, m_saveButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    return buttons;
}
