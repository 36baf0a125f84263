/*
 * Redraws a widget's icon on palette changes through an event filter that is a child of the widget
 * and so is destroyed with it.
 */
#include "widgets/TextIcon.h"

#include <QAbstractButton>
#include <QEvent>

namespace {

class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void()> draw) : QObject(widget), m_draw(std::move(draw))
    {
        setObjectName(QString::fromLatin1(kName));
        widget->installEventFilter(this);
    }

    static constexpr const char* kName = "textIconFollower";

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            m_draw();
        // The event is only watched; the widget still handles it.
        return false;
    }

private:
    std::function<void()> m_draw;
};

} // namespace

namespace TextIcon {

void follow(QWidget* widget, std::function<void()> draw)
{
    // Without this a second call would leave two followers, each drawing its own icon.
    delete widget->findChild<PaletteFollower*>(QString::fromLatin1(PaletteFollower::kName), Qt::FindDirectChildrenOnly);
    // Must come before the move below, which gives `draw` away.
    draw();
    new PaletteFollower(widget, std::move(draw));
}

void set(QAbstractButton* button, Icons::Icon icon, QPalette::ColorRole role)
{
    follow(button, [button, icon, role] { button->setIcon(Icons::icon(icon, button->palette().color(role))); });
}

} // namespace TextIcon
