/*
 * Builds a small dialog from one string, shown both as the window title and as a bold wrapped
 * line, over a button that accepts the dialog.
 */
#include "screens/PlaceholderDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderDialog::PlaceholderDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("placeholderDialog"));
    setWindowTitle(title);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(18);
    auto* label = new QLabel(title, this);
    // Plain text keeps QLabel from reading a title that contains tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setProperty("variant", QStringLiteral("filled"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
