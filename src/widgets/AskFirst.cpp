#include "widgets/AskFirst.h"

#include "widgets/DialogAwaiter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

QCoro::Task<bool> AskFirst::ask(QWidget* parent, Question question)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(question.objectName);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(question.title);
    box->setText(question.text);
    box->setInformativeText(question.detail);
    QPushButton* stay = box->addButton(question.stay, QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stayButton"));
    QPushButton* proceed = box->addButton(question.proceed, QMessageBox::AcceptRole);
    proceed->setObjectName(QStringLiteral("proceedButton"));
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    // The box's own parts carry no name: a screen reader would announce a bare "panel" (the row of
    // answers) and an unnamed image (the warning sign).
    if (auto* answers = box->findChild<QDialogButtonBox*>())
        answers->setAccessibleName(QStringLiteral("Respuestas"));
    if (auto* sign = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        sign->setAccessibleName(QStringLiteral("Advertencia"));
    QPointer<QMessageBox> shown(box);
    QPointer<QWidget> asker(parent);
    box->open();
    auto wait = DialogAwaiter::finished(box);
    co_await std::move(wait);
    // Dismissing the question counts as the safe answer.
    const bool yes = shown && shown->clickedButton() == proceed;
    if (shown)
        shown->deleteLater();
    // The keyboard goes back to the window the question was asked over.
    if (asker && asker->window()->isVisible())
        asker->window()->activateWindow();
    co_return yes;
}

AskFirst::Question AskFirst::discardEdits(const QString& objectName)
{
    return {objectName,
            QStringLiteral("Cambios sin guardar"),
            QStringLiteral("Hay datos escritos que no se han guardado."),
            QStringLiteral("¿Desea cerrar y descartarlos?"),
            QStringLiteral("Descartar Cambios"),
            QStringLiteral("Seguir Editando")};
}
