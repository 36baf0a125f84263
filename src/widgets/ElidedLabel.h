#pragma once

#include <QWidget>

// A label that wraps its text over at most `maxLines` lines and ends the last one with an
// ellipsis when the text does not fit. Assistive technology reads the whole text (as the name and
// through the text interface), and an elided label shows it whole as its tooltip.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), int maxLines = 1, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setColor(const QColor& color);
    // The widest the size hint asks for (320 px unless set); a title that should take all the
    // room it needs, and elide only when the layout has less, sets it higher.
    void setPreferredWidthLimit(int pixels);

    // The lines as they are drawn at `width` pixels, the last one elided when needed.
    QStringList linesFor(int width) const;
    QStringList displayedLines() const { return linesFor(width()); }
    // Whether the text is cut at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshToolTip();
    // Forgets the lines laid out so far (the text, the font or the line count changed).
    void dropLines();

    QString m_text;
    QString m_shownTip;
    int m_maxLines;
    int m_preferredWidthLimit = 320;
    // The lines at the last few widths asked: a layout pass asks for the same widths many times.
    mutable QList<std::pair<int, QStringList>> m_lines;
};
