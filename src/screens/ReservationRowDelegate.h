#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

// Draws one reservations-directory row from ReservationTableModel's roles: code and room,
// guest with the plan tag, the stay, the two money lines, the status badge and a chevron.
class ReservationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kRowHeight = 64;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // `text` cut with an ellipsis to `width` in `font`. A booking or a scroll repaints a screenful
    // of rows whose texts did not change, and eliding lays the whole text out: the cuts are kept.
    const QString& elided(const QString& text, const QFont& font, int width) const;

    struct ElideKey {
        QString text;
        QFont font;
        int width = 0;
        bool operator==(const ElideKey& other) const
        {
            return width == other.width && text == other.text && font == other.font;
        }
    };
    friend size_t qHash(const ElideKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.width);
    }
    mutable QHash<ElideKey, QString> m_elided;
};
