/*
 * Supplies the building blocks of the settings pages: cards, headings, fields bound to a value,
 * and the dialogs and messages around saving. A bound field copies the value behind its target
 * pointer when it is built and writes user edits straight back, so the target must outlive the
 * widget. Looks are chosen through dynamic properties such as "card" or "variant", which a style
 * sheet can select on. The coroutines take their texts by value, because they go on after the
 * caller's arguments are gone.
 */
#include "screens/settings/SettingsFormKit.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/TextIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace SettingsFormKit {

// Qt reads a single & as a shortcut mark in check boxes and in labels that have a buddy. Doubling
// it makes it show as text: "Email & Web" becomes "Email && Web" and is drawn as "Email & Web".
// The copy is needed because replace() changes the string in place.
QString literal(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Returns the frame and, if layout is not null, hands out the column for its content. The caller
// still has to place the frame in a layout.
QFrame* card(QWidget* parent, QVBoxLayout** layout)
{
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    if (layout)
        *layout = column;
    return frame;
}

// column must not be null: it receives the layout inside the scrolled widget, while the returned
// scroll area is what the caller places on the page.
QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(parent);
    // The fields are the focus stops; the page is named for the reader.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Contenido de la pestaña"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(4, 12, 12, 16);
    layout->setSpacing(16);
    scroll->setWidget(inner);
    *column = layout;
    return scroll;
}

// Nests three layers: the tab's own layout holds a scroll area, whose column (page) holds one
// card, whose column is returned. Callers fill the returned body and use page for what comes after
// the card, such as more cards or a closing stretch. page must not be null, as it is read again
// here.
QVBoxLayout* cardPage(QWidget* tab, QVBoxLayout** page)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingPage(tab, page));
    QVBoxLayout* body = nullptr;
    (*page)->addWidget(card((*page)->parentWidget(), &body));
    return body;
}

// The returned layout has no parent yet, so the caller must add it to another layout. The heading
// takes all the spare width, which pushes the action to the right edge.
QBoxLayout* headingWithAction(const QString& title, const QString& line, QWidget* action, QWidget* parent)
{
    auto* header = new QHBoxLayout;
    header->addWidget(heading(title, line, parent), 1);
    action->setParent(parent);
    header->addWidget(action, 0, Qt::AlignTop);
    return header;
}

QWidget* heading(const QString& title, const QString& line, QWidget* parent, int titleSize)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // This label has no buddy, so an & in the title is drawn as it stands and needs no literal().
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(titleSize));
    column->addWidget(titleLabel);
    if (!line.isEmpty()) {
        auto* lineLabel = new QLabel(line, box);
        lineLabel->setWordWrap(true);
        lineLabel->setProperty("fieldLabel", true);
        column->addWidget(lineLabel);
    }
    return box;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    return line;
}

QPushButton* filledButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Binds one line of text to target. With a null target the field starts empty, writes nowhere, and
// leaves clearing its error to the caller.
TextField::TextField(const QString& label, const QString& hint, QString* target, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(literal(label), this)), m_edit(new QLineEdit(this)), m_error(new QLabel(this)),
      m_row(new QHBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label->setProperty("fieldLabel", true);
    m_label->setWordWrap(true);
    m_label->setBuddy(m_edit);
    column->addWidget(m_label);
    m_row->setSpacing(6);
    m_row->addWidget(m_edit, 1);
    column->addLayout(m_row);
    m_error->setProperty("tone", QStringLiteral("error"));
    m_error->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_error->setVisible(false);
    column->addWidget(m_error);

    // Takes the raw label, since the doubled & is needed only for drawing.
    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(hint);
    if (target) {
        // The text is set before the signal is connected, so filling the field does not write back
        // to the target. From then on each change updates the target and clears the error.
        m_edit->setText(*target);
        connect(m_edit, &QLineEdit::textChanged, this, [this, target](const QString& text) {
            *target = text;
            setError(QString());
        });
    }
}

void TextField::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

// isVisible() is also false while a parent is hidden, so the error reads as empty until the page
// is on screen.
QString TextField::error() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

// Turns the field into a password entry with a button that shows or hides the text. Each call adds
// another button, so call it once per field.
void TextField::makeSecret()
{
    m_edit->setEchoMode(QLineEdit::Password);
    auto* eye = new QToolButton(this);
    eye->setObjectName(QStringLiteral("secretToggle"));
    eye->setAccessibleName(QStringLiteral("Mostrar u ocultar ") + m_edit->accessibleName());
    TextIcon::set(eye, Icons::Icon::Eye);
    eye->setCheckable(true);
    eye->setCursor(Qt::PointingHandCursor);
    connect(eye, &QToolButton::toggled, this, [this, eye](bool shown) {
        m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        TextIcon::set(eye, shown ? Icons::Icon::EyeOff : Icons::Icon::Eye);
    });
    m_row->addWidget(eye);
}

void TextField::setPrefix(const QString& prefix)
{
    auto* label = new QLabel(prefix, this);
    // Index 0 puts the prefix before the edit. Suffixes and the eye button are appended instead,
    // so they stand in the order of the calls.
    m_row->insertWidget(0, label);
}

void TextField::setSuffix(const QString& suffix)
{
    auto* label = new QLabel(suffix, this);
    m_row->addWidget(label);
}

void TextField::setText(const QString& text)
{
    // Goes through textChanged like typing does, so a different text also updates the target and
    // clears the error. Setting the same text again changes nothing.
    m_edit->setText(text);
}

TextArea::TextArea(const QString& label, const QString& hint, QString* target, int lines, QWidget* parent)
    : QWidget(parent), m_edit(new QPlainTextEdit(this)), m_head(new QHBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(literal(label), this);
    caption->setProperty("fieldLabel", true);
    caption->setWordWrap(true);
    caption->setBuddy(m_edit);
    m_head->addWidget(caption, 1);
    column->addLayout(m_head);
    column->addWidget(m_edit);
    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(hint);
    // Tab moves to the next field instead of typing a tab, so keyboard users can leave the area.
    m_edit->setTabChangesFocus(true);
    const int lineHeight = m_edit->fontMetrics().lineSpacing();
    // Room for the given number of lines plus 24 pixels for frame and margins: 4 lines at a
    // spacing of 16 give 4 * 16 + 24 = 88. Longer text scrolls.
    m_edit->setFixedHeight(lineHeight * lines + 24);
    if (target) {
        m_edit->setPlainText(*target);
        // This signal carries no text, so the whole content is read back on each change.
        connect(m_edit, &QPlainTextEdit::textChanged, this, [this, target] { *target = m_edit->toPlainText(); });
    }
}

void TextArea::addHeaderWidget(QWidget* widget)
{
    widget->setParent(this);
    m_head->addWidget(widget, 0, Qt::AlignBottom);
}

SwitchRow::SwitchRow(const QString& title, const QString& text, bool* target, QWidget* parent,
                     std::function<void(bool)> onToggled)
    : QWidget(parent), m_box(new QCheckBox(literal(title), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_box->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // Set before the connection below, so the starting value does not run onToggled. A null target
    // starts as off.
    m_box->setChecked(target ? *target : false);
    column->addWidget(m_box);
    if (!text.isEmpty()) {
        auto* line = new QLabel(text, this);
        line->setWordWrap(true);
        line->setProperty("fieldLabel", true);
        line->setContentsMargins(26, 0, 0, 0);
        column->addWidget(line);
        m_box->setAccessibleDescription(text);
    }
    // The target is written first, so onToggled already finds the new value there. Either of the
    // two may be absent.
    connect(m_box, &QCheckBox::toggled, this, [target, onToggled = std::move(onToggled)](bool on) {
        if (target)
            *target = on;
        if (onToggled)
            onToggled(on);
    });
}

// Takes over the widgets, whatever parent they were built with, and gives them equal shares of the
// width. Top alignment keeps the fields level when one of them grows by an error line.
QWidget* row(std::initializer_list<QWidget*> widgets, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget, 1, Qt::AlignTop);
    }
    return box;
}

QComboBox* choiceBox(const QList<Choice>& choices, QString* target, const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    for (const Choice& choice : choices)
        box->addItem(choice.label, choice.value);
    // findData() gives -1 for a stored value that is not among the choices. The box then shows no
    // selection, and the target keeps its value until the user picks an entry.
    box->setCurrentIndex(box->findData(*target));
    // activated comes only from the user's choice, not from setCurrentIndex(), so changing the
    // index in code does not write to the target.
    QObject::connect(box, &QComboBox::activated, box, [box, target](int index) {
        if (index >= 0)
            *target = box->itemData(index).toString();
    });
    return box;
}

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(literal(label), holder);
    caption->setProperty("fieldLabel", true);
    caption->setWordWrap(true);
    caption->setBuddy(field);
    column->addWidget(caption);
    field->setParent(holder);
    // A name the field already has wins, such as the one choiceBox() sets.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    column->addWidget(field);
    return holder;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("fieldLabel", true);
    return label;
}

// save is a task that has already begun, as QCoro tasks start when they are called; here its end
// is awaited and reported. The guard lives in the coroutine's frame, so it covers the whole wait
// and is released on success and failure alike.
QCoro::Task<void> saveAndReport(QWidget* owner, QPushButton* button, QCoro::Task<void> save, QString successText)
{
    QPointer<QWidget> shown(owner);
    BusyGuard guard{button};
    try {
        co_await std::move(save);
    } catch (const std::exception& error) {
        reportFailure(shown, QStringLiteral("los ajustes"), error);
        co_return;
    }
    if (shown && shown->isVisible())
        MessageBar::show(shown, successText, MessageBar::Tone::Success, 4000);
}

// Logs first, so a failure leaves a trace even when owner is null and no message can be shown. The
// two-argument arg() fills both places in one pass, so a "%2" inside what is not mistaken for a
// place to fill.
void reportFailure(QWidget* owner, const QString& what, const std::exception& error)
{
    const QString reason = QString::fromUtf8(error.what());
    qCWarning(lcUi()).noquote() << QStringLiteral("Not saved (%1): %2").arg(what, reason);
    if (owner)
        MessageBar::show(owner, QStringLiteral("Error al guardar %1: %2").arg(what, reason), MessageBar::Tone::Error,
                         6000);
}

// Asks a yes or no question and resumes with the answer. destructive changes just the icon, its
// colour and the button's style, not the result. from is used only before the wait, so it may be
// destroyed while the dialog is open.
QCoro::Task<bool> confirm(QWidget* from, QString title, QString text, QString warning, QString confirmText,
                          bool destructive)
{
    auto* dialog = new QDialog(DialogHost::mainWindow(from));
    dialog->setObjectName(QStringLiteral("settingsConfirmDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Icons::pixmap(destructive ? Icons::Icon::Delete : Icons::Icon::Info,
                                  destructive ? ShellPalette::rose() : ShellPalette::amber(), 26,
                                  dialog->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* titleLabel = new QLabel(title, dialog);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    column->addWidget(body);
    if (!warning.isEmpty()) {
        auto* box = new QLabel(warning, dialog);
        box->setWordWrap(true);
        box->setProperty("notice", QStringLiteral("warning"));
        box->setStyleSheet(QStringLiteral("padding: 10px;"));
        column->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    auto* ok = new QPushButton(confirmText, dialog);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setProperty("variant", destructive ? QStringLiteral("danger") : QStringLiteral("filled"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() returns at once instead of running a nested event loop; the coroutine is what waits.
    // The dialog deletes itself on closing, so it is not touched after that.
    dialog->open();
    auto finished = DialogAwaiter::finished(dialog);
    const std::optional<int> code = co_await std::move(finished);
    // Only an explicit accept counts as yes. Cancelling, closing the dialog or getting no code at
    // all gives false.
    co_return code && *code == QDialog::Accepted;
}

} // namespace SettingsFormKit
