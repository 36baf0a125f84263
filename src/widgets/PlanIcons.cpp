#include "widgets/PlanIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace PlanIcons {

QString resourcePath(PlanIcon icon)
{
    const char* name = "hotel_bed";
    switch (icon) {
    case PlanIcon::AllInclusive:
        name = "all_inclusive";
        break;
    case PlanIcon::Restaurant:
        name = "restaurant";
        break;
    case PlanIcon::BreakfastCup:
        name = "breakfast_cup";
        break;
    case PlanIcon::CocktailGlass:
        name = "cocktail_glass";
        break;
    case PlanIcon::BeachUmbrella:
        name = "beach_umbrella";
        break;
    case PlanIcon::Heart:
        name = "heart";
        break;
    case PlanIcon::PartyPopper:
        name = "party_popper";
        break;
    case PlanIcon::Spa:
        name = "spa";
        break;
    case PlanIcon::Pool:
        name = "pool";
        break;
    case PlanIcon::RoomServiceBell:
        name = "room_service_bell";
        break;
    case PlanIcon::HotelBed:
        break;
    }
    return QStringLiteral(":/plan-icons/%1.svg").arg(QLatin1String(name));
}

QPixmap pixmap(PlanIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The rack paints the same few glyphs in every visible cell.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(static_cast<int>(icon))
                            .arg(color.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QFile file(resourcePath(icon));
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, result);
    return result;
}

} // namespace PlanIcons
