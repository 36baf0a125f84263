#include "bot/BookingTextLimits.h"

namespace BookingTextLimits {

const QList<Field>& fields()
{
    static const QList<Field> list{
        {"first_name", 100, true},         {"guest_name", 100, true},          {"last_name", 100, true},
        {"doc_type", 20, true},            {"doc_number", 40, true},           {"phone", 40, true},
        {"email", 254, true},              {"allergies", 1000, false},         {"dietary_preference", 1000, false},
        {"special_conditions", 1000, false},
    };
    return list;
}

std::optional<QString> refusal(const OrderedJson& body)
{
    for (const Field& field : fields()) {
        const std::optional<QString> value = JsonText::member(body, field.key);
        if (!value)
            continue;
        const qsizetype length = field.trimmed ? value->trimmed().size() : value->size();
        if (length > field.maxLength) {
            return QStringLiteral("El campo %1 supera el límite de %2 caracteres.")
                .arg(QString::fromLatin1(field.key))
                .arg(field.maxLength);
        }
    }
    return std::nullopt;
}

} // namespace BookingTextLimits
