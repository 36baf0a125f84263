#include "widgets/AskFirst.h"

#include "widgets/DialogAwaiter.h"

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
