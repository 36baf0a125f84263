#include "bot/LocalBotApiRoutes.h"

#include "bot/BookingTextLimits.h"
#include "bot/BotBookings.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/AiService.h"
#include "clients/ServiceLog.h"
#include "core/database/DatabaseError.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "models/JsonText.h"
#include "models/JsonWriter.h"
#include "models/Money.h"
#include "models/NumberText.h"
#include "providers/BookingRules.h"
#include "providers/ReservationSearch.h"
#include "providers/StayOverlap.h"
#include "providers/TaveloProvider.h"

#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace LocalBotApi {
namespace {

using JsonText::utf8;

const QString kFallbackPropertyName = QStringLiteral("Tavelo");

// A mistake of the client's (a body that cannot be read, a value out of range): answered with
// its status and message, nothing looked up or stored.
class ClientMistake : public std::runtime_error {
public:
    ClientMistake(int status, const QString& message)
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message)
    {
    }
    int status() const { return m_status; }
    const QString& message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

const QString kNoRoom = QStringLiteral("No hay habitaciones disponibles.");

Answer json(int status, const OrderedJson& body)
{
    return Answer{status, JsonText::encode(body)};
}

Answer error(int status, const QString& message)
{
    OrderedJson body;
    body["status"] = "error";
    body["message"] = utf8(message);
    return json(status, body);
}

QString propertyName(const TaveloProvider* store)
{
    if (!store || !store->property())
        return kFallbackPropertyName;
    return store->property()->name;
}

OrderedJson optionalText(const std::optional<QString>& text)
{
    return text ? OrderedJson(utf8(*text)) : OrderedJson(nullptr);
}

// Whether the request says its body is something other than JSON (a form, multipart, text).
bool declaredNotJson(const Request& request)
{
    const QString type = request.header("Content-Type").section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return !type.isEmpty() && type != QLatin1String("application/json") && !type.endsWith(QLatin1String("+json"));
}

// Strict UTF-8, then JSON no deeper than JsonText::kMaxDepth. Throws ClientMistake: 415 for a
// body that is not JSON and says so, 400 otherwise.
OrderedJson decodeBody(const Request& request)
{
    const QByteArray& body = request.body;
    if (body.trimmed().isEmpty())
        throw ClientMistake(400, QStringLiteral("El cuerpo de la solicitud está vacío: envíe un objeto JSON."));
    JsonText::Decoded decoded = JsonText::read(body);
    if (decoded.refusal == JsonText::Refusal::TooDeep) {
        throw ClientMistake(400, QStringLiteral("El cuerpo de la solicitud anida más de %1 niveles de JSON.")
                                     .arg(JsonText::kMaxDepth));
    }
    if (declaredNotJson(request) && !decoded.value) {
        throw ClientMistake(415, QStringLiteral("El cuerpo de la solicitud debe ser JSON (Content-Type: "
                                                "application/json)."));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError())
        throw ClientMistake(400, QStringLiteral("El cuerpo de la solicitud no es UTF-8 válido."));
    if (!decoded.value)
        throw ClientMistake(400, QStringLiteral("El cuerpo de la solicitud no es JSON válido."));
    return std::move(*decoded.value);
}

OrderedJson decodeObjectBody(const Request& request)
{
    OrderedJson value = decodeBody(request);
    if (!value.is_object())
        throw ClientMistake(400, QStringLiteral("El cuerpo de la solicitud debe ser un objeto JSON."));
    return value;
}

QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> queryParam(const Request& request, const QString& key)
{
    if (!request.query.hasQueryItem(key))
        return std::nullopt;
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// What the read routes need from the store, taken on the UI thread: the lists are the store's
// implicitly shared ones (copies cost nothing) and the settings are read into plain values, so
// that the route and its JSON run on the thread pool while the store goes on changing.
struct StoreView {
    QDate today;
    QDateTime now;
    double exchangeRate = 0.0;
    QList<Room> rooms;
    QList<RoomType> roomTypes;
    QList<PlanModel> plans;
    QList<SeasonModel> seasons;
    QList<RateTariffModel> tariffs;
    QList<ServiceModel> services;
    BookingRules::StoredStays stays;
    // GET /api/v1/reservations: the search text and the stays the store's index has for it.
    QString search;
    std::optional<QList<ReservationSearch::Candidate>> candidates;

    // GET /api/v1/info
    struct Transfer {
        QString bank, accountType, accountNumber, holder, taxId;
    };
    struct MobilePayment {
        QString bank, phone, taxId;
    };
    struct Zelle {
        QString email, holder;
    };
    QString propertyName;
    std::optional<Property> property;
    QString slogan, email, website, checkInTime, checkOutTime;
    int availableNow = 0;
    int occupiedNow = 0;
    std::optional<Transfer> transfer;
    std::optional<MobilePayment> mobilePayment;
    std::optional<Zelle> zelle;
    std::optional<QString> binanceId;
    QString instructions;
};

enum class ReadRoute { Info, Availability, Reservations };

StoreView viewOf(const TaveloProvider& store, ReadRoute route, const Request& request)
{
    StoreView view;
    view.today = Clock::today();
    view.now = Clock::now();
    view.exchangeRate = store.exchangeRate();
    if (route == ReadRoute::Reservations) {
        view.stays.list = store.reservations();
        view.search = queryParam(request, QStringLiteral("query")).value_or(QString()).trimmed().toLower();
        // The index's look-up is short and names the stays to check for the list taken here; they
        // are checked on the pool. No answer from it (not built yet, a short text): the list is
        // looked through there.
        if (!view.search.isEmpty())
            view.candidates = store.reservationIndex().candidates(view.search);
        return view;
    }
    view.rooms = store.rooms();
    view.roomTypes = store.roomTypes();
    view.plans = store.catalogues().plans();
    if (route == ReadRoute::Availability) {
        view.seasons = store.catalogues().seasons();
        view.tariffs = store.catalogues().rateTariffs();
        view.stays = store.storedStays();
        return view;
    }
    view.services = store.catalogues().services();
    view.propertyName = propertyName(&store);
    view.property = store.property();
    view.slogan = store.settings().propertySlogan();
    view.email = store.settings().propertyEmail();
    view.website = store.settings().propertyWebsite();
    view.checkInTime = store.settings().propertyCheckInTime();
    view.checkOutTime = store.settings().propertyCheckOutTime();
    view.availableNow = store.figures().availableRooms();
    view.occupiedNow = store.figures().occupiedRooms();
    if (store.settings().bankEnableTransfer()) {
        view.transfer = StoreView::Transfer{store.settings().bankName(), store.settings().bankAccountType(),
                                            store.settings().bankAccountNumber(), store.settings().bankAccountHolder(),
                                            store.settings().bankAccountTaxId()};
    }
    if (store.settings().bankEnablePm())
        view.mobilePayment = StoreView::MobilePayment{store.settings().bankPmBank(), store.settings().bankPmPhone(),
                                                      store.settings().bankPmTaxId()};
    if (store.settings().bankEnableZelle())
        view.zelle = StoreView::Zelle{store.settings().bankZelleEmail(), store.settings().bankZelleHolder()};
    if (store.settings().bankEnableBinance())
        view.binanceId = store.settings().bankBinanceId();
    view.instructions = store.settings().bankInstructionsNote();
    return view;
}

// The nightly price of a room: the tariff of plan, room type and season, else the room type's
// base price (rooms themselves carry no price of their own).
double nightlyRate(const StoreView& view, const Room& room, const PlanModel* plan,
                   const std::optional<SeasonModel>& season)
{
    return BookingRules::nightlyRate(room, view.roomTypes, view.tariffs,
                                     plan ? std::optional<QString>(plan->id) : std::nullopt,
                                     season ? std::optional<QString>(season->id) : std::nullopt);
}

QString roomTypeName(const StoreView& view, const Room& room)
{
    for (const RoomType& type : view.roomTypes) {
        if (type.id == room.roomTypeId)
            return type.name;
    }
    return room.roomTypeName;
}

Answer health(const TaveloProvider* store)
{
    OrderedJson body;
    body["status"] = "ok";
    body["service"] = "Velmora Local Bot API";
    body["property"] = utf8(propertyName(store));
    body["timestamp"] = utf8(Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    return json(200, body);
}

Answer notFound()
{
    OrderedJson body;
    body["status"] = "not_found";
    body["endpoints"] = OrderedJson::array({
        "GET /api/v1/info",
        "GET /api/v1/availability?check_in=YYYY-MM-DD&check_out=YYYY-MM-DD&adults=2",
        "GET /api/v1/reservations?query=...",
        "POST /api/v1/reservations",
        "POST /api/v1/ask",
    });
    return json(404, body);
}

// The gateway never sees an error status from this route: a post it cannot read is answered
// "ignored" with the reason, and logged once.
Answer webhook(const Request& request, WhatsappBotListenerService* listener)
{
    OrderedJson body;
    try {
        if (!request.body.isEmpty()) {
            OrderedJson payload = decodeBody(request);
            if (payload.is_object() && listener)
                listener->handleWebhookPayload(payload);
        }
        body["status"] = "received";
    } catch (const std::exception& failure) {
        ServiceLog::warn(lcApi(), QStringLiteral("LocalBotApiService: webhook ignorado: ") +
                                      QString::fromUtf8(failure.what()));
        body["status"] = "ignored";
        body["reason"] = failure.what();
    }
    return json(200, body);
}

// The property's details, times and the day's rate.
OrderedJson propertyOf(const StoreView& view)
{
    const std::optional<Property>& property = view.property;
    const auto field = [&property](QString Property::*member) {
        return property ? utf8((*property).*member) : std::string();
    };
    OrderedJson json;
    json["name"] = utf8(view.propertyName);
    json["slogan"] = utf8(view.slogan);
    json["tax_id"] = field(&Property::taxId);
    json["phone"] = field(&Property::phone);
    json["email"] = utf8(view.email);
    json["address"] = field(&Property::address);
    json["city"] = field(&Property::city);
    json["state"] = field(&Property::state);
    json["website"] = utf8(view.website);
    json["check_in_time"] = utf8(view.checkInTime);
    json["check_out_time"] = utf8(view.checkOutTime);
    json["exchange_rate_ves"] = view.exchangeRate;
    return json;
}

OrderedJson activePlansOf(const StoreView& view)
{
    OrderedJson plans = OrderedJson::array();
    for (const PlanModel& plan : view.plans) {
        if (!plan.isActive)
            continue;
        OrderedJson entry;
        entry["id"] = utf8(plan.id);
        entry["code"] = utf8(plan.code);
        entry["name"] = utf8(plan.name);
        entry["pricing_basis"] = utf8(plan.pricingBasis);
        entry["description"] = utf8(plan.description);
        plans.push_back(std::move(entry));
    }
    return plans;
}

// A service's price is also given in bolívars at the day's rate.
OrderedJson activeServicesOf(const StoreView& view)
{
    OrderedJson services = OrderedJson::array();
    for (const ServiceModel& service : view.services) {
        if (!service.isActive)
            continue;
        OrderedJson entry;
        entry["id"] = utf8(service.id);
        entry["name"] = utf8(service.name);
        entry["category"] = utf8(service.category);
        entry["price_usd"] = service.priceUsd;
        entry["price_ves"] = Money::times(service.priceUsd, view.exchangeRate);
        entry["pricing_type"] = utf8(service.pricingType);
        entry["description"] = optionalText(service.description);
        services.push_back(std::move(entry));
    }
    return services;
}

// The payment methods the property has set up, and its instructions.
OrderedJson paymentMethodsOf(const StoreView& view)
{
    OrderedJson payments = OrderedJson::object();
    if (view.transfer) {
        OrderedJson transfer;
        transfer["bank"] = utf8(view.transfer->bank);
        transfer["account_type"] = utf8(view.transfer->accountType);
        transfer["account_number"] = utf8(view.transfer->accountNumber);
        transfer["holder"] = utf8(view.transfer->holder);
        transfer["tax_id"] = utf8(view.transfer->taxId);
        payments["transferencia_ves"] = std::move(transfer);
    }
    if (view.mobilePayment) {
        OrderedJson mobile;
        mobile["bank"] = utf8(view.mobilePayment->bank);
        mobile["phone"] = utf8(view.mobilePayment->phone);
        mobile["tax_id"] = utf8(view.mobilePayment->taxId);
        payments["pago_movil"] = std::move(mobile);
    }
    if (view.zelle) {
        OrderedJson zelle;
        zelle["email"] = utf8(view.zelle->email);
        zelle["holder"] = utf8(view.zelle->holder);
        payments["zelle"] = std::move(zelle);
    }
    if (view.binanceId) {
        OrderedJson binance;
        binance["id"] = utf8(*view.binanceId);
        payments["binance_pay"] = std::move(binance);
    }
    payments["instructions"] = utf8(view.instructions);
    return payments;
}

Answer info(const StoreView& view)
{
    OrderedJson rooms;
    rooms["total_rooms"] = view.rooms.size();
    rooms["available_now"] = view.availableNow;
    rooms["occupied_now"] = view.occupiedNow;

    OrderedJson body;
    body["status"] = "ok";
    body["property"] = propertyOf(view);
    body["rooms_summary"] = std::move(rooms);
    body["plans"] = activePlansOf(view);
    body["services"] = activeServicesOf(view);
    body["payment_methods"] = paymentMethodsOf(view);
    return json(200, body);
}

Answer availability(const Request& request, const StoreView& view)
{
    const QDate today = view.today;
    const std::optional<QString> checkInParam = queryParam(request, QStringLiteral("check_in"));
    const std::optional<QString> checkOutParam = queryParam(request, QStringLiteral("check_out"));
    const QString checkInText = checkInParam.value_or(dayText(today));
    const QString checkOutText = checkOutParam.value_or(dayText(view.now.addSecs(86400).date()));
    // What a booking would refuse is refused here too, with the booking's message: a quote for
    // dates or a party that cannot be booked would promise a stay that is never stored.
    const BookingRules::DatesCheck dates = BookingRules::outsideStayDates(checkInParam, checkOutParam, today, 1);
    if (!dates.dates)
        return error(400, dates.refusal);
    const int largest = BookingRules::largestCapacity(view.rooms);
    const BookingRules::CountRead adultsRead = BookingRules::readCount(
        BookingRules::countField(queryParam(request, QStringLiteral("adults"))), QStringLiteral("adults"), 2, largest);
    if (!adultsRead.refusal.isEmpty())
        return error(400, adultsRead.refusal);
    const BookingRules::CountRead childrenRead =
        BookingRules::readCount(BookingRules::countField(queryParam(request, QStringLiteral("children"))),
                                QStringLiteral("children"), 0, largest);
    if (!childrenRead.refusal.isEmpty())
        return error(400, childrenRead.refusal);
    if (const QString refusal = BookingRules::partyRefusal(adultsRead.value, childrenRead.value); !refusal.isEmpty())
        return error(400, refusal);
    const int adults = adultsRead.value;
    const int children = childrenRead.value;
    const int guests = adults + children;

    const QDate checkIn = dates.dates->checkIn;
    const int nights = static_cast<int>(checkIn.daysTo(dates.dates->checkOut));

    const std::optional<SeasonModel> season = BookingRules::seasonFor(view.seasons, checkIn);
    const double rate = view.exchangeRate;
    // Exactly the rooms a booking without a room number would take: its candidates, free on the
    // nights, and priced above 0 under the plan and season the booking uses. The quotes leave out
    // the plans that do not price the room.
    const PlanModel* bookingPlan = view.plans.isEmpty() ? nullptr : &view.plans.first();
    QList<Room> free;
    for (const Room& room : BookingRules::freeRooms(
             BookingRules::bookingCandidates(view.rooms, BookingRules::pricedPersons(adults, children)), view.stays,
             checkIn, checkIn.addDays(nights), guests)) {
        if (nightlyRate(view, room, bookingPlan, season) > 0)
            free.append(room);
    }

    // Written straight into the answer's bytes: the most asked route, and its rooms times plans
    // quotes would otherwise be a tree of small allocations first.
    JsonWriter out(1024 + free.size() * (256 + 320 * view.plans.size()));
    out.beginObject();
    out.key("status").value("ok");
    out.key("check_in").value(checkInText);
    out.key("check_out").value(checkOutText);
    out.key("nights").value(nights);
    out.key("guests").value(guests);
    out.key("detected_season");
    if (season)
        out.value(season->name);
    else
        out.value("Estándar");
    out.key("available_count").value(static_cast<std::uint64_t>(free.size()));
    out.key("available_rooms").beginArray();
    for (const Room& room : free) {
        out.beginObject();
        out.key("room_id").value(room.id);
        out.key("room_number").value(room.roomNumber);
        out.key("name").value(room.name);
        out.key("room_type").value(roomTypeName(view, room));
        out.key("max_capacity").value(room.maxCapacity);
        out.key("base_price_usd").value(nightlyRate(view, room, nullptr, std::nullopt));
        out.key("quotes_by_plan").beginArray();
        for (const PlanModel& plan : view.plans) {
            if (!plan.isActive)
                continue;
            const double perNight = nightlyRate(view, room, &plan, season);
            if (!(perNight > 0))
                continue;
            const double stay = BookingRules::stayTotal(perNight, BookingRules::perPerson(&plan), adults, children, nights);
            out.beginObject();
            out.key("plan_id").value(plan.id);
            out.key("plan_code").value(plan.code);
            out.key("plan_name").value(plan.name);
            out.key("pricing_basis").value(plan.pricingBasis);
            out.key("rate_per_night_usd").value(perNight);
            out.key("total_stay_usd").value(stay);
            out.key("total_stay_ves").value(Money::round2(Money::times(stay, rate)));
            out.endObject();
        }
        out.endArray();
        out.endObject();
    }
    out.endArray();
    out.endObject();
    return Answer{200, out.take()};
}

Answer reservations(const StoreView& view)
{
    const double rate = view.exchangeRate;
    OrderedJson list = OrderedJson::array();
    for (const Reservation& stay : ReservationSearch::find(view.stays.list, view.search, 20, view.candidates)) {
        OrderedJson entry;
        entry["id"] = utf8(stay.id);
        entry["reservation_code"] = utf8(stay.reservationCode);
        entry["guest_name"] = utf8(stay.guestName);
        entry["guest_phone"] = utf8(stay.guestPhone);
        entry["room_number"] = utf8(stay.roomNumber);
        entry["check_in_date"] = utf8(stay.checkInDate);
        entry["check_out_date"] = utf8(stay.checkOutDate);
        entry["nights"] = stay.nights;
        entry["plan_name"] = optionalText(stay.planName);
        entry["season_name"] = optionalText(stay.seasonName);
        entry["status"] = utf8(stay.status);
        entry["total_usd"] = stay.totalAmount;
        entry["paid_usd"] = stay.paidAmount;
        entry["balance_usd"] = stay.balance();
        entry["balance_ves"] = Money::times(stay.balance(), rate);
        list.push_back(std::move(entry));
    }
    OrderedJson body;
    body["status"] = "ok";
    body["count"] = list.size();
    body["reservations"] = std::move(list);
    return json(200, body);
}

QString trimmedMember(const OrderedJson& body, const char* key, const QString& fallback)
{
    const auto value = JsonText::member(body, key);
    return value ? value->trimmed() : fallback;
}

// The stays the body asks for, as the bot's booking tag is read: the room asked for is booked or
// refused (another one is never put in its place, and a number no room has is refused like a taken
// room); without one, the first candidate that is free on the nights and priced is taken, chosen
// inside the write. Throws ClientMistake.
BookingRules::OutsideBooking requestedBooking(const OrderedJson& body, const TaveloProvider& store)
{
    const QString wanted = trimmedMember(body, "room_number", QString());
    const BookingRules::OutsideRead read =
        BookingRules::readOutsideBooking(BookingTextLimits::outsideFields(body),
                                         wanted.isEmpty() ? QStringList() : QStringList{wanted}, store.rooms(),
                                         Clock::today(), 1);
    if (!read.booking)
        throw ClientMistake(400, read.refusal);
    if (read.booking->stays.isEmpty()) { // a name no room has: "No hay una habitación 999."
        QList<BookingRules::RoomLeftOut> unknown;
        for (const QString& name : read.booking->unknownRooms)
            unknown.append(BookingRules::RoomLeftOut{name, BookingRules::RoomCause::NoSuchRoom});
        throw ClientMistake(400, BookingRules::namedRoomsRefusal(unknown, 0, QString()));
    }
    return *read.booking;
}

NewGuest requestedGuest(const OrderedJson& body)
{
    NewGuest guest;
    guest.firstName = JsonText::member(body, "first_name")
                          .value_or(JsonText::member(body, "guest_name").value_or(QStringLiteral("Huésped WhatsApp")))
                          .trimmed();
    if (guest.firstName.isEmpty())
        throw ClientMistake(400, BookingRules::blankNameRefusal());
    guest.lastName = trimmedMember(body, "last_name", QString());
    guest.documentType = trimmedMember(body, "doc_type", QStringLiteral("V"));
    guest.documentNumber = trimmedMember(body, "doc_number", QStringLiteral("00000000"));
    guest.phone = trimmedMember(body, "phone", QString());
    guest.email = trimmedMember(body, "email", QString());
    guest.allergies = JsonText::member(body, "allergies");
    guest.dietaryPreference = JsonText::member(body, "dietary_preference");
    guest.specialConditions = JsonText::member(body, "special_conditions");
    return guest;
}

QCoro::Task<Answer> createReservation(Request request, QPointer<TaveloProvider> store)
{
    const OrderedJson body = decodeObjectBody(request);
    if (const std::optional<QString> refused = BookingTextLimits::refusal(body))
        co_return error(400, *refused);

    // Impossible requests are refused before anything is looked up or stored.
    const BookingRules::OutsideBooking asked = requestedBooking(body, *store);
    NewGuest guest = requestedGuest(body);
    const QDate checkIn = asked.dates.checkIn;
    const QDate checkOut = asked.dates.checkOut;

    const bool confirmed = trimmedMember(body, "status", QString()) == QLatin1String("confirmed");

    NewBooking booking;
    booking.newGuest = std::move(guest);
    booking.checkIn = checkIn;
    booking.checkOut = checkOut;
    booking.adults = asked.adults;
    for (const BookingRules::OutsideStay& wanted : asked.stays) {
        BookingStay stay;
        stay.room = wanted.room;
        stay.candidates = wanted.candidates;
        stay.adults = wanted.adults;
        stay.children = wanted.children;
        stay.notes = QStringLiteral("Creada automáticamente vía API Bot WhatsApp");
        booking.stays << stay;
    }
    if (!store->catalogues().plans().isEmpty())
        booking.plan = store->catalogues().plans().first();
    booking.season = store->catalogues().resolveSeasonForDates(checkIn);
    booking.roomTypes = store->roomTypes();
    booking.tariffs = store->catalogues().rateTariffs();
    booking.initialStatus = confirmed ? QStringLiteral("confirmed") : QStringLiteral("pre_reservation");
    booking.party = BookingRules::RoomParty{asked.adults, asked.children};

    QList<Reservation> created;
    try {
        auto write = store->book(booking);
        created = co_await std::move(write);
    } catch (const StayConflict& conflict) {
        // The room asked for is taken, not bookable or without a price (the write tells which and
        // why, as the bot tells it), or no room is free: nothing was stored.
        const bool named = std::any_of(booking.stays.cbegin(), booking.stays.cend(),
                                       [](const BookingStay& stay) { return stay.room.has_value(); });
        co_return error(400, named ? QString::fromUtf8(conflict.what()) : kNoRoom);
    }

    OrderedJson answer;
    answer["status"] = "created";
    answer["reservation_code"] = utf8(created.first().reservationCode);
    answer["room_number"] = utf8(created.first().roomNumber);
    answer["total_usd"] = created.first().totalAmount;
    co_return json(201, answer);
}

QCoro::Task<Answer> askAgent(Request request, QPointer<TaveloProvider> store)
{
    const OrderedJson body = decodeObjectBody(request);
    const QString message = trimmedMember(body, "message", QString());
    const QString phone = trimmedMember(body, "phone", QString());
    if (message.isEmpty())
        co_return error(400, QStringLiteral("El campo message es requerido"));

    if (!phone.isEmpty()) {
        auto record =
            store->figures().recordWhatsappBotAttendance(JsonText::member(body, "name").value_or(QString()), phone);
        co_await std::move(record);
        if (!store)
            co_return error(503, QStringLiteral("Proveedor PMS no inicializado"));
    }

    AiService* agent = store->peers().ai;
    if (!agent)
        co_return error(503, QStringLiteral("Proveedor PMS no inicializado"));
    const QString prompt = store->buildCompiledAiSystemPrompt();
    auto turn = agent->testConnection(store->settings().aiApiKey(), store->settings().aiBaseUrl(),
                                      store->settings().aiMaxTokens(), store->settings().aiModel(),
                                      store->settings().aiProvider(), store->settings().aiTemperature(),
                                      store->settings().aiReasoningEffort(), prompt, message);
    const AiTurnResult result = co_await std::move(turn);

    OrderedJson answer;
    answer["status"] = result.success ? "ok" : "error";
    answer["reply"] = utf8(result.response.value_or(result.message.value_or(QString())));
    co_return json(200, answer);
}

// A read route's answer, or the failure to log (on the UI thread) with a 500.
struct ReadOutcome {
    Answer answer;
    QString failure;
};

// The read routes' own threads. Two: a burst of bot requests neither takes the store's pool
// work hostage nor fills every core with allocations that the UI thread then waits for (the
// program runs one heap for all its threads).
QThreadPool& readPool()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

// Runs a read route on the API's threads over a view of the store.
QCoro::Task<Answer> readOnPool(Request request, StoreView view, ReadRoute route)
{
    const QString path = request.path;
    auto job = QtConcurrent::run(&readPool(), [request = std::move(request), view = std::move(view), route]() -> ReadOutcome {
        try {
            switch (route) {
            case ReadRoute::Info:
                return {info(view), QString()};
            case ReadRoute::Availability:
                return {availability(request, view), QString()};
            case ReadRoute::Reservations:
                return {reservations(view), QString()};
            }
            return {error(500, QStringLiteral("Error interno del servidor.")), QStringLiteral("ruta desconocida")};
        } catch (const std::exception& failure) {
            return {error(500, QStringLiteral("Error interno del servidor.")), QString::fromUtf8(failure.what())};
        }
    });
    const ReadOutcome outcome = co_await job;
    if (!outcome.failure.isEmpty()) {
        ServiceLog::warn(lcApi(),
                         QStringLiteral("LocalBotApiService: error en ") + path + QStringLiteral(": ") + outcome.failure);
    }
    co_return outcome.answer;
}

} // namespace

QString Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    return QString();
}

QList<QPair<QByteArray, QByteArray>> answerHeaders()
{
    return {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type, Authorization, X-Bot-Token"},
        {"Content-Type", "application/json; charset=utf-8"},
    };
}

namespace {
bool sameToken(const QString& given, const QByteArray& expected)
{
    const QByteArray bytes = given.toUtf8();
    if (bytes.size() != expected.size()) {
        // Spend the same work as a comparison, so the length is all that a wrong token learns.
        return sodium_memcmp(expected.constData(), expected.constData(), static_cast<size_t>(expected.size())) != 0;
    }
    return sodium_memcmp(bytes.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
}
} // namespace

bool tokenAccepted(const Request& request, const QString& expected)
{
    if (expected.isEmpty())
        return false;
    const QByteArray wanted = expected.toUtf8();

    QString bearer = request.header("Authorization");
    if (bearer.toLower().startsWith(QLatin1String("bearer ")))
        bearer = bearer.mid(7);
    bool accepted = sameToken(bearer.trimmed(), wanted);
    accepted = sameToken(request.header("X-Bot-Token"), wanted) || accepted;
    const QString query = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    accepted = sameToken(query, wanted) || accepted;
    return accepted;
}

Answer errorAnswer(int status, const QString& message)
{
    return error(status, message);
}

std::optional<Answer> unavailableAnswer(const std::exception& failure)
{
    const auto* database = dynamic_cast<const DatabaseError*>(&failure);
    if (!database)
        return std::nullopt;
    // The file was replaced, removed or made read-only while running: nothing can be stored until
    // the desk has put it back.
    if (DatabaseErrors::fileLost(failure))
        return error(503, QStringLiteral("La base de datos no está disponible."));
    // SQLite found the file damaged: the desk shows it with its choices; nothing is written to it.
    if (DatabaseErrors::damaged(failure))
        return error(503, QStringLiteral("La base de datos está dañada; no se guardó nada."));
    const int primary = database->code() & 0xff;
    // SQLITE_FULL: the disk has no room left; nothing was stored.
    if (primary == 13) {
        return error(507, QStringLiteral("No se pudo guardar: el disco del equipo está lleno. No se guardó nada; "
                                         "libere espacio e inténtelo de nuevo."));
    }
    // SQLITE_BUSY and SQLITE_LOCKED (primary codes): another program holds the write lock.
    if (primary == 5 || primary == 6) {
        Answer answer = error(503, QStringLiteral("La base de datos está ocupada por otro programa; no se guardó "
                                                  "nada. Inténtelo de nuevo en unos segundos."));
        answer.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("5")));
        return answer;
    }
    return std::nullopt;
}

std::optional<Answer> answerBeforeBody(const Request& head, const TaveloProvider* store)
{
    if (head.method == "OPTIONS")
        return Answer{200, QByteArray()};
    const QString& path = head.path;
    if (path == QLatin1String("/") || path == QLatin1String("/health") || path == QLatin1String("/api/v1/health"))
        return health(store);
    if (!store)
        return error(503, QStringLiteral("Proveedor PMS no inicializado"));
    if (!tokenAccepted(head, store->settings().aiBotApiToken())) {
        OrderedJson body;
        body["status"] = "unauthorized";
        body["message"] = "Token de acceso inválido. Envíe Authorization: Bearer <TOKEN> o ?token=<TOKEN>.";
        return json(401, body);
    }
    return std::nullopt;
}

QCoro::Task<Answer> handle(Request request, QPointer<TaveloProvider> store,
                           QPointer<WhatsappBotListenerService> listener)
{
    if (std::optional<Answer> early = answerBeforeBody(request, store.data()))
        co_return *early;
    const QString& path = request.path;
    if (request.method == "POST" && path.startsWith(QLatin1String("/api/v1/evolution-webhook")))
        co_return webhook(request, listener.data());

    try {
        // Reads run on the thread pool over a view of the store; the UI thread only takes the view.
        std::optional<ReadRoute> read;
        if (request.method == "GET" && path == QLatin1String("/api/v1/info"))
            read = ReadRoute::Info;
        else if (request.method == "GET" && path == QLatin1String("/api/v1/availability"))
            read = ReadRoute::Availability;
        else if (request.method == "GET" && path == QLatin1String("/api/v1/reservations"))
            read = ReadRoute::Reservations;
        if (read) {
            auto answer = readOnPool(request, viewOf(*store, *read, request), *read);
            co_return co_await std::move(answer);
        }
        if (request.method == "POST" && path == QLatin1String("/api/v1/reservations")) {
            auto create = createReservation(request, store);
            co_return co_await std::move(create);
        }
        if (request.method == "POST" && path == QLatin1String("/api/v1/ask")) {
            auto ask = askAgent(request, store);
            co_return co_await std::move(ask);
        }
    } catch (const ClientMistake& mistake) {
        co_return error(mistake.status(), mistake.message());
    } catch (const std::exception& failure) {
        // Store errors may carry statements or file paths: they stay in the local log.
        const QString detail = dynamic_cast<const DatabaseError*>(&failure)
                                   ? static_cast<const DatabaseError&>(failure).detail()
                                   : QString();
        ServiceLog::warn(lcApi(), QStringLiteral("LocalBotApiService: error en ") + path + QStringLiteral(": ") +
                                      QString::fromUtf8(failure.what()) +
                                      (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
        if (std::optional<Answer> unavailable = unavailableAnswer(failure))
            co_return *unavailable;
        co_return error(500, QStringLiteral("Error interno del servidor."));
    }
    co_return notFound();
}

} // namespace LocalBotApi
