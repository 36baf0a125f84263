/*
 * Provides the frame shared by catalogue forms: a title, a column of captioned fields with a
 * message under each, and the cancel and primary buttons. Fields are added after construction and
 * register their checks in m_required and m_numbers, while m_messages maps each editor to its
 * message label. submit() runs validate(), then the optional gate, and then either a local handler
 * or an awaited save. present() opens the finished dialog, so the fields should be in place before
 * it is called.
 */
#include "screens/masters/CatalogueFormDialog.h"

#include "core/platform/LogCategories.h"
#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "models/FormRules.h"
#include "models/NumberText.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/FormKeys.h"
#include "widgets/MessageBar.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {
// A column keeps its fields at the top, so a field's block gets the height of its size hint, which
// for a wrapped label is not the height of its lines at the column's width: the message's minimum
// height follows its text at the width it is given.
class MessageHeight : public QObject {
public:
    using QObject::QObject;

    // heightForWidth() can answer -1 when there is no height to give, and a minimum height must
    // not be negative.
    static void fit(QLabel* message)
    {
        message->setMinimumHeight(std::max(0, message->heightForWidth(message->width())));
    }

protected:
    // The cast needs this filter to be installed on labels only, as addField() does. Answering
    // false lets the label handle the resize as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit(static_cast<QLabel*>(watched));
        return false;
    }
};

// Fits the text at the label's present width; if the layout then gives it another, the resize
// filter fits it again. An empty text hides the label.
void showMessage(QLabel* message, const QString& text)
{
    message->setText(text);
    MessageHeight::fit(message);
    message->setVisible(!text.isEmpty());
}
} // namespace

CatalogueFormDialog::CatalogueFormDialog(const Options& options, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("catalogueFormDialog"));
    setWindowTitle(options.title);
    setModal(true);
    setFixedWidth(options.width);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(options.title, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    if (options.closeButton) {
        m_close = CatalogueStyle::iconButton(Icons::Icon::Close, ShellPalette::secondaryText(),
                                             QStringLiteral("Cerrar"), this);
        m_close->setObjectName(QStringLiteral("closeButton"));
        // Escape closes the dialog: keyboard focus starts in its content, not on this button.
        m_close->setFocusPolicy(Qt::NoFocus);
        connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
        titleRow->addWidget(m_close, 0, Qt::AlignTop);
    }
    outer->addLayout(titleRow);

    // Has no parent yet: the scroll area takes it over below, or else the dialog does.
    auto* content = new QWidget;
    m_form = new QVBoxLayout(content);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(12);
    if (options.scrolls) {
        auto* scroll = new QScrollArea(this);
        m_scroll = scroll;
        scroll->setObjectName(QStringLiteral("formScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        outer->addWidget(scroll, 1);
        const QWidget* window = parent ? parent->window() : nullptr;
        const int available = window ? window->height() : (screen() ? screen()->availableGeometry().height() : 800);
        // Leaves part of the window uncovered: over a window 1000 pixels high the dialog grows to
        // 850 at most, and the rest scrolls. Without a parent the screen's free height is used, or
        // 800 when no screen is known.
        setMaximumHeight(available * 85 / 100);
    } else {
        content->setParent(this);
        outer->addWidget(content);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_primary = new QPushButton(options.primaryLabel, this);
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    m_primary->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_primary);
    outer->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped on purpose of the call's form: a QCoro task starts at once and
    // runs on without its handle.
    connect(m_primary, &QPushButton::clicked, this, [this] { submit(); });
    FormKeys::install(this, m_primary);
}

// Wraps the editor in a block with its caption and a hidden message label. The editor becomes the
// key to that label, so validate(), messageFor() and setMessage() reach it only after this call.
// Hiding the returned block also takes its fields out of validation. Without `into`, the block
// goes to the form's main column.
QWidget* CatalogueFormDialog::addField(const QString& caption, QWidget* editor, QLayout* into)
{
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption, block);
        label->setObjectName(QStringLiteral("fieldCaption"));
        label->setWordWrap(true);
        label->setBuddy(editor);
        layout->addWidget(label);
        // A name the caller has already set is kept.
        if (editor->accessibleName().isEmpty())
            editor->setAccessibleName(caption);
    }
    editor->setParent(block);
    layout->addWidget(editor);
    auto* message = new QLabel(block);
    message->setObjectName(QStringLiteral("fieldMessage"));
    // A long refusal (it names the other record) wraps within the field's column.
    message->setWordWrap(true);
    // Owned by the label, so the filter goes when the label does.
    message->installEventFilter(new MessageHeight(message));
    message->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(ShellPalette::css(ShellPalette::rose())));
    message->hide();
    layout->addWidget(message);
    m_messages.insert(editor, message);
    (into ? into : m_form)->addWidget(block);
    return block;
}

QLineEdit* CatalogueFormDialog::addLineField(const QString& caption, const QString& text, const QString& objectName,
                                             bool required, const QString& hint, QLayout* into)
{
    auto* field = new QLineEdit(text, this);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    addField(caption, field, into);
    if (required)
        require(field);
    return field;
}

QLabel* CatalogueFormDialog::addHeading(const QString& text, QLayout* into)
{
    auto* heading = new QLabel(text, this);
    heading->setObjectName(QStringLiteral("formHeading"));
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    (into ? into : m_form)->addWidget(heading);
    return heading;
}

// Gives empty columns of equal width, to be passed as `into` when fields are added.
QList<QVBoxLayout*> CatalogueFormDialog::addColumns(int count)
{
    auto* row = new QHBoxLayout;
    QList<QVBoxLayout*> cells;
    for (int index = 0; index < count; ++index) {
        cells.append(new QVBoxLayout);
        row->addLayout(cells.last(), 1);
        // A column keeps its fields at the top when a message grows its neighbour.
        row->setAlignment(cells.last(), Qt::AlignTop);
    }
    m_form->addLayout(row);
    return cells;
}

// Adds a line field and records what is needed to read it back as a number. The result is a plain
// copy that points to the field, so its value() may be called only while the dialog exists.
CatalogueFormDialog::NumberField CatalogueFormDialog::addNumberField(const QString& caption, const QString& text,
                                                                     const QString& objectName,
                                                                     std::optional<double> stored, double fallback,
                                                                     NumberText::Range range, bool required,
                                                                     QLayout* into, const QString& hint)
{
    NumberField number;
    number.field = addLineField(caption, text, objectName, required, hint, into);
    number.field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    number.openingText = text;
    number.stored = stored;
    number.fallback = fallback;
    // Done before the range is copied, so the check and value() treat an emptied optional field
    // alike: with 12.5 stored, the range carries 12.5 for it, and with nothing stored, the
    // fallback.
    if (!required)
        range.whenEmpty = stored.value_or(fallback);
    number.range = range;
    // The opening text is exempt from the check only when it stands for a stored value; the
    // prefilled text of a new record is checked like typed text.
    checkNumber(number.field, range, stored ? std::optional<QString>(text) : std::nullopt);
    return number;
}

// An untouched field gives back the stored number itself, not its text read again: if 33.333 is
// shown as "33.33", saving without an edit keeps 33.333. A changed text that cannot be read falls
// back to the stored value, then to the fallback.
double CatalogueFormDialog::NumberField::value() const
{
    if (stored && field->text() == openingText)
        return *stored;
    return NumberText::read(field->text(), range).value.value_or(stored.value_or(fallback));
}

void CatalogueFormDialog::require(QLineEdit* field)
{
    m_required.append(field);
}

void CatalogueFormDialog::checkNumber(QLineEdit* field, const NumberText::Range& range,
                                      const std::optional<QString>& untouched)
{
    m_numbers.append({field, range, untouched});
}

// Collects one problem per field first and only then updates the labels, so every faulty field is
// marked at once and corrected ones are cleared.
bool CatalogueFormDialog::validate()
{
    QHash<QLineEdit*, QString> problems;
    for (QLineEdit* field : std::as_const(m_required)) {
        // A field the form hides now (an optional block) is not part of the form.
        if (!field->isVisibleTo(this))
            continue;
        if (const std::optional<QString> problem = requiredValidator(field->text()))
            problems.insert(field, *problem);
    }
    for (const NumberCheck& check : std::as_const(m_numbers)) {
        QLineEdit* field = check.field;
        // A field already reported as missing keeps that message. An `untouched` of none equals no
        // text, not even an empty one, so such a field is always checked.
        if (!field->isVisibleTo(this) || problems.contains(field) || check.untouched == field->text())
            continue;
        const QString problem = NumberText::problem(field->text(), check.range);
        if (!problem.isEmpty())
            problems.insert(field, problem);
    }
    // A field without a problem gives an empty text here, which hides its label. Fields in both
    // lists are shown twice with the same result.
    auto show = [&](QLineEdit* field) {
        if (QLabel* message = m_messages.value(field))
            showMessage(message, problems.value(field));
    };
    for (QLineEdit* field : std::as_const(m_required))
        show(field);
    for (const NumberCheck& check : std::as_const(m_numbers))
        show(check.field);
    return problems.isEmpty();
}

// Goes by the label's own hidden flag, so it also answers before the dialog is on screen. An
// editor without a label gives an empty text.
QString CatalogueFormDialog::messageFor(QWidget* editor) const
{
    const QLabel* message = m_messages.value(editor);
    return message && !message->isHidden() ? message->text() : QString();
}

// The next validate() replaces this text if the editor is a required or number field; for other
// editors it stays until set again.
void CatalogueFormDialog::setMessage(QWidget* editor, const QString& text)
{
    if (QLabel* message = m_messages.value(editor))
        showMessage(message, text);
}

QCoro::Task<void> CatalogueFormDialog::submit()
{
    // The gate runs after validate(), so a message it sets on a field is not wiped by the same
    // attempt.
    if (m_busy || !validate() || (m_gate && !m_gate()))
        co_return;
    // A local handler takes precedence over the save and needs no wait. Answering false keeps the
    // form open.
    if (m_local) {
        if (m_local())
            accept();
        co_return;
    }
    if (!m_save)
        co_return;
    m_busy = true;
    QPointer<CatalogueFormDialog> self(this);
    QPointer<QWidget> host(parentWidget());
    // Composed before the wait, while the form and its fields surely exist.
    const QString savedMessage = m_savedMessage ? m_savedMessage() : QString();
    std::optional<QString> failure;
    {
        // The inner scope ends the guard as soon as the save does, before the form is closed or a
        // failure is shown.
        BusyGuard guard{m_primary};
        try {
            auto task = m_save();
            co_await std::move(task);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            qCWarning(lcUi()).noquote() << QStringLiteral("Catalogue save failed: ") + *failure;
        }
    }
    // From here on members are used, which is allowed only if the form outlived the wait.
    if (!self)
        co_return;
    m_busy = false;
    if (failure) {
        if (isVisible())
            MessageBar::showOnDialog(this, m_failurePrefix + *failure, MessageBar::Tone::Error, 6000);
        co_return;
    }
    // A form closed during the save is neither accepted nor followed by a success message, though
    // the record was saved.
    if (!isVisible())
        co_return;
    accept();
    if (host && !savedMessage.isEmpty())
        MessageBar::show(host, savedMessage, MessageBar::Tone::Success);
}

QWidget* CatalogueFormDialog::hostFor(QWidget* from)
{
    return DialogHost::mainWindow(from);
}

// Takes charge of the dialog: it is either opened, to delete itself on close, or discarded in
// favour of the form already open. Callers must not count on the pointer afterwards.
void CatalogueFormDialog::present(CatalogueFormDialog* dialog)
{
    // One form at a time over the window, however often its action is invoked.
    if (DialogHost::raiseOpenForm(dialog->parentWidget())) {
        // It was never opened, so no close will delete it.
        dialog->deleteLater();
        return;
    }
    // A scrolling form opens as tall as its fields need, up to its limit.
    if (dialog->m_scroll)
        DialogHost::fitScrollingBody(dialog, dialog->m_scroll);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
