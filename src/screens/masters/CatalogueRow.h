#pragma once

#include "core/theme/Icons.h"

#include <QColor>
#include <QWidget>

#include <functional>

class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One record of a catalogue list, left to right: icon tile (or picture), the name with an
// optional code badge over a grey secondary line, the attribute badges and trailing columns,
// then the action buttons. The row carries its record's id in the property "recordId".
class CatalogueRow : public QWidget {
    Q_OBJECT
public:
    CatalogueRow(const QString& recordId, const QString& name, QWidget* parent = nullptr);

    // The leading tile: an icon on a tint of its colour, or any widget (a photo, an avatar).
    void setTile(Icons::Icon icon, const QColor& color);
    void setTileWidget(QWidget* tile);
    void setCode(const QString& code);
    // A block under the row's line (an expandable card's content); the caller shows or hides it.
    void setDetails(QWidget* details);
    void setSecondary(const QString& text, bool italic = false);
    // A pill after the name block.
    QLabel* addBadge(const QString& text, const QColor& color);
    // Any widget after the badges (a figures column, chips).
    void addTrailing(QWidget* widget, int stretch = 0);
    // An icon button at the end; `tooltip` is its accessible name too.
    QToolButton* addAction(Icons::Icon icon, const QColor& color, const QString& tooltip, const QString& objectName,
                           std::function<void()> onClick);
    // A text button at the end (the stock button of products and supplies).
    QPushButton* addTextAction(const QString& text, const QString& objectName, std::function<void()> onClick);
    // Lets the name wrap over more lines instead of one.
    void setNameLines(int lines);
    // The usual pair, "Editar <noun>" and "Eliminar <noun>" (object names editButton, deleteButton).
    void addEditDelete(const QString& entityNoun, std::function<void()> onEdit, std::function<void()> onDelete);

    QString recordId() const { return property("recordId").toString(); }
    ElidedLabel* nameLabel() const { return m_name; }
    ElidedLabel* secondaryLabel() const { return m_secondary; }

private:
    QVBoxLayout* m_outer;
    QHBoxLayout* m_layout;
    QHBoxLayout* m_nameLine;
    QWidget* m_tile = nullptr;
    ElidedLabel* m_name;
    ElidedLabel* m_secondary;
    int m_actionsAt;
};
