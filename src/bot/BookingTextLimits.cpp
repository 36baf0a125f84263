/*
 * Checks the fields of a JSON booking body against a list of text limits and stops at the first
 * one that breaks its rule. The lists are built once, on first use, and handed out by reference.
 * The bot runs the check with the tag and companion lists before it calls outsideFields, which
 * applies no length limit itself and only turns dates and head counts into the form BookingRules
 * reads.
 */
#include "bot/BookingTextLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace BookingTextLimits {

const QList<Field>& fields()
{
    static const QList<Field> list{
        {"first_name", 100, true, true},   {"guest_name", 100, true, true},    {"last_name", 100, true, true},
        {"doc_type", 20, true},            {"doc_number", 40, true},           {"phone", 40, true},
        {"email", 254, true},              {"allergies", 1000, false},         {"dietary_preference", 1000, false},
        {"special_conditions", 1000, false}, {"room_number", 100, true, true},   {"check_in", 40, true, true},
        {"check_out", 40, true, true},       {"status", 40, true, true},
    };
    return list;
}

const QList<Field>& tagFields()
{
    static const QList<Field> list = [] {
        // Works on a copy, so the tag's extra keys never reach the list that the one-argument
        // refusal uses.
        QList<Field> all = fields();
        all << Field{"guest_allergies", 1000, false} << Field{"diet", 1000, false} << Field{"condition", 1000, false}
            << Field{"birth_date", 40, true} << Field{"guest_birth_date", 40, true} << Field{"notes", 1000, false}
            << Field{"reference", 100, true} << Field{"plan_code", 20, true};
        return all;
    }();
    return list;
}

const QList<Field>& companionFields()
{
    static const QList<Field> list{
        {"name", 100, true, true},         {"full_name", 100, true, true},     {"relationship", 40, true},
        {"age_group", 40, true},           {"birth_date", 40, true},           {"allergies", 1000, false},
        {"dietary_preference", 1000, false}, {"special_conditions", 1000, false},
    };
    return list;
}

std::optional<QString> refusal(const OrderedJson& body)
{
    return refusal(body, fields());
}

std::optional<QString> refusal(const OrderedJson& body, const QList<Field>& fields)
{
    // A body that is not an object has no fields to measure, so it passes here; callers must deal
    // with its shape themselves.
    if (!body.is_object())
        return std::nullopt;
    for (const Field& field : fields) {
        const auto it = body.find(field.key);
        if (it == body.end() || it->is_null())
            continue;
        // Booleans, arrays and objects fail for every field; a number such as 102 passes for
        // "doc_number" but not for "room_number".
        const bool kindOk = it->is_string() || (!field.textOnly && it->is_number());
        if (!kindOk)
            return QStringLiteral("El campo %1 debe ser texto.").arg(QString::fromLatin1(field.key));
        const QString value = JsonText::textOf(*it);
        // The size counts UTF-16 units, so an emoji outside the basic plane counts as two.
        const qsizetype length = field.trimmed ? value.trimmed().size() : value.size();
        if (length > field.maxLength) {
            return QStringLiteral("El campo %1 supera el límite de %2 caracteres.")
                .arg(QString::fromLatin1(field.key))
                .arg(field.maxLength);
        }
    }
    return std::nullopt;
}

namespace {

BookingRules::CountField countOf(const OrderedJson& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return {};
    BookingRules::CountField field;
    // Set before the type is looked at, so a value such as true or 2.5 counts as given although no
    // whole number is read from it.
    field.given = true;
    if (it->is_number_unsigned()) {
        // Capped before the cast, since a larger unsigned value would turn negative. This branch
        // comes first because is_number_integer is also true for unsigned numbers.
        field.whole = qint64(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<qint64>::max()));
    } else if (it->is_number_integer()) {
        field.whole = qint64(it->get<std::int64_t>());
    } else if (it->is_number_float()) {
        // 2.0 is read as 2, while 2.5 leaves whole unset; the clamp keeps a value like 1e300
        // within what qint64 can hold.
        const double number = it->get<double>();
        if (std::isfinite(number) && std::trunc(number) == number)
            field.whole = qint64(std::clamp(number, -1e15, 1e15));
    } else if (it->is_string()) {
        return BookingRules::countField(JsonText::textOf(*it));
    }
    return field;
}

} // namespace

BookingRules::OutsideFields outsideFields(const OrderedJson& body)
{
    BookingRules::OutsideFields fields;
    if (!body.is_object())
        return fields;
    fields.checkIn = JsonText::member(body, "check_in");
    fields.checkOut = JsonText::member(body, "check_out");
    fields.adults = countOf(body, "adults");
    fields.children = countOf(body, "children");
    return fields;
}

} // namespace BookingTextLimits
