#pragma once

#include "core/theme/Icons.h"

#include <QColor>
#include <QFrame>

class ElidedLabel;
class QLabel;

// A figure tile: a title of at most two lines with the icon in its accent colour beside it, the
// value in large type (shown whole; only a figure of extreme length ends in an ellipsis, with the
// whole figure in its tooltip) and a small subtitle. The accent colour carries the meaning.
// Assistive technology reads the card as one group named by its title, described by its figures.
class StatCard : public QFrame {
    Q_OBJECT
public:
    StatCard(const QString& title, const QString& value, const QString& subtitle, Icons::Icon icon,
             const QColor& accentColor, QWidget* parent = nullptr);

    ElidedLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QColor accentColor() const { return m_accent; }

private:
    ElidedLabel* m_title;
    QLabel* m_value;
    QLabel* m_subtitle;
    QColor m_accent;
};
