#pragma once

#include "core/theme/Icons.h"

#include <QColor>
#include <QWidget>

class QPainter;
struct ThemeData;

// The coloured pill that shows a reservation status or a room status.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString label;
        Icons::Icon icon;
        QColor background; // with its alpha
        QColor foreground;
    };

    // `isReservation` reads `status` as a reservation status, otherwise as a room status. The
    // word is compared exactly; any other word is shown unchanged on a slate pill.
    StatusBadge(const QString& status, bool isReservation, QWidget* parent = nullptr);

    // The look on `theme`; without one, on the application's theme in force.
    static Look lookFor(const QString& status, bool isReservation, const ThemeData& theme);
    static Look lookFor(const QString& status, bool isReservation);
    // Draws the pill of `look` into `rect` (list delegates draw badges without a widget); the
    // label is elided to fit. `font` should come from badgeFont().
    static void paintPill(QPainter* painter, const QRect& rect, const Look& look, const QFont& font);
    static QFont badgeFont(const QFont& base);
    // The pill's natural size for `look` in `font`.
    static QSize pillSize(const Look& look, const QFont& font);

    QString status() const { return m_status; }
    bool isReservation() const { return m_isReservation; }
    const Look& look() const { return m_look; }
    // The label as drawn at the current width (ellipsis when it does not fit).
    QString displayedLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int labelWidthFor(int totalWidth) const;

    QString m_status;
    bool m_isReservation;
    Look m_look;
};
