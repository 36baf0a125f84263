#pragma once

#include "core/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class StatCard;

// Pieces shared by the three report tabs: the scrolling page, the row of figure cards, the framed
// box below it and the progress rows of its breakdowns.
namespace ReportTabParts {

// A scroll area filling `tab`; answers the layout of its page.
QVBoxLayout* scrollingPage(QWidget* tab);
// A row of cards of equal width, 16 pixels apart, added to `page`.
QList<StatCard*> cardRow(QVBoxLayout* page, const QList<std::pair<QString, Icons::Icon>>& cards, const QColor& accent);
// A card frame with a bold title and an optional caption; answers the layout its content goes in.
QVBoxLayout* box(QVBoxLayout* page, const QString& title, const QString& caption = {});
// Removes and deletes every item of `layout`.
void clear(QVBoxLayout* layout);
// A name, its count text at the right, and a bar filled to `fraction` in `color`.
QWidget* barRow(const QString& name, const QString& countText, double fraction, const QColor& color,
                const QString& objectName);
QLabel* plain(const QString& text, QWidget* parent = nullptr, const QString& objectName = {});

} // namespace ReportTabParts
