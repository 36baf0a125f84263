#include "widgets/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum = value() == minimum();
    look.atMaximum = value() == maximum();
    look.scrolls = minimum() < maximum();
    return look;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // The base class only schedules a repaint; a range that leaves the bar as it was painted
    // needs none.
    if (change == SliderRangeChange && m_painted && look() == m_paintedLook)
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    m_paintedLook = look();
    m_painted = true;
}
