#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// A warning question with two answers, opened window-modal over `parent` and awaited. The safe
// answer (`stay`) is the default and Escape's; the question answers true only when the user
// chose `proceed`. Tests find the box by `objectName` and its buttons as "proceedButton" and
// "stayButton".
namespace AskFirst {

struct Question {
    QString objectName;
    QString title;
    QString text;
    QString detail;
    QString proceed;
    QString stay;
};

QCoro::Task<bool> ask(QWidget* parent, Question question);

// The question asked before typed data is thrown away.
Question discardEdits(const QString& objectName);

} // namespace AskFirst
