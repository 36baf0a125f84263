#include "screens/masters/CatalogueRow.h"

#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

CatalogueRow::CatalogueRow(const QString& recordId, const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogueRow"));
    setProperty("recordId", recordId);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(16, 12, 12, 12);
    m_outer->setSpacing(10);
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_outer->addLayout(m_layout);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(3);
    m_nameLine = new QHBoxLayout;
    m_nameLine->setSpacing(8);
    m_name = new ElidedLabel(name, 1, this);
    m_name->setObjectName(QStringLiteral("rowName"));
    QFont font = m_name->font();
    font.setBold(true);
    font.setPixelSize(14);
    m_name->setFont(font);
    m_name->setAccessibleName(name);
    m_nameLine->addWidget(m_name, 1);
    nameBlock->addLayout(m_nameLine);
    m_secondary = new ElidedLabel(QString(), 1, this);
    m_secondary->setObjectName(QStringLiteral("rowSecondary"));
    m_secondary->setColor(ShellPalette::secondaryText());
    m_secondary->hide();
    nameBlock->addWidget(m_secondary);
    m_layout->addLayout(nameBlock, 1);
    m_actionsAt = m_layout->count();
}

void CatalogueRow::setTile(Icons::Icon icon, const QColor& color)
{
    setTileWidget(CatalogueStyle::iconTile(icon, color, 44, this));
}

void CatalogueRow::setTileWidget(QWidget* tile)
{
    if (m_tile) {
        m_layout->removeWidget(m_tile);
        m_tile->deleteLater();
    } else {
        ++m_actionsAt;
    }
    m_tile = tile;
    tile->setParent(this);
    m_layout->insertWidget(0, tile, 0, Qt::AlignVCenter);
}

void CatalogueRow::setDetails(QWidget* details)
{
    details->setParent(this);
    m_outer->addWidget(details);
}

void CatalogueRow::setCode(const QString& code)
{
    QLabel* badge = CatalogueStyle::badge(code, ShellPalette::secondaryText(), this);
    badge->setObjectName(QStringLiteral("codeBadge"));
    m_nameLine->insertWidget(1, badge, 0, Qt::AlignVCenter);
}

void CatalogueRow::setSecondary(const QString& text, bool italic)
{
    m_secondary->setText(text);
    QFont font = m_secondary->font();
    font.setItalic(italic);
    font.setPixelSize(12);
    m_secondary->setFont(font);
    m_secondary->setVisible(true);
}

QLabel* CatalogueRow::addBadge(const QString& text, const QColor& color)
{
    QLabel* badge = CatalogueStyle::badge(text, color, this);
    m_layout->insertWidget(m_actionsAt++, badge, 0, Qt::AlignVCenter);
    return badge;
}

void CatalogueRow::addTrailing(QWidget* widget, int stretch)
{
    widget->setParent(this);
    m_layout->insertWidget(m_actionsAt++, widget, stretch, Qt::AlignVCenter);
}

QToolButton* CatalogueRow::addAction(Icons::Icon icon, const QColor& color, const QString& tooltip,
                                     const QString& objectName, std::function<void()> onClick)
{
    QToolButton* button = CatalogueStyle::iconButton(icon, color, tooltip, this);
    button->setObjectName(objectName);
    connect(button, &QToolButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    m_layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void CatalogueRow::addEditDelete(const QString& entityNoun, std::function<void()> onEdit,
                                 std::function<void()> onDelete)
{
    addAction(Icons::Icon::Edit, ShellPalette::sky(), QStringLiteral("Editar ") + entityNoun,
              QStringLiteral("editButton"), std::move(onEdit));
    addAction(Icons::Icon::Delete, ShellPalette::rose(), QStringLiteral("Eliminar ") + entityNoun,
              QStringLiteral("deleteButton"), std::move(onDelete));
}

QPushButton* CatalogueRow::addTextAction(const QString& text, const QString& objectName, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    m_layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void CatalogueRow::setNameLines(int lines)
{
    m_name->setMaxLines(lines);
}
