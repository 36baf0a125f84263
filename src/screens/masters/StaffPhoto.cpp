#include "screens/masters/StaffPhoto.h"

#include "core/theme/ShellPalette.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

QPixmap StaffPhoto::load(const std::optional<QString>& path, int size)
{
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
        return {};
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(size * 2, size * 2, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage square = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap round(size, size);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    painter.setClipPath(clip);
    painter.drawImage(QPoint((size - square.width()) / 2, (size - square.height()) / 2), square);
    return round;
}

QString StaffPhoto::initial(const QString& firstName)
{
    return firstName.isEmpty() ? QStringLiteral("P") : firstName.left(1).toUpper();
}

QLabel* StaffPhoto::avatar(const std::optional<QString>& path, const QString& firstName, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("avatar"));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    const QPixmap photo = load(path, size);
    if (!photo.isNull()) {
        label->setPixmap(photo);
        label->setProperty("showsPhoto", true);
    } else {
        label->setText(initial(firstName));
        label->setProperty("showsPhoto", false);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: %3px; "
                                            "font-weight: bold; font-size: %4px; }")
                                 .arg(ShellPalette::css(ShellPalette::emerald()),
                                      ShellPalette::css(ShellPalette::withAlpha(ShellPalette::emerald(), 40)))
                                 .arg(size / 2)
                                 .arg(size * 2 / 5));
    }
    label->setAccessibleName(QStringLiteral("Foto de Perfil"));
    return label;
}
