#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// JSON that goes out to a peer or into a stored setting keeps the key order it was written in
// (QJsonObject sorts keys) and keeps 37 apart from 37.0.
using OrderedJson = nlohmann::ordered_json;

namespace JsonText {

// The deepest nesting of arrays and objects that JSON from outside may have. Copying, encoding
// or comparing a value recurses once per level, so a deeper value is refused while it is parsed,
// before it is built.
inline constexpr int kMaxDepth = 64;

// Compact UTF-8 encoding, non-ASCII characters written as they are.
QByteArray encode(const OrderedJson& value);

enum class Refusal { None, NotJson, TooDeep };
struct Decoded {
    std::optional<OrderedJson> value;
    Refusal refusal = Refusal::None; // why there is no value
};
// The decoded value, or why the bytes were refused (not JSON, nested deeper than kMaxDepth).
Decoded read(const QByteArray& bytes);
// The decoded value, or none when the bytes are not JSON or nest deeper than kMaxDepth.
std::optional<OrderedJson> decode(const QByteArray& bytes);
// The same for readers that take nlohmann::json (keys sorted).
std::optional<nlohmann::json> decodePlain(const QByteArray& bytes);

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
