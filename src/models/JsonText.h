#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// JSON that goes out to a peer or into a stored setting keeps the key order it was written in
// (QJsonObject sorts keys) and keeps 37 apart from 37.0.
using OrderedJson = nlohmann::ordered_json;

namespace JsonText {

// Compact UTF-8 encoding, non-ASCII characters written as they are.
QByteArray encode(const OrderedJson& value);
// The decoded value, or none when the bytes are not JSON.
std::optional<OrderedJson> decode(const QByteArray& bytes);

// The text form of a value: a string as it stands, 2 as "2", 2.5 as "2.5", 2.0 as "2.0",
// true as "true", null as "", arrays and objects as their compact encoding.
QString textOf(const OrderedJson& value);

// The member's text form, or none when the value is not an object, the key is missing or null.
std::optional<QString> member(const OrderedJson& object, const char* key);

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

inline QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace JsonText
