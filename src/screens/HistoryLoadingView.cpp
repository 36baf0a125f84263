#include "screens/HistoryLoadingView.h"

#include "core/theme/ShellPalette.h"

#include <QLabel>
#include <QVBoxLayout>

HistoryLoadingView::HistoryLoadingView(const QString& sectionTitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("historyLoading"));
    setAccessibleName(text());
    setAccessibleDescription(sectionTitle + QStringLiteral(": se mostrará en cuanto se haya leído el historial."));
    setStyleSheet(ShellPalette::sheet(QStringLiteral(R"(
QWidget#historyLoading { background-color: @background; }
QLabel { background: transparent; border: none; }
QLabel#historyLoadingTitle { color: @text; font-size: 18px; font-weight: bold; }
QLabel#historyLoadingLine { color: @secondaryText; font-size: 13px; }
)")));
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(text(), this);
    title->setObjectName(QStringLiteral("historyLoadingTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    auto* line = new QLabel(QStringLiteral("«%1» se mostrará en cuanto se haya leído el historial completo.")
                                .arg(sectionTitle),
                            this);
    line->setObjectName(QStringLiteral("historyLoadingLine"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    layout->addWidget(line);
    layout->addStretch(2);
}
