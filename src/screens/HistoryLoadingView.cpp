#include "screens/HistoryLoadingView.h"

#include <QLabel>
#include <QVBoxLayout>

HistoryLoadingView::HistoryLoadingView(const QString& sectionTitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("historyLoading"));
    setAccessibleName(text());
    setAccessibleDescription(sectionTitle + QStringLiteral(": se mostrará en cuanto se haya leído el historial."));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(text(), this);
    title->setObjectName(QStringLiteral("historyLoadingTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* line = new QLabel(QStringLiteral("«%1» se mostrará en cuanto se haya leído el historial completo.")
                                .arg(sectionTitle),
                            this);
    line->setObjectName(QStringLiteral("historyLoadingLine"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    // The section's own theme (light or dark) draws it, as it draws the section that follows.
    line->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(line);
    layout->addStretch(2);
}
