#pragma once

#include "core/theme/Icons.h"
#include "models/CashRules.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class StatCard;

// Pieces shared by the cashier and report screens: labels, the difference colours, the title row
// of the receipt dialogs, and the report tabs' scrolling page, card row, framed box and bars.
namespace CashierParts {

// A plain-text label; bold at `pixelSize` when it is above 0.
QLabel* plain(const QString& text, QWidget* parent = nullptr, const QString& objectName = {});
void setBold(QLabel* label, int pixelSize);
// Green when balanced, blue for a surplus, red for a shortage.
QColor toneColor(CashRules::Tone tone);
// Title and subtitle at the left (after an optional icon), the close button at the right.
QHBoxLayout* dialogTitleRow(QDialog* dialog, const QString& title, const QString& subtitle, QWidget* icon = nullptr);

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

// Runs a tab's refresh at once while the tab is not hidden, else once it is shown again: a report
// tab behind another follows the store's changes only when it is looked at.
class ShownRefresh : public QObject {
public:
    ShownRefresh(QWidget* tab, std::function<void()> refresh);
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_tab;
    std::function<void()> m_refresh;
    bool m_stale = false;
};

} // namespace CashierParts
