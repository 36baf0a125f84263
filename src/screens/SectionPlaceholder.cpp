#include "screens/SectionPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

SectionPlaceholder::SectionPlaceholder(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("sectionPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    label->setEnabled(false);
    layout->addWidget(label);
}
