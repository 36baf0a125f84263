#pragma once

#include <QScrollBar>

// A scroll bar drawn anew only when what it shows has moved. A list of the whole history gains or
// loses a row with most changes and a search narrows it with every keystroke: each changes the
// scroll range, and QScrollBar repaints on every range change, though on a long list the handle
// stays at its least length where it was. The bar's groove is a tall gradient, so that repaint is
// among the dearest of such a change (the raster engine hands tall fills to a thread pool).
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint shows of the range: the handle's place and the ends' states.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool scrolls = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look() const;

    bool m_painted = false;
    Look m_paintedLook;
};
