/*
 * Builds the system prompt of the hotel's chat agent as one Spanish-headed text. The store's data
 * is first turned into ready-made phrases, and the agent's settings are merged with the caller's
 * overrides. A writer then collects the lines section by section: identity and instructions,
 * goals, tools and, if switched on, live hotel data. The phrases serve twice, as values for the
 * placeholders in texts the user wrote and as lines of the live section, so both show the same
 * facts. The order of the write calls is the order of the prompt.
 */
#include "providers/TaveloProvider.h"

#include "models/Clock.h"
#include "models/Money.h"
#include "providers/BookingRules.h"

#include <QStringList>

#include <cmath>

// The agent's system prompt. Nothing of it is cached: every turn reads the settings and the
// lists as they stand.

namespace {

// Stand in for a property row without a town or state.
const auto kDefaultTown = QStringLiteral("Río Caribe");
// Used separately from the town: a property with a town but no state keeps its own town and takes
// only this value.
const auto kDefaultState = QStringLiteral("Sucre");

QString wholeDollars(double value)
{
    return QString::number(std::llround(value));
}

// Turns the stored tone key into the wording the model reads. A key that matches none of the
// three, including an empty one, gets the warm and hospitable tone.
QString toneLine(const QString& tone)
{
    if (tone == QLatin1String("ejecutivo"))
        return QStringLiteral("Ejecutivo, corporativo, formal y sumamente preciso");
    if (tone == QLatin1String("turistico"))
        return QStringLiteral("Playero, relajado, entusiasta y cercano con uso amigable de emojis");
    if (tone == QLatin1String("vendedor"))
        return QStringLiteral("Comercial, persuasivo, enfocado en resaltar beneficios y cerrar la reservación");
    return QStringLiteral("Cálido, hospitalario, atento y servicial");
}

// Only "es" and "en" fix the reply language. Any other value tells the model to follow the guest's
// language, with Spanish as the default.
QString languageLine(const QString& language)
{
    if (language == QLatin1String("es"))
        return QStringLiteral("Responde siempre en Español.");
    if (language == QLatin1String("en"))
        return QStringLiteral("Respond always in English.");
    return QStringLiteral("Detecta automáticamente el idioma en el que escribe el huésped y respóndele en su mismo "
                          "idioma (Español por defecto).");
}

// The statuses that hold a room's dates for a guest. A pre-reservation counts as well, so its
// dates are shown as taken. Blocks are not included, because heldDates lists them apart.
bool isBookedStatus(const QString& status)
{
    return status == QLatin1String("confirmed") || status == QLatin1String("checked_in")
           || status == QLatin1String("pre_reservation");
}

// The two standing orders of the live section: how to quote, and how to hand a booking over.
const auto kQuotingDirective = QStringLiteral(
    "• DIRECTRIZ DE COTIZACIÓN: Si el grupo de huéspedes supera la capacidad de las habitaciones disponibles "
    "individuales, sugiéreles amablemente combinar 2 habitaciones disponibles o la opción más cómoda, calcula "
    "el monto estimado según el plan solicitado y explica las políticas aplicables (niños/mascotas). Nunca "
    "ofrezcas una habitación en fechas donde aparezca BLOQUEADA o RESERVADA. Sé conciso en tu razonamiento "
    "interno.");
// This text defines the tag for the model: the marker, the JSON keys and the single-line form are
// what its replies will imitate. Whatever reads the tag depends on them, so a key renamed here
// must be renamed there too. The values are only samples.
const auto kBookingTagDirective = QStringLiteral(
    "• REGISTRO AUTOMÁTICO DE RESERVAS / PRE-RESERVAS: Cuando el huésped confirme su intención de apartar o "
    "reservar con sus datos, fechas (check_in y check_out) y habitaciones asignadas, DEBES emitir "
    "obligatoriamente al final de tu respuesta esta etiqueta estructurada en una sola línea (el sistema la "
    "detecta, crea las reservaciones en el Rack, registra los huéspedes y la oculta al usuario): "
    "[PRE_RESERVA_JSON: {\"guest_name\":\"Nombre Completo\",\"doc_number\":\"12345678\",\"rooms\":[\"103\","
    "\"102\"],\"check_in\":\"YYYY-MM-DD\",\"check_out\":\"YYYY-MM-DD\",\"adults\":2,\"children\":1,"
    "\"plan_code\":\"AP\",\"paid_amount\":232.89,\"reference\":\"125478\",\"status\":\"confirmed\","
    "\"notes\":\"Pre-reserva WhatsApp Bot\",\"companions\":[{\"name\":\"Nombre Acompañante\","
    "\"age_group\":\"Niño|Adulto\",\"relationship\":\"Hijo(a)|Familiar\"}]}]");

// What the placeholders and the live section both show, read once per prompt.
struct PromptFacts {
    QString propertyName;
    QString slogan;
    // Address, town and state joined by commas, with the defaults above filling in for a missing
    // town or state.
    QString location;
    QString hours;
    // The formatted number alone; the texts that use it add "Bs." and the dollar unit themselves.
    QString rate;
    QString payments;
    // One finished phrase per entry in this and the next three lists. An empty list matters: the
    // placeholders then show a fallback text, while the live section gives its own wording for
    // rooms and leaves out the line for plans, tariffs and services.
    QStringList available;
    QStringList plans;
    QStringList tariffs;
    QStringList services;
};

// The agent's settings, each replaced by its override when one is given.
struct PromptChoices {
    QString agentName;
    QString tone;
    QString language;
    QString instructions;
    QString rules;
    QList<AiExitCondition> goals;
    // Decides whether the live section is written at all, and with it the quoting and booking
    // orders at its end.
    bool live = false;
    bool web = false;
    bool mcp = false;
    // Shown in the prompt only when mcp is on.
    QString mcpAddress;
    bool files = false;
    // Free text written by the user, used only when files is on and the text is not blank.
    QString knowledge;
};

// Describes the rooms whose status is exactly "available". A room may read: Hab. 103 (Vista Mar,
// Doble, Cap: 2 pers. - Balcón [3 fotos registradas], Base: $45).
QStringList availableRoomLines(const TaveloProvider& store)
{
    QStringList available;
    for (const Room& room : store.rooms()) {
        if (room.status != QLatin1String("available"))
            continue;
        QString entry = QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" (") + room.name
                        + QStringLiteral(", ") + room.roomTypeName + QStringLiteral(", Cap: ")
                        + QString::number(room.maxCapacity) + QStringLiteral(" pers.");
        // The description is optional, so its presence is tested before it is read, and a blank
        // one adds no dangling dash.
        if (room.description && !room.description->trimmed().isEmpty())
            entry += QStringLiteral(" - ") + room.description->trimmed();
        if (!room.images.isEmpty())
            entry += QStringLiteral(" [") + QString::number(room.images.size()) + QStringLiteral(" fotos registradas]");
        // Also closes the parenthesis opened at the start of the entry, so it has to stay the last
        // addition.
        entry += QStringLiteral(", Base: $") + wholeDollars(BookingRules::baseRate(room, store.roomTypes())) + QStringLiteral(")");
        available.append(entry);
    }
    return available;
}

// Gives each active plan as name, code, pricing basis and description. Any basis other than
// "per_person" is presented as a price per room.
QStringList activePlanLines(const TaveloProvider& store)
{
    QStringList plans;
    for (const PlanModel& plan : store.catalogues().plans()) {
        if (!plan.isActive)
            continue;
        plans.append(plan.name + QStringLiteral(" [") + plan.code + QStringLiteral("] (")
                     + (plan.pricingBasis == QLatin1String("per_person") ? QStringLiteral("Por persona")
                                                                         : QStringLiteral("Por habitación"))
                     + QStringLiteral("): ") + plan.description);
    }
    return plans;
}

QStringList tariffLines(const TaveloProvider& store)
{
    QStringList tariffs;
    // At most the first 12 tariffs in catalogue order go into the prompt, which bounds its length.
    // With 5 tariffs mid returns all 5, and with 30 the last 18 are left out.
    for (const RateTariffModel& tariff : store.catalogues().rateTariffs().mid(0, 12)) {
        tariffs.append(tariff.roomTypeName + QStringLiteral(" + ") + tariff.planName + QStringLiteral(" (")
                       + tariff.seasonName + QStringLiteral("): $") + Money::format(tariff.priceUsd));
    }
    return tariffs;
}

// Inactive services are left out, so the model is not given them to offer. The pricing type is
// written as stored, without translation.
QStringList activeServiceLines(const TaveloProvider& store)
{
    QStringList services;
    for (const ServiceModel& service : store.catalogues().services()) {
        if (!service.isActive)
            continue;
        services.append(service.name + QStringLiteral(" ($") + Money::format(service.priceUsd) + QStringLiteral(" - ")
                        + service.pricingType + QStringLiteral(")"));
    }
    return services;
}

// The payment channels switched on whose account data is filled in.
QString paymentChannels(const TaveloProvider& store)
{
    // Reads a setting directly by its key. A key that is not there gives an empty value, which
    // keeps its channel out of the list.
    const auto stored = [&store](const char* key) { return store.settings().values().value(QString::fromLatin1(key)); };
    QStringList channels;
    // The switch alone is not enough: without a stored account number the guest would be offered a
    // transfer with nowhere to send it. The three channels below follow the same rule with their
    // phone, email or id.
    if (store.settings().bankEnableTransfer() && !stored("bank_account_number").isEmpty())
        channels.append(QStringLiteral("Transferencia (") + store.settings().bankName() + QStringLiteral(" - ") +
                        store.settings().bankAccountNumber() + QStringLiteral(" - Titular: ") +
                        store.settings().bankAccountHolder() + QStringLiteral(" RIF/CI: ") +
                        store.settings().bankAccountTaxId() + QStringLiteral(")"));
    if (store.settings().bankEnablePm() && !stored("bank_pm_phone").isEmpty())
        channels.append(QStringLiteral("Pago Móvil (") + store.settings().bankPmBank() + QStringLiteral(" - Tel: ") +
                        store.settings().bankPmPhone() + QStringLiteral(" - CI/RIF: ") +
                        store.settings().bankPmTaxId() + QStringLiteral(")"));
    if (store.settings().bankEnableZelle() && !stored("bank_zelle_email").isEmpty())
        channels.append(QStringLiteral("Zelle (") + store.settings().bankZelleEmail() + QStringLiteral(" - Titular: ") +
                        store.settings().bankZelleHolder() + QStringLiteral(")"));
    if (store.settings().bankEnableBinance() && !stored("bank_binance_id").isEmpty())
        channels.append(QStringLiteral("Binance Pay (ID: ") + store.settings().bankBinanceId() + QStringLiteral(")"));
    // Cash needs no account data, so its switch alone decides.
    if (store.settings().bankEnableCashUsd())
        channels.append(QStringLiteral("Efectivo USD en recepción"));
    // With no usable channel the guest is sent to reception, so this text is never empty.
    return channels.isEmpty() ? QStringLiteral("Consultar cuentas bancarias en recepción")
                              : channels.join(QStringLiteral(" / "));
}

// Reads the store once and prepares each phrase a single time, so the placeholders and the live
// section cannot differ within one prompt.
PromptFacts gatherFacts(const TaveloProvider& store)
{
    // The property may not be loaded, so each use below tests it and has a substitute.
    const std::optional<Property>& property = store.property();
    PromptFacts facts;
    facts.propertyName = property ? property->name : QStringLiteral("Tavelo Brisolta");
    facts.slogan = store.settings().propertySlogan();
    const QString address = property ? property->address : QString();
    const QString city = property && !property->city.isEmpty() ? property->city : kDefaultTown;
    const QString state = property && !property->state.isEmpty() ? property->state : kDefaultState;
    facts.location = address + QStringLiteral(", ") + city + QStringLiteral(", ") + state;
    facts.hours = QStringLiteral("Check-In: ") + store.settings().propertyCheckInTime() +
                  QStringLiteral(" | Check-Out: ") + store.settings().propertyCheckOutTime();
    facts.rate = Money::format(store.exchangeRate());
    facts.available = availableRoomLines(store);
    facts.plans = activePlanLines(store);
    facts.tariffs = tariffLines(store);
    facts.services = activeServiceLines(store);
    facts.payments = paymentChannels(store);
    return facts;
}

// Picks each setting from the override if one is given, else from the store. What counts is that
// the override is present, not that it has content: customBusinessRules set to an empty text
// replaces the stored rules and makes their section disappear.
PromptChoices resolveChoices(const TaveloProvider& store, const AiPromptOverrides& overrides)
{
    PromptChoices choices;
    choices.agentName = overrides.customAgentName.value_or(store.settings().aiAgentName());
    choices.tone = overrides.customTone.value_or(store.settings().aiAgentTone());
    choices.language = overrides.customLanguage.value_or(store.settings().aiAgentLanguage());
    choices.instructions = overrides.customInstructions.value_or(store.settings().aiSystemPrompt());
    choices.rules = overrides.customBusinessRules.value_or(store.settings().aiBusinessRules());
    choices.goals = overrides.customExitConditions.value_or(store.settings().aiExitConditions());
    // The switches work the same way, so an override of false turns off a feature that is on in
    // the settings.
    choices.live = overrides.injectLivePms.value_or(store.settings().aiInjectLivePmsContext());
    choices.web = overrides.enableWeb.value_or(store.settings().aiEnableWebSearch());
    choices.mcp = overrides.enableMcp.value_or(store.settings().aiEnableMcpServers());
    choices.mcpAddress = overrides.mcpConfig.value_or(store.settings().aiMcpServerConfig());
    choices.files = overrides.enableFiles.value_or(store.settings().aiEnableFileSearch());
    choices.knowledge = overrides.knowledgeDocs.value_or(store.settings().aiKnowledgeFilesNotes());
    return choices;
}

// Writes the prompt line by line and fills the {placeholders} of the texts the user wrote.
class PromptWriter {
public:
    // Copies the values out of the facts, so the writer does not depend on them afterwards. A new
    // placeholder needs only a new pair here. For empty lists a general phrase is used, so the
    // surrounding sentence still reads well.
    explicit PromptWriter(const PromptFacts& facts)
        : m_placeholders{
              {QStringLiteral("{nombre_tavelo}"), facts.propertyName},
              {QStringLiteral("{eslogan_tavelo}"), facts.slogan},
              {QStringLiteral("{ubicacion_tavelo}"), facts.location},
              {QStringLiteral("{horarios_checkin_checkout}"), facts.hours},
              {QStringLiteral("{tasa_cambio_bcv}"), QStringLiteral("Bs. ") + facts.rate + QStringLiteral(" / USD")},
              {QStringLiteral("{habitaciones_disponibles}"), facts.available.isEmpty()
                                                                 ? QStringLiteral("Sin disponibilidad inmediata")
                                                                 : facts.available.join(QStringLiteral("; "))},
              {QStringLiteral("{catalogo_planes}"),
               facts.plans.isEmpty() ? QStringLiteral("Plan Estándar") : facts.plans.join(QStringLiteral(" | "))},
              {QStringLiteral("{temporadas_y_tarifas}"), facts.tariffs.isEmpty()
                                                             ? QStringLiteral("Tarifas base por habitación")
                                                             : facts.tariffs.join(QStringLiteral(" | "))},
              {QStringLiteral("{servicios_adicionales}"), facts.services.isEmpty()
                                                              ? QStringLiteral("Paseos, restaurante y traslados")
                                                              : facts.services.join(QStringLiteral("; "))},
              {QStringLiteral("{datos_bancarios_pagos}"), facts.payments},
          }
    {
    }

    // Called without an argument it adds only the line break, which is how the sections are
    // separated by a blank line.
    void line(const QString& text = QString())
    {
        m_text += text;
        m_text += QLatin1Char('\n');
    }
    // Works on its own copy of the text and replaces every occurrence of each known name. With a
    // rate of 36.50, "{tasa_cambio_bcv}" becomes "Bs. 36.50 / USD". A name that is not in the list
    // stays in the text as written.
    QString resolve(QString text) const
    {
        // The pairs are applied in list order on the growing result, so a value that itself
        // contains a later placeholder has it filled in too.
        for (const auto& [name, value] : m_placeholders)
            text.replace(name, value);
        return text;
    }
    // Trimmed, so the blank line after the last section does not end the prompt.
    QString text() const { return m_text.trimmed(); }

private:
    // A list and not a map, which keeps the replacement order fixed.
    QList<QPair<QString, QString>> m_placeholders;
    QString m_text;
};

// Writes who the agent is and what it was told to do. Only the instructions and the rules pass
// through resolve, as they are the texts in which the user may have put placeholders.
void writeIdentity(PromptWriter& out, const PromptFacts& facts, const PromptChoices& choices)
{
    out.line(QStringLiteral("=== IDENTIDAD DEL AGENTE IA ==="));
    out.line(QStringLiteral("Nombre del Agente: ") + choices.agentName);
    out.line(QStringLiteral("Propiedad / Tavelo: ") + facts.propertyName + QStringLiteral(" (") + facts.slogan
             + QStringLiteral(")"));
    out.line(QStringLiteral("Tono y Estilo: ") + toneLine(choices.tone));
    out.line(QStringLiteral("Directriz de Idioma: ") + languageLine(choices.language));
    out.line();

    out.line(QStringLiteral("=== INSTRUCCIONES PRINCIPALES DEL BOT ==="));
    out.line(out.resolve(choices.instructions));
    out.line();

    // Blank rules leave out the heading as well, so the model does not see an empty section.
    if (!choices.rules.trimmed().isEmpty()) {
        out.line(QStringLiteral("=== POLÍTICAS Y REGLAS OPERATIVAS DE LA TAVELO ==="));
        out.line(out.resolve(choices.rules));
        out.line();
    }
}

// Lists the conversation's goals, each with the data to collect and the action that follows.
// Without goals nothing is written, not even the heading.
void writeGoals(PromptWriter& out, const QList<AiExitCondition>& goals)
{
    if (goals.isEmpty())
        return;
    out.line(QStringLiteral("=== METAS Y CONDICIONES DE SALIDA (OBJETIVOS DE CONVERSACIÓN) ==="));
    for (qsizetype i = 0; i < goals.size(); ++i) {
        const AiExitCondition& goal = goals.at(i);
        if (goal.goalDescription.trimmed().isEmpty())
            continue;
        // The number is the goal's place in the configured list, counted from 1, so the first goal
        // is shown as 1.
        out.line(QString::number(i + 1) + QStringLiteral(". META / CONDICIÓN: ") + out.resolve(goal.goalDescription));
        // The data line is optional and appears only if the goal names something to capture, while
        // the action line below follows for each goal written.
        if (!goal.captureVariables.trimmed().isEmpty())
            out.line(QStringLiteral("   -> Datos obligatorios a recopilar del usuario: [") + goal.captureVariables
                     + QStringLiteral("]"));
        out.line(QStringLiteral("   -> Acción del sistema al cumplirse: ") + goal.triggerAction);
    }
    out.line();
}

// Tells the model which sources it may count on. It only adds text; none of the features is
// started here.
void writeTools(PromptWriter& out, const PromptChoices& choices)
{
    if (!choices.web && !choices.mcp && !choices.files)
        return;
    out.line(QStringLiteral("=== HERRAMIENTAS Y FUENTES DE CONTEXTO HABILITADAS ==="));
    if (choices.web)
        out.line(QStringLiteral("• [BÚSQUEDA WEB ACTIVA]: Prioriza información actualizada sobre clima, estado de vías y "
                                "eventos turísticos locales."));
    if (choices.mcp)
        out.line(QStringLiteral("• [MCP SERVER CONECTADO (") + choices.mcpAddress
                 + QStringLiteral(")]: Sincronizado con inventario, tarifas y disponibilidad de Velmora PMS."));
    // The notes may hold placeholders, so they are resolved like the instructions.
    if (choices.files && !choices.knowledge.trimmed().isEmpty())
        out.line(QStringLiteral("• [BASE DE CONOCIMIENTO Y ARCHIVOS]: ") + out.resolve(choices.knowledge));
    out.line();
}

// Every room with its capacity and whether it can be offered now.
QString roomCatalogue(const TaveloProvider& store)
{
    // Unlike availableRoomLines, this keeps the rooms that are not free, so the model knows their
    // capacity and can quote them for other dates. Any status but "available", cleaning included,
    // is shown as OCUPADA/MANT.
    QStringList catalogue;
    for (const Room& room : store.rooms()) {
        catalogue.append(QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" (") + room.name
                         + QStringLiteral(", Tipo: ") + room.roomTypeName + QStringLiteral(", Cap. máx: ")
                         + QString::number(room.maxCapacity) + QStringLiteral(" pers., Estado: ")
                         + (room.status == QLatin1String("available") ? QStringLiteral("DISPONIBLE")
                                                                      : QStringLiteral("OCUPADA/MANT"))
                         + QStringLiteral(", Base: $") + wholeDollars(BookingRules::baseRate(room, store.roomTypes()))
                         + QStringLiteral(")"));
    }
    return catalogue.join(QStringLiteral("; "));
}

// The blocks and the booked stays that have not ended before today.
struct HeldDates {
    // Finished phrases, kept in two lists because the prompt gives each its own heading and
    // forbids offering the blocked ones.
    QStringList blocks;
    QStringList booked;
};

// Sorts the stays that still matter into blocks and bookings, in the order of the reservation
// list. Stays with other statuses fall through both branches and are not mentioned.
HeldDates heldDates(const TaveloProvider& store, const QString& today)
{
    HeldDates held;
    for (const Reservation& reservation : store.reservations()) {
        // The dates are compared as text, which is right only while both are written year first
        // with padded months and days. A stay that checks out today is kept.
        if (reservation.checkOutDate < today)
            continue;
        // A block is itself a reservation row with its own status. Its notes give the reason, and
        // the guest name stands in when there are no notes.
        if (reservation.status == QLatin1String("blocked")) {
            held.blocks.append(QStringLiteral("Hab. ") + reservation.roomNumber + QStringLiteral(" BLOQUEADA del ")
                               + reservation.checkInDate + QStringLiteral(" al ") + reservation.checkOutDate
                               + QStringLiteral(" (") + reservation.notes.value_or(reservation.guestName)
                               + QStringLiteral(")"));
        } else if (isBookedStatus(reservation.status)) {
            // Gives the room, the dates and the kind of booking, but not the guest's name, since
            // the model talks to other guests.
            held.booked.append(QStringLiteral("Hab. ") + reservation.roomNumber
                               + QStringLiteral(" ocupada/apartada del ") + reservation.checkInDate
                               + QStringLiteral(" al ") + reservation.checkOutDate + QStringLiteral(" (")
                               + (reservation.status == QLatin1String("pre_reservation")
                                      ? QStringLiteral("Pre-Reserva")
                                      : QStringLiteral("Reserva"))
                               + QStringLiteral(")"));
        }
    }
    return held;
}

void writeLiveContext(PromptWriter& out, const TaveloProvider& store, const PromptFacts& facts)
{
    // Read once and passed on, so the date the model sees is the one heldDates filtered by, even
    // around midnight.
    const QString today = Clock::todayText();
    const std::optional<Property>& property = store.property();
    out.line(QStringLiteral("=== DATOS EN TIEMPO REAL DEL PMS (") + facts.propertyName + QStringLiteral(") ==="));
    out.line(QStringLiteral("• Fecha actual del sistema: ") + today);
    out.line(QStringLiteral("• Ubicación: ") + facts.location + QStringLiteral(" | Teléfono: ") +
             (property ? property->phone : QString()) + QStringLiteral(" | Web: ") +
             store.settings().propertyWebsite());
    out.line(QStringLiteral("• Horarios: ") + facts.hours + QStringLiteral(" | Tasa Oficial BCV hoy: Bs. ") + facts.rate
             + QStringLiteral(" por USD"));
    // An empty room list is stated in words, since the model must learn that nothing is free now
    // and not just miss the line.
    out.line(QStringLiteral("• Habitaciones Disponibles ahora (") + QString::number(store.figures().availableRooms()) +
             QStringLiteral(" de ") + QString::number(store.figures().totalRooms()) + QStringLiteral("): ") +
             (facts.available.isEmpty() ? QStringLiteral("Todas ocupadas temporalmente")
                                        : facts.available.join(QStringLiteral("; "))));
    out.line(QStringLiteral("• Catálogo completo de habitaciones y capacidades: ") + roomCatalogue(store));
    const HeldDates held = heldDates(store, today);
    // Each of the following optional lines is left out when its list is empty, so no heading
    // stands without content.
    if (!held.blocks.isEmpty())
        out.line(QStringLiteral("• 🚫 HABITACIONES BLOQUEADAS POR RANGO DE FECHAS (PROHIBIDO OFRECER EN ESTAS "
                                "FECHAS): ")
                 + held.blocks.join(QStringLiteral(" | ")));
    if (!held.booked.isEmpty())
        out.line(QStringLiteral("• 📅 FECHAS YA RESERVADAS / APARTADAS POR HABITACIÓN: ")
                 + held.booked.join(QStringLiteral(" | ")));
    if (!facts.plans.isEmpty())
        out.line(QStringLiteral("• Planes de Hospedaje activos: ") + facts.plans.join(QStringLiteral(" | ")));
    if (!facts.tariffs.isEmpty())
        out.line(QStringLiteral("• Matriz de Tarifas vigentes (USD): ") + facts.tariffs.join(QStringLiteral(" | ")));
    if (!facts.services.isEmpty())
        out.line(QStringLiteral("• Servicios y Experiencias extra: ") + facts.services.join(QStringLiteral("; ")));
    out.line(QStringLiteral("• Métodos de Pago Oficiales: ") + facts.payments);
    // Both orders rely on the rooms and dates listed above them. With the live section off, the
    // model gets neither, and so is not asked to emit the booking tag.
    out.line(kQuotingDirective);
    out.line(kBookingTagDirective);
}

} // namespace

QString TaveloProvider::buildCompiledAiSystemPrompt(const AiPromptOverrides& overrides) const
{
    // The facts are gathered even when the live section is off, because the user's own texts may
    // hold placeholders that need them.
    const PromptFacts facts = gatherFacts(*this);
    const PromptChoices choices = resolveChoices(*this, overrides);
    // The writer needs the facts at construction, so it comes after gatherFacts; each function
    // below then appends its section to the same writer.
    PromptWriter out(facts);
    writeIdentity(out, facts, choices);
    writeGoals(out, choices.goals);
    writeTools(out, choices);
    if (choices.live)
        writeLiveContext(out, *this, facts);
    return out.text();
}
