#include "models/JsonText.h"

namespace JsonText {

QByteArray encode(const OrderedJson& value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

std::optional<OrderedJson> decode(const QByteArray& bytes)
{
    auto value = OrderedJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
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
