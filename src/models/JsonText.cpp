/*
 * Turns bytes into JSON values, and values into bytes or text. The three decoding functions share
 * parseBounded() and differ in the value type and in whether the reason for a refusal reaches the
 * caller. Bad syntax and excess depth both come back as an empty optional, not as an exception.
 */
#include "models/JsonText.h"

namespace JsonText {

QByteArray encode(const OrderedJson& value)
{
    // Indent -1 selects the single-line form. The replace handler writes U+FFFD for invalid UTF-8,
    // where the default handler would throw.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

namespace {

struct TooDeep {};

// The parser itself keeps its nesting on the heap; the callback stops it at the first array or
// object that opens below kMaxDepth levels, before anything deeper is built.
template <class Json>
std::optional<Json> parseBounded(const QByteArray& bytes, Refusal* refusal)
{
    // The outermost array or object opens at depth 0, so 64 nested levels pass and the 65th
    // throws.
    const typename Json::parser_callback_t limit = [](int depth, typename Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= kMaxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        // With the last argument false, a syntax error gives a discarded value instead of an
        // exception; the callback's TooDeep still passes through the parser to the catch below.
        Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), limit, false);
        if (value.is_discarded()) {
            *refusal = Refusal::NotJson;
            return std::nullopt;
        }
        *refusal = Refusal::None;
        return value;
    } catch (const TooDeep&) {
        *refusal = Refusal::TooDeep;
        return std::nullopt;
    }
}

} // namespace

Decoded read(const QByteArray& bytes)
{
    Decoded decoded;
    decoded.value = parseBounded<OrderedJson>(bytes, &decoded.refusal);
    return decoded;
}

std::optional<OrderedJson> decode(const QByteArray& bytes)
{
    Refusal refusal = Refusal::None;
    return parseBounded<OrderedJson>(bytes, &refusal);
}

std::optional<nlohmann::json> decodePlain(const QByteArray& bytes)
{
    Refusal refusal = Refusal::None;
    return parseBounded<nlohmann::json>(bytes, &refusal);
}

QString textOf(const OrderedJson& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return text(value.get<std::string>());
    return QString::fromUtf8(encode(value));
}

std::optional<QString> member(const OrderedJson& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

} // namespace JsonText
