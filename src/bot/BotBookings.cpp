#include "bot/BotBookings.h"

#include "bot/BookingTextLimits.h"
#include "core/database/DatabaseError.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/NumberText.h"
#include "models/PaymentAmounts.h"
#include "models/Uuid.h"
#include "providers/BookingRules.h"
#include "providers/StayOverlap.h"
#include "providers/TaveloProvider.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace BotBookings {

namespace {

const auto kGuestEmail = QStringLiteral("whatsapp@huesped.invalid");

// Blanks, line breaks and the characters that print as nothing (zero-width space and joiners, the
// byte-order mark, the soft hyphen): an agent's answer may hold them anywhere around or inside the
// tag's name.
bool invisible(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Format;
}

qsizetype skipBlanks(const QString& text, qsizetype at)
{
    while (at < text.size() && invisible(text.at(at)))
        ++at;
    return at;
}

// What may stand between the letters of the tag's name: the invisible characters, "_", "-" and
// their full-width and dash forms.
bool nameFiller(QChar c)
{
    switch (c.unicode()) {
    case u'_':
    case u'-':
    case 0xFF3F: // full-width low line
    case 0xFF0D: // full-width hyphen-minus
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
        return true;
    default:
        return invisible(c);
    }
}

// A Latin letter as its ASCII capital (full-width letters too); any other character unchanged.
char16_t foldedLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return char16_t(u - u'a' + u'A');
    if (u >= 0xFF21 && u <= 0xFF3A)
        return char16_t(u - 0xFF21 + u'A');
    if (u >= 0xFF41 && u <= 0xFF5A)
        return char16_t(u - 0xFF41 + u'A');
    return u;
}

bool openingBracket(QChar c)
{
    return c == QLatin1Char('[') || c.unicode() == 0xFF3B;
}

bool closingBracket(QChar c)
{
    return c == QLatin1Char(']') || c.unicode() == 0xFF3D;
}

bool separator(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char('=') || c.unicode() == 0xFF1A || c.unicode() == 0xFF1D;
}

// The index just past the tag's name PRE_RESERVA_JSON when it starts at `at`, in any letter case,
// with full-width letters, and with fillers (blanks, line breaks, invisible characters, "_", "-")
// anywhere between its letters; -1 when it does not start there. The name's one "P" is its first
// letter, so an attempt never passes the start of the next one: a scan over all of them is linear.
qsizetype nameEnd(const QString& text, qsizetype at)
{
    static constexpr char16_t name[] = u"PRERESERVAJSON";
    constexpr qsizetype length = sizeof(name) / sizeof(name[0]) - 1;
    qsizetype matched = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (foldedLetter(c) == name[matched]) {
            if (++matched == length)
                return i + 1;
        } else if (matched == 0 || !nameFiller(c)) {
            return -1;
        }
    }
    return -1;
}

// A value that asks for nothing: blank, {}, [] or "".
bool emptyValue(QStringView value)
{
    QString kept;
    for (const QChar c : value) {
        if (!invisible(c)) {
            kept.append(c);
            if (kept.size() > 2)
                return false;
        }
    }
    return kept.isEmpty() || kept == QLatin1String("{}") || kept == QLatin1String("[]") ||
           kept == QLatin1String("\"\"");
}

// The index just past the JSON value (object, array or string) that opens at `open`, or -1 when
// it never closes.
qsizetype valueEnd(const QString& text, qsizetype open)
{
    if (text.at(open) == QLatin1Char('"')) {
        for (qsizetype i = open + 1; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\\'))
                ++i;
            else if (text.at(i) == QLatin1Char('"'))
                return i + 1;
        }
        return -1;
    }
    qsizetype depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
            return i + 1;
    }
    return -1;
}

std::optional<QString> member(const OrderedJson& data, const char* key)
{
    return JsonText::member(data, key);
}

std::optional<QString> memberEither(const OrderedJson& data, const char* key, const char* other)
{
    if (auto value = member(data, key))
        return value;
    return member(data, other);
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QRegularExpressionMatch firstMatch(const QString& pattern, const QString& text, bool caseless)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options).match(text);
}

QList<QRegularExpressionMatch> allMatches(const QString& pattern, const QString& text)
{
    QList<QRegularExpressionMatch> found;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// A day/month/year that may overflow rolls into the next month or year, as calendar arithmetic does.
QDate rolledDate(int year, int month, int day)
{
    QDate base(year, 1, 1);
    base = base.addMonths(month - 1);
    return base.addDays(day - 1);
}

} // namespace

TagScan scanTags(const QString& reply)
{
    TagScan scan;
    QString cleaned;
    qsizetype copied = 0; // the answer is copied up to here
    bool cut = false;     // a tag without its end: nothing from its marker on is copied
    qsizetype from = 0;
    while (from < reply.size()) {
        // The next letter P (any case or width) that starts the name.
        qsizetype start = from;
        while (start < reply.size() && foldedLetter(reply.at(start)) != u'P')
            ++start;
        if (start >= reply.size())
            break;
        const qsizetype afterName = nameEnd(reply, start);
        if (afterName < 0) {
            from = start + 1;
            continue;
        }
        // The marker begins at its "[" when one opens it (blanks between them allowed), and takes
        // the "`" and "*" the agent may have wrapped it in.
        qsizetype markerStart = start;
        while (markerStart > copied && invisible(reply.at(markerStart - 1)))
            --markerStart;
        const bool bracketed = markerStart > copied && openingBracket(reply.at(markerStart - 1));
        markerStart = bracketed ? markerStart - 1 : start;
        while (markerStart > copied && (reply.at(markerStart - 1) == QLatin1Char('`') ||
                                        reply.at(markerStart - 1) == QLatin1Char('*')))
            --markerStart;

        qsizetype open = skipBlanks(reply, afterName);
        if (open < reply.size() && separator(reply.at(open)))
            open = skipBlanks(reply, open + 1);
        qsizetype valueStop = -1; // just past the value; -1 when it never closes
        qsizetype end = -1;       // just past the tag; -1 when it has no end
        if (open < reply.size()) {
            const QChar first = reply.at(open);
            if (first == QLatin1Char('{') || first == QLatin1Char('[') || first == QLatin1Char('"')) {
                valueStop = valueEnd(reply, open);
                if (valueStop > 0) {
                    const qsizetype bracket = skipBlanks(reply, valueStop);
                    if (bracket < reply.size() && closingBracket(reply.at(bracket)))
                        end = bracket + 1;
                    else if (!bracketed)
                        end = valueStop; // a tag without brackets ends with its value
                    if (end > 0) {
                        while (end < reply.size() && (reply.at(end) == QLatin1Char('`') ||
                                                      reply.at(end) == QLatin1Char('*')))
                            ++end;
                    }
                }
            } else if (bracketed) {
                qsizetype bracket = open;
                while (bracket < reply.size() && !closingBracket(reply.at(bracket)))
                    ++bracket;
                valueStop = bracket;
                if (bracket < reply.size())
                    end = bracket + 1;
            } else {
                // Neither brackets nor a JSON value: nothing tells where it ends, so the rest of
                // the answer is the tag's.
                valueStop = reply.size();
            }
        }
        const qsizetype stop = valueStop < 0 ? reply.size() : valueStop;
        const QStringView value = QStringView(reply).mid(open, stop - open).trimmed();
        if (scan.values.size() < kMaxTags)
            scan.values << value.toString();
        else if (!emptyValue(value))
            ++scan.dropped;
        if (!cut)
            cleaned += QStringView(reply).mid(copied, markerStart - copied);
        if (end < 0) {
            // Unterminated or unclosed: the rest of the answer is the tag's. Tags after a value
            // that closed are still read; after one that never closes there is nothing left.
            cut = true;
            if (valueStop < 0 || valueStop >= reply.size())
                break;
            from = std::max(valueStop, afterName);
            copied = from;
            continue;
        }
        copied = end;
        from = end;
    }
    if (!cut)
        cleaned += QStringView(reply).mid(copied);
    scan.reply = cleaned.trimmed();
    return scan;
}

namespace {

// ---- Reading a conversation ---------------------------------------------------------------------

// Whether the agent's reply says that something was booked.
bool replyBooks(const QString& reply)
{
    const QString lowered = reply.toLower();
    static const QStringList triggers{
        QStringLiteral("pre-reserva"),       QStringLiteral("prereserva"),        QStringLiteral("pre reserva"),
        QStringLiteral("reservación"),       QStringLiteral("reservacion"),       QStringLiteral("reserva confirmada"),
        QStringLiteral("hemos registrado"),  QStringLiteral("registramos tu"),    QStringLiteral("reserva con éxito"),
        QStringLiteral("apartada"),          QStringLiteral("abono recibido")};
    return std::any_of(triggers.cbegin(), triggers.cend(),
                       [&lowered](const QString& word) { return lowered.contains(word); }) ||
           (lowered.contains(QStringLiteral("referencia")) && lowered.contains(QStringLiteral("habitación")));
}

} // namespace

bool saysBooked(const QString& reply)
{
    // "quedó / fue / ha sido / está (…) registrada", "he / hemos / se ha (…) reservado", "reserva
    // confirmada", and the fixed phrases agents use for a booking done.
    static const QRegularExpression done(
        QStringLiteral("\\b(?:qued[oó]|queda|ha quedado|han quedado|quedaron|fue|fueron|ha sido|han sido|est[aá]n?)\\s+"
                       "(?:\\w+\\s+)?(?:registrad|reservad|confirmad|apartad|cread|agendad|hech)as?\\b|"
                       "\\b(?:he|hemos|se ha|se han)\\s+(?:\\w+\\s+)?(?:registrad|reservad|confirmad|apartad|cread|"
                       "agendad|hech)o\\b|"
                       "reserva(?:ción|cion)?\\s+(?:confirmada|registrada|creada|apartada|lista)\\b|"
                       "registramos tu|reserva con [eé]xito|apartada"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return done.match(reply).hasMatch();
}

namespace {

// The store's rooms named in `text` ("hab. 102", "habitación 102", "102"), in the store's order.
QStringList roomsNamedIn(const QString& text, const TaveloProvider& store)
{
    QStringList numbers;
    for (const Room& room : store.rooms()) {
        const QString digits = digitsOf(room.roomNumber);
        if (digits.isEmpty() || numbers.contains(room.roomNumber))
            continue;
        if (firstMatch(QStringLiteral("(?:hab(?:itación|itacion)?\\.?\\s*#?|\\b)") + digits + QStringLiteral("\\b"),
                       text, true)
                .hasMatch())
            numbers.append(room.roomNumber);
    }
    return numbers;
}

// The first room whose status is available, or none.
std::optional<QString> firstAvailableRoom(const TaveloProvider& store)
{
    for (const Room& room : store.rooms()) {
        if (room.status == QLatin1String("available"))
            return room.roomNumber;
    }
    return std::nullopt;
}

// The rooms the reply names, else those the conversation names; none named, the booking takes
// what one that names no room takes (so none when no room is available now).
std::optional<QStringList> roomsOfConversation(const QString& reply, const QString& corpus,
                                               const TaveloProvider& store)
{
    QStringList rooms = roomsNamedIn(reply, store);
    if (rooms.isEmpty())
        rooms = roomsNamedIn(corpus, store);
    if (rooms.isEmpty() && !firstAvailableRoom(store))
        return std::nullopt;
    return rooms;
}

// The first two ISO dates of the conversation, else its first two day/month(/year) dates, when the
// second follows the first; otherwise today and two nights.
std::pair<QDate, QDate> datesOfConversation(const QString& corpus, const QDate& today)
{
    const auto isoDates = allMatches(QStringLiteral("\\b(202\\d-[01]\\d-[0-3]\\d)\\b"), corpus);
    const auto dayMonths = allMatches(QStringLiteral("\\b([0-3]?\\d)/([0-1]?\\d)(?:/(202\\d))?\\b"), corpus);
    if (isoDates.size() >= 2) {
        const QDate first = QDate::fromString(isoDates.at(0).captured(1), Qt::ISODate);
        const QDate second = QDate::fromString(isoDates.at(1).captured(1), Qt::ISODate);
        if (first.isValid() && second.isValid() && second > first)
            return {first, second};
    } else if (dayMonths.size() >= 2) {
        const auto& a = dayMonths.at(0);
        const auto& b = dayMonths.at(1);
        const int yearA = a.captured(3).isEmpty() ? today.year() : a.captured(3).toInt();
        const int yearB = b.captured(3).isEmpty() ? yearA : b.captured(3).toInt();
        const QDate first = rolledDate(yearA, a.captured(2).toInt(), a.captured(1).toInt());
        const QDate second = rolledDate(yearB, b.captured(2).toInt(), b.captured(1).toInt());
        if (second > first)
            return {first, second};
    }
    return {today, today.addDays(2)};
}

// The name after "huésped:", "nombre:" or "titular:", else the contact's name.
QString guestNameOfConversation(const QString& corpus, const QString& contactName)
{
    const auto name = firstMatch(QStringLiteral("(?:hu[eé]sped|nombre|titular):\\s*([A-Za-zÁÉÍÓÚáéíóúñÑ ]+)"), corpus, true);
    if (name.hasMatch()) {
        const QString found = name.captured(1).trimmed();
        if (found.size() >= 3 && !found.toLower().contains(QStringLiteral("tavelo")))
            return found;
    }
    return contactName.trimmed();
}

// The digits of the identity document named in the conversation, or "00000000".
QString documentOfConversation(const QString& corpus)
{
    auto doc = firstMatch(QStringLiteral("(?:c[eé]dula|c\\.i\\.?|rif|doc(?:umento)?):\\s*([VvEeJjPp]?[-.\\s]*\\d{5,9})"),
                          corpus, true);
    if (!doc.hasMatch())
        doc = firstMatch(QStringLiteral("\\b(?:V-?)?(\\d{1,2}\\.?\\d{3}\\.?\\d{3})\\b"), corpus, false);
    if (doc.hasMatch() && !digitsOf(doc.captured(1)).isEmpty())
        return digitsOf(doc.captured(1));
    return QStringLiteral("00000000");
}

// The deposit the conversation reports. A number that is only part of a reference ("Referencia
// 125478") is not an amount. An amount beyond what the reader takes stays as its text, so that the
// booking refuses it.
OrderedJson depositOfConversation(const QString& corpus, double* paid)
{
    *paid = 0.0;
    const auto amount = firstMatch(QStringLiteral("(?:abono|pago|monto|pagado|adelanto)\\s*(?:por|de)?\\s*(?:\\$|usd)?\\s*"
                                                  "([0-9]+(?:[\\.,][0-9]{1,2})?)"),
                                   corpus, true);
    if (!amount.hasMatch())
        return OrderedJson(0.0);
    const QString text = amount.captured(1).replace(QLatin1Char(','), QLatin1Char('.'));
    const NumberText::Reading reading = NumberText::read(text, NumberText::usd());
    if (!reading.ok())
        return OrderedJson(JsonText::utf8(text));
    *paid = *reading.value;
    return OrderedJson(*paid);
}

// One child (with the age the conversation gives) when there are children, and one entry for each
// adult beyond the guest.
OrderedJson companionsOfConversation(const QString& corpus, const QString& guestName, int adults, int children)
{
    OrderedJson companions = OrderedJson::array();
    if (children > 0) {
        QString childName = QStringLiteral("Hijo(a) de ") + guestName;
        const auto age = firstMatch(QStringLiteral("(\\d+)\\s*año"), corpus, true);
        if (age.hasMatch())
            childName += QStringLiteral(" (") + age.captured(1) + QStringLiteral(" años)");
        companions.push_back({{"name", JsonText::utf8(childName)}, {"age_group", "Niño"}, {"relationship", "Hijo(a)"}});
    }
    for (int i = 1; i < adults; ++i) {
        const QString companionName = i == 1 ? QStringLiteral("Acompañante Adulto")
                                             : QStringLiteral("Acompañante Adulto %1").arg(i);
        companions.push_back(
            {{"name", JsonText::utf8(companionName)}, {"age_group", "Adulto"}, {"relationship", "Familiar"}});
    }
    return companions;
}

} // namespace

std::optional<OrderedJson> extractFromConversation(const QList<HistoryEntry>& history, const TaveloProvider& store,
                                                   const QString& contactName, const QString& reply,
                                                   const QString& currentText)
{
    QStringList texts;
    for (const HistoryEntry& entry : history)
        texts.append(entry.text);
    const QString corpus = texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + currentText + QLatin1Char('\n') + reply;
    if (!replyBooks(reply))
        return std::nullopt;
    const std::optional<QStringList> named = roomsOfConversation(reply, corpus, store);
    if (!named)
        return std::nullopt;
    const QStringList& rooms = *named;

    const auto [checkIn, checkOut] = datesOfConversation(corpus, Clock::today());
    const QString guestName = guestNameOfConversation(corpus, contactName);
    const auto plan = firstMatch(QStringLiteral("\\b(AP|EP|CP|MAP|ROM)\\b"), corpus, true);
    const QString planCode = plan.hasMatch() ? plan.captured(1).toUpper() : QStringLiteral("AP");
    std::optional<QString> reference;
    const auto ref = firstMatch(
        QStringLiteral("(?:ref(?:erencia)?|comprobante|transf(?:erencia)?):\\s*([A-Za-z0-9\\-]+)"), corpus, true);
    if (ref.hasMatch())
        reference = ref.captured(1).trimmed();
    double paid = 0.0;
    const OrderedJson deposit = depositOfConversation(corpus, &paid);
    const auto adultsMatch = firstMatch(QStringLiteral("(\\d+)\\s*adulto"), corpus, true);
    const int adults = adultsMatch.hasMatch() ? adultsMatch.captured(1).toInt() : 2;
    const auto childrenMatch = firstMatch(QStringLiteral("(\\d+)\\s*(?:niñ[oa]s?|menor(?:es)?)"), corpus, true);
    const int children = childrenMatch.hasMatch() ? childrenMatch.captured(1).toInt() : 0;

    OrderedJson data;
    data["guest_name"] = JsonText::utf8(guestName);
    data["doc_number"] = JsonText::utf8(documentOfConversation(corpus));
    auto roomList = OrderedJson::array();
    for (const QString& number : rooms)
        roomList.push_back(JsonText::utf8(number));
    data["rooms"] = roomList;
    if (!rooms.isEmpty())
        data["room_number"] = JsonText::utf8(rooms.first());
    data["check_in"] = JsonText::utf8(dayText(checkIn));
    data["check_out"] = JsonText::utf8(dayText(checkOut));
    data["adults"] = adults;
    data["children"] = children;
    data["plan_code"] = JsonText::utf8(planCode);
    data["paid_amount"] = deposit;
    data["reference"] = reference ? OrderedJson(JsonText::utf8(*reference)) : OrderedJson();
    data["status"] = (paid > 0 || reference) ? "confirmed" : "pre_reservation";
    QString notes = QStringLiteral("Reserva captada por Agente IA de WhatsApp");
    if (reference)
        notes += QStringLiteral(" (Ref: ") + *reference + QStringLiteral(")");
    data["notes"] = JsonText::utf8(notes);
    data["companions"] = companionsOfConversation(corpus, guestName, adults, children);
    return data;
}

namespace {

// ---- Reading a booking tag ----------------------------------------------------------------------

// The deposit the guest reports, read as the payment forms read an amount: missing or empty is
// none; anything else must be dollars from 0 to the ceiling, or nothing is booked (the refusal).
struct Deposit {
    double paid = 0.0;
    std::optional<QString> refusal;
};

Deposit depositOf(const OrderedJson& data)
{
    Deposit deposit;
    if (auto text = member(data, "paid_amount")) {
        NumberText::Range range = NumberText::usd();
        range.whenEmpty = 0.0;
        const NumberText::Reading reading = NumberText::read(*text, range);
        const QString refused = reading.ok() ? PaymentAmounts::depositRefusal(*reading.value) : reading.message;
        if (refused.isEmpty())
            deposit.paid = *reading.value;
        else
            deposit.refusal = refused;
    }
    return deposit;
}

// The room names the tag asks for: its "rooms" (texts or numbers), else the numbers of its
// "room_number". Empty when it names none. Throws nothing; a "rooms" that is not a list of names
// gives the refusal instead.
struct RoomNames {
    QStringList names;
    std::optional<QString> refusal;
};

RoomNames requestedRooms(const OrderedJson& data)
{
    RoomNames wanted;
    const auto rooms = data.is_object() ? data.find("rooms") : data.end();
    if (data.is_object() && rooms != data.end() && !rooms->is_null()) {
        if (!rooms->is_array()) {
            wanted.refusal = QStringLiteral("El campo rooms debe ser una lista de números de habitación.");
            return wanted;
        }
        for (const auto& element : *rooms) {
            if (!element.is_string() && !element.is_number()) {
                wanted.refusal = QStringLiteral("El campo rooms debe ser una lista de números de habitación.");
                return wanted;
            }
            wanted.names << JsonText::textOf(element).trimmed();
        }
        wanted.names.removeAll(QString());
    }
    if (wanted.names.isEmpty()) {
        const QString roomNumber = member(data, "room_number").value_or(QString()).trimmed();
        if (!roomNumber.isEmpty()) {
            const auto numbers = allMatches(QStringLiteral("\\b(\\d{2,4})\\b"), roomNumber);
            if (numbers.size() >= 2) {
                for (const auto& match : numbers)
                    wanted.names << match.captured(1);
            } else {
                wanted.names << roomNumber;
            }
        }
    }
    return wanted;
}

// The new guest: the tag's name split in first and last (else the contact's), its document's
// digits (else "00000000"), the contact's phone and the tag's health and diet notes.
NewGuest guestOf(const OrderedJson& data, const QString& phone, const QString& contactName)
{
    const QStringList words = member(data, "guest_name").value_or(contactName).trimmed().split(QLatin1Char(' '));
    QString document = digitsOf(member(data, "doc_number").value_or(QStringLiteral("00000000")));
    if (document.isEmpty())
        document = QStringLiteral("00000000");
    NewGuest guest;
    guest.firstName = words.value(0);
    guest.lastName = words.size() < 2 ? QStringLiteral("WhatsApp") : words.mid(1).join(QLatin1Char(' '));
    guest.documentType = QStringLiteral("V");
    guest.documentNumber = document;
    guest.email = kGuestEmail;
    guest.phone = phone;
    guest.allergies = memberEither(data, "allergies", "guest_allergies");
    guest.dietaryPreference = memberEither(data, "dietary_preference", "diet");
    guest.specialConditions = memberEither(data, "special_conditions", "condition");
    guest.birthDate = memberEither(data, "birth_date", "guest_birth_date");
    return guest;
}

// The plan whose code is `planCode`, else the first plan, else none.
std::optional<PlanModel> planFor(const QString& planCode, const TaveloProvider& store)
{
    const QList<PlanModel>& plans = store.catalogues().plans();
    for (const PlanModel& candidate : plans) {
        if (candidate.code.toUpper() == planCode)
            return candidate;
    }
    if (!plans.isEmpty())
        return plans.first();
    return std::nullopt;
}

// One stay per room read from the tag: the room named, or the first candidate free on the nights,
// chosen inside the write, where the party is placed again over the rooms named that can be
// booked. The notes go with every stay; the deposit is shared in whole cents that add up to it
// (the cents left over on the first stay), again over the stays the write keeps.
QList<BookingStay> staysFor(const BookingRules::OutsideBooking& asked, const QString& notes, double paid)
{
    QList<BookingStay> stays;
    const int count = static_cast<int>(asked.stays.size());
    const QList<double> deposits = Money::shares(paid, std::max(1, count));
    for (int j = 1; j <= count; ++j) {
        const BookingRules::OutsideStay& wanted = asked.stays.at(j - 1);
        BookingStay stay;
        stay.room = wanted.room;
        stay.candidates = wanted.candidates;
        stay.adults = wanted.adults;
        stay.children = wanted.children;
        stay.notes = count == 1 ? notes
                                : notes + QStringLiteral(" (Habitación %1 de %2 en reserva múltiple)").arg(j).arg(count);
        stay.initialPayment = deposits.at(j - 1);
        stays << stay;
    }
    return stays;
}

// The tag's companions; an entry that is not an object keeps its place as none.
QList<std::optional<CompanionModel>> companionsOf(OrderedJson& data, const QString& phone)
{
    QList<std::optional<CompanionModel>> companions;
    if (!data.is_object() || !data.contains("companions") || !data["companions"].is_array())
        return companions;
    const QString stamp = Clock::nowIso();
    for (const OrderedJson& entry : data["companions"]) {
        if (!entry.is_object()) {
            companions << std::nullopt;
            continue;
        }
        CompanionModel companion;
        companion.id = newUuid();
        companion.fullName = memberEither(entry, "name", "full_name").value_or(QStringLiteral("Acompañante"));
        companion.docType = QStringLiteral("V");
        companion.docNumber = QStringLiteral("S/D");
        companion.relationship = member(entry, "relationship").value_or(QStringLiteral("Familiar"));
        companion.ageGroup = member(entry, "age_group").value_or(QStringLiteral("Adulto"));
        companion.phone = phone;
        companion.allergies = member(entry, "allergies");
        companion.dietaryPreference = member(entry, "dietary_preference");
        companion.specialConditions = member(entry, "special_conditions");
        companion.birthDate = member(entry, "birth_date");
        companion.createdAt = stamp;
        companions << companion;
    }
    return companions;
}

const QString kLead = QStringLiteral("No pudimos registrar la reserva: ");

// A field of the tag (or one of its companions) too long or of the wrong kind, or the contact's
// name taken for a guest name beyond the same limit; none when every field is within its limit.
std::optional<QString> fieldRefusal(const OrderedJson& data, const QString& contactName)
{
    if (auto refused = BookingTextLimits::refusal(data, BookingTextLimits::tagFields()))
        return refused;
    if (data.is_object() && data.contains("companions") && data["companions"].is_array()) {
        for (const OrderedJson& entry : data["companions"]) {
            if (auto refused = BookingTextLimits::refusal(entry, BookingTextLimits::companionFields()))
                return refused;
        }
    }
    if (!member(data, "guest_name") && contactName.trimmed().size() > 100)
        return QStringLiteral("El nombre del contacto supera el límite de 100 caracteres.");
    return std::nullopt;
}

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

// The rooms asked for that the write left out, and why.
std::optional<QString> roomsLeftOutOf(const QList<BookingRules::RoomLeftOut>& leftOut)
{
    if (leftOut.isEmpty())
        return std::nullopt;
    return QStringLiteral("No todas las habitaciones pedidas quedaron reservadas: ") +
           lowerFirst(BookingRules::leftOutText(leftOut)) + QLatin1Char('.');
}

QString countText(int count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

bool databaseBusy(const DatabaseError& error)
{
    const int primary = error.code() & 0xff;
    return primary == 5 || primary == 6; // SQLITE_BUSY, SQLITE_LOCKED
}

} // namespace

QString roomLine(const Reservation& stay)
{
    QString line = QStringLiteral("Habitación %1: %2")
                       .arg(stay.roomNumber, countText(stay.adults, QStringLiteral("adulto"), QStringLiteral("adultos")));
    if (stay.children > 0)
        line += QStringLiteral(", ") + countText(stay.children, QStringLiteral("niño"), QStringLiteral("niños"));
    return line;
}

QCoro::Task<std::optional<Created>> create(OrderedJson data, QString phone, TaveloProvider* store, QString contactName,
                                           std::optional<QString> receiptPath)
{
    QPointer<TaveloProvider> guard(store);
    if (!guard)
        co_return std::nullopt;

    const QString planCode = member(data, "plan_code").value_or(QString()).trimmed().toUpper();
    const QString notes = member(data, "notes").value_or(QStringLiteral("Reserva captada por Agente IA de WhatsApp"));
    const Deposit deposit = depositOf(data);
    std::optional<QString> reference;
    if (auto text = member(data, "reference"); text && !text->trimmed().isEmpty())
        reference = text->trimmed();
    const QString statusText = member(data, "status").value_or(QString());
    const QString status = statusText == QLatin1String("pre_reservation") || statusText == QLatin1String("confirmed")
                               ? statusText
                               : (deposit.paid > 0 ? QStringLiteral("confirmed") : QStringLiteral("pre_reservation"));

    Created created;
    created.status = status;
    if (const std::optional<QString> refused = fieldRefusal(data, contactName)) {
        created.refusal = kLead + *refused;
        co_return created;
    }
    // The same reader as the local API's: dates, party, capacity and rooms.
    const RoomNames names = requestedRooms(data);
    if (names.refusal) {
        created.refusal = kLead + *names.refusal;
        co_return created;
    }
    const BookingRules::OutsideRead read =
        BookingRules::readOutsideBooking(BookingTextLimits::outsideFields(data), names.names, store->rooms(),
                                         Clock::today(), 2);
    if (!read.booking) {
        created.refusal = kLead + read.refusal;
        co_return created;
    }
    const BookingRules::OutsideBooking& asked = *read.booking;
    if (deposit.refusal) {
        created.refusal = QStringLiteral("No pudimos registrar la reserva: el monto del abono no es válido. ") +
                          *deposit.refusal + QLatin1Char('.');
        co_return created;
    }
    NewGuest guest = guestOf(data, phone, contactName);
    if (guest.firstName.isEmpty()) {
        created.refusal = kLead + BookingRules::blankNameRefusal();
        co_return created;
    }

    NewBooking booking;
    booking.newGuest = std::move(guest);
    booking.checkIn = asked.dates.checkIn;
    booking.checkOut = asked.dates.checkOut;
    booking.adults = asked.adults;
    booking.season = store->catalogues().resolveSeasonForDates(booking.checkIn);
    booking.plan = planFor(planCode, *store);
    booking.roomTypes = store->roomTypes();
    booking.tariffs = store->catalogues().rateTariffs();
    booking.initialStatus = status;
    booking.origin = QStringLiteral("bot_whatsapp");
    booking.paymentMethod = QStringLiteral("Transferencia");
    booking.reference = reference;
    booking.paymentReceiptPath = receiptPath;
    booking.stays = staysFor(asked, notes, deposit.paid);
    booking.party = BookingRules::RoomParty{asked.adults, asked.children};
    booking.unknownRooms = asked.unknownRooms;
    booking.companions = companionsOf(data, phone);
    if (booking.stays.isEmpty()) {
        // Every room named is one the property does not have.
        QList<BookingRules::RoomLeftOut> unknown;
        for (const QString& name : asked.unknownRooms)
            unknown.append(BookingRules::RoomLeftOut{name, BookingRules::RoomCause::NoSuchRoom});
        created.refusal = kLead + BookingRules::namedRoomsRefusal(unknown, 0, QString());
        co_return created;
    }
    const bool named = std::any_of(booking.stays.cbegin(), booking.stays.cend(),
                                   [](const BookingStay& stay) { return stay.room.has_value(); });

    BookedStays written;
    // Another program holding the database's write lock is tried once more; still busy, the
    // guest is told, nothing was stored.
    for (int attempt = 1;; ++attempt) {
        try {
            auto write = store->bookStays(booking);
            written = co_await std::move(write);
            break;
        } catch (const StayConflict& conflict) {
            // The write tells which room failed and why, and whether the party fits the others;
            // nothing was stored, the guest included.
            created.refusal = kLead + (named ? QString::fromUtf8(conflict.what())
                                             : QStringLiteral("No hay habitaciones disponibles para esas fechas."));
            co_return created;
        } catch (const DatabaseError& error) {
            if (!databaseBusy(error))
                throw;
            if (attempt >= 2 || !guard) {
                created.refusal = kLead + QStringLiteral("el sistema está ocupado en este momento; inténtelo de "
                                                         "nuevo en unos minutos.");
                co_return created;
            }
        }
    }
    for (const Reservation& stay : std::as_const(written.stays)) {
        created.codes.append(stay.reservationCode);
        created.rooms.append(roomLine(stay));
    }
    created.roomsLeftOut = roomsLeftOutOf(written.leftOut);
    co_return created;
}

} // namespace BotBookings
