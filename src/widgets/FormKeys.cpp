#include "widgets/FormKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

class FormKeyFilter : public QObject {
public:
    FormKeyFilter(QDialog* dialog, QAbstractButton* primary) : QObject(dialog), m_dialog(dialog), m_primary(primary) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & Qt::ControlModifier) {
            if (m_primary && m_primary->isVisible() && m_primary->isEnabled())
                m_primary->click();
            return true;
        }
        QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<QAbstractButton*>(focus))
            return false;
        moveOn(focus);
        return true;
    }

private:
    void moveOn(QWidget* from)
    {
        if (!from || !m_dialog->isAncestorOf(from))
            return;
        for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) &&
                m_dialog->isAncestorOf(next) && !next->focusProxy()) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    QDialog* m_dialog;
    QPointer<QAbstractButton> m_primary;
};

} // namespace

void FormKeys::install(QDialog* dialog, QAbstractButton* primary)
{
    // Without a default button QDialog gives Enter to no button; only a focused one answers.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setDefault(false);
    dialog->installEventFilter(new FormKeyFilter(dialog, primary));
}
