#include "widgets/FormKeys.h"

#include "widgets/AskFirst.h"
#include "widgets/FocusReveal.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTextEdit>
#include <QToolButton>

namespace {

bool isEnterKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool isMultiLine(const QWidget* widget)
{
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

bool isPlainButton(const QWidget* widget)
{
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget);
}

// A widget the user types or picks a value in, as opposed to a button, a list or a tab bar.
bool isField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || isMultiLine(widget) ||
           qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

bool canTakeFocus(const QWidget* widget, const QDialog* dialog)
{
    return widget->isVisibleTo(dialog) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           dialog->isAncestorOf(widget);
}

// What the user can change in the dialog, in one list, to tell whether anything was typed since
// it opened.
QStringList fieldValues(const QDialog* dialog)
{
    QStringList values;
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(widget))
            values << line->text();
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
            values << (plain->isReadOnly() ? QString() : plain->toPlainText());
        else if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
            values << (rich->isReadOnly() ? QString() : rich->toPlainText());
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            values << QString::number(combo->currentIndex()) + QLatin1Char('|') + combo->currentText();
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
            values << spin->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable())
            values << (button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return values;
}

const char* const kOpeningValues = "formKeysOpeningValues";

class FormKeyFilter : public QObject {
public:
    FormKeyFilter(QDialog* dialog, QAbstractButton* primary) : QObject(dialog), m_dialog(dialog), m_primary(primary) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            opened();
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != m_dialog)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Ctrl+Enter is taken on its way to the focused field, before a multi-line field makes a
        // new line of it.
        if (isEnterKey(key) && modifiers == Qt::ControlModifier &&
            (widget == m_dialog->focusWidget() || widget == m_dialog)) {
            if (m_primary && m_primary->isVisible() && m_primary->isEnabled())
                m_primary->click();
            return true;
        }
        // The rest only when the key reached the dialog itself: no field used it.
        if (widget != m_dialog || modifiers != Qt::NoModifier)
            return false;
        if (isEnterKey(key)) {
            QWidget* focus = m_dialog->focusWidget();
            if (focus && isPlainButton(focus) && m_dialog->isAncestorOf(focus)) {
                static_cast<QAbstractButton*>(focus)->click();
                return true;
            }
            moveOn(focus);
            return true;
        }
        if (key->key() == Qt::Key_Escape && FormKeys::hasEdits(m_dialog)) {
            askThenClose();
            return true;
        }
        return false;
    }

private:
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        // A default button (or QDialog's pick of the first auto-default one) would take every
        // Enter that a field leaves unused.
        for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
            button->setDefault(false);
            button->setAutoDefault(false);
        }
        m_dialog->setProperty(kOpeningValues, fieldValues(m_dialog));
        QWidget* focus = m_dialog->focusWidget();
        if (focus && !isPlainButton(focus))
            return;
        for (QWidget* next = m_dialog->nextInFocusChain(); next && next != m_dialog; next = next->nextInFocusChain()) {
            if (isField(next) && canTakeFocus(next, m_dialog)) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    void moveOn(QWidget* from)
    {
        if (!from || !m_dialog->isAncestorOf(from) || isMultiLine(from))
            return;
        // To the next field, round to the first after the last one; never onto a button, where a
        // second Enter would press "Cancelar" or the save button.
        for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
            // The inner line edit of a spin box or combo box is part of the same field.
            if (next == m_dialog || from->isAncestorOf(next) || next->isAncestorOf(from))
                continue;
            if (isField(next) && canTakeFocus(next, m_dialog) && next->isVisible()) {
                next->setFocus(Qt::TabFocusReason);
                // Shown as Tab shows it: the clerk must see the field the Enter key moved to.
                FocusReveal::reveal(next);
                return;
            }
        }
    }

    QCoro::Task<void> askThenClose()
    {
        if (m_asking)
            co_return;
        m_asking = true;
        QPointer<QDialog> dialog(m_dialog);
        QPointer<FormKeyFilter> self(this);
        auto ask = AskFirst::ask(m_dialog, AskFirst::discardEdits(QStringLiteral("discardEditsConfirm")));
        const bool discard = co_await std::move(ask);
        if (!self || !dialog)
            co_return;
        m_asking = false;
        if (!discard || !dialog->isVisible())
            co_return;
        // The keyboard goes to the window beneath, which the closing form does not hand it to.
        QPointer<QWidget> beneath(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
        dialog->reject();
        if (beneath && beneath->isVisible())
            beneath->activateWindow();
    }

    QDialog* m_dialog;
    QPointer<QAbstractButton> m_primary;
    bool m_opened = false;
    bool m_asking = false;
};

} // namespace

void FormKeys::install(QDialog* dialog, QAbstractButton* primary)
{
    // On the application, to see Ctrl+Enter before the focused field does; the filter goes with
    // the dialog.
    QCoreApplication::instance()->installEventFilter(new FormKeyFilter(dialog, primary));
}

bool FormKeys::hasEdits(const QDialog* dialog)
{
    const QVariant opening = dialog->property(kOpeningValues);
    return opening.isValid() && opening.toStringList() != fieldValues(dialog);
}
