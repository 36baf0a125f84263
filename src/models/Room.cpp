#include "models/Room.h"

#include "models/Clock.h"
#include "models/RowReader.h"

#include <nlohmann/json.hpp>

namespace {

QString jsonText(const nlohmann::json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Rows written by older versions hold a bare path or a comma-separated list instead of a JSON array.
QStringList readImages(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QStringList images;
        const QVariantList elements = value.toList();
        for (const QVariant& element : elements)
            images.append(element.toString());
        return images;
    }
    if (type != QMetaType::QString || value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};

    const nlohmann::json parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!parsed.is_discarded()) {
        if (!parsed.is_array())
            return {text};
        QStringList images;
        for (const nlohmann::json& element : parsed)
            images.append(jsonText(element));
        return images;
    }
    if (!text.contains(QLatin1Char(',')))
        return {text};
    QStringList images;
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            images.append(trimmed);
    }
    return images;
}

QString imagesJson(const QStringList& images)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& image : images)
        array.push_back(image.toStdString());
    return QString::fromStdString(array.dump());
}

} // namespace

Room Room::fromMap(const QVariantMap& row)
{
    Room room;
    room.id = Row::required(row, "id");
    room.roomNumber = Row::required(row, "room_number");
    room.name = Row::required(row, "name");
    room.roomTypeId = Row::required(row, "room_type_id");
    room.roomTypeName = Row::text(row, "room_type_name", QStringLiteral("Estándar"));
    room.pricePerNight = Row::real(row, "price_per_night");
    room.maxCapacity = Row::integer(row, "max_capacity", 2);
    room.floor = Row::text(row, "floor", QStringLiteral("Planta Principal"));
    room.status = Row::text(row, "status", QStringLiteral("available"));
    room.description = Row::optText(row, "description");
    room.images = readImages(row.value(QStringLiteral("images")));
    room.notes = Row::optText(row, "notes");
    room.createdAt = Row::required(row, "created_at");
    room.updatedAt = Row::required(row, "updated_at");
    room.isSynced = Row::integer(row, "is_synced");
    return room;
}

QVariantMap Room::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("room_number"), roomNumber},
        {QStringLiteral("name"), name},
        {QStringLiteral("room_type_id"), roomTypeId},
        {QStringLiteral("room_type_name"), roomTypeName},
        {QStringLiteral("price_per_night"), pricePerNight},
        {QStringLiteral("max_capacity"), maxCapacity},
        {QStringLiteral("floor"), floor},
        {QStringLiteral("status"), status},
        {QStringLiteral("description"), Row::nullable(description)},
        {QStringLiteral("images"), imagesJson(images)},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

Room Room::copyWith(const QStringList& newImages) const
{
    Room copy = *this;
    copy.images = newImages;
    copy.updatedAt = Clock::nowIso();
    copy.isSynced = 0;
    return copy;
}
