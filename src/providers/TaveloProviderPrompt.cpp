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
const auto kDefaultState = QStringLiteral("Sucre");

QString wholeDollars(double value)
{
    return QString::number(std::llround(value));
}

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

QString languageLine(const QString& language)
{
    if (language == QLatin1String("es"))
        return QStringLiteral("Responde siempre en Español.");
    if (language == QLatin1String("en"))
        return QStringLiteral("Respond always in English.");
    return QStringLiteral("Detecta automáticamente el idioma en el que escribe el huésped y respóndele en su mismo "
                          "idioma (Español por defecto).");
}

bool isBookedStatus(const QString& status)
{
    return status == QLatin1String("confirmed") || status == QLatin1String("checked_in")
           || status == QLatin1String("pre_reservation");
}

} // namespace

QString TaveloProvider::buildCompiledAiSystemPrompt(const AiPromptOverrides& overrides) const
{
    const QString propertyName = m_property ? m_property->name : QStringLiteral("Tavelo Brisolta");
    const QString slogan = propertySlogan();
    const QString address = m_property ? m_property->address : QString();
    const QString city = m_property && !m_property->city.isEmpty() ? m_property->city : kDefaultTown;
    const QString state = m_property && !m_property->state.isEmpty() ? m_property->state : kDefaultState;
    const QString location = address + QStringLiteral(", ") + city + QStringLiteral(", ") + state;
    const QString hours = QStringLiteral("Check-In: ") + propertyCheckInTime() + QStringLiteral(" | Check-Out: ")
                          + propertyCheckOutTime();
    const QString rate = Money::format(exchangeRate());

    QStringList available;
    for (const Room& room : m_rooms) {
        if (room.status != QLatin1String("available"))
            continue;
        QString entry = QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" (") + room.name
                        + QStringLiteral(", ") + room.roomTypeName + QStringLiteral(", Cap: ")
                        + QString::number(room.maxCapacity) + QStringLiteral(" pers.");
        if (room.description && !room.description->trimmed().isEmpty())
            entry += QStringLiteral(" - ") + room.description->trimmed();
        if (!room.images.isEmpty())
            entry += QStringLiteral(" [") + QString::number(room.images.size()) + QStringLiteral(" fotos registradas]");
        entry += QStringLiteral(", Base: $") + wholeDollars(BookingRules::baseRate(room, m_roomTypes)) + QStringLiteral(")");
        available.append(entry);
    }
    QStringList plans;
    for (const PlanModel& plan : m_plans) {
        if (!plan.isActive)
            continue;
        plans.append(plan.name + QStringLiteral(" [") + plan.code + QStringLiteral("] (")
                     + (plan.pricingBasis == QLatin1String("per_person") ? QStringLiteral("Por persona")
                                                                         : QStringLiteral("Por habitación"))
                     + QStringLiteral("): ") + plan.description);
    }
    QStringList tariffs;
    for (const RateTariffModel& tariff : m_rateTariffs.mid(0, 12)) {
        tariffs.append(tariff.roomTypeName + QStringLiteral(" + ") + tariff.planName + QStringLiteral(" (")
                       + tariff.seasonName + QStringLiteral("): $") + Money::format(tariff.priceUsd));
    }
    QStringList services;
    for (const ServiceModel& service : m_services) {
        if (!service.isActive)
            continue;
        services.append(service.name + QStringLiteral(" ($") + Money::format(service.priceUsd) + QStringLiteral(" - ")
                        + service.pricingType + QStringLiteral(")"));
    }
    const auto stored = [this](const char* key) { return m_settings.value(QString::fromLatin1(key)); };
    QStringList channels;
    if (bankEnableTransfer() && !stored("bank_account_number").isEmpty())
        channels.append(QStringLiteral("Transferencia (") + bankName() + QStringLiteral(" - ") + bankAccountNumber()
                        + QStringLiteral(" - Titular: ") + bankAccountHolder() + QStringLiteral(" RIF/CI: ")
                        + bankAccountTaxId() + QStringLiteral(")"));
    if (bankEnablePm() && !stored("bank_pm_phone").isEmpty())
        channels.append(QStringLiteral("Pago Móvil (") + bankPmBank() + QStringLiteral(" - Tel: ") + bankPmPhone()
                        + QStringLiteral(" - CI/RIF: ") + bankPmTaxId() + QStringLiteral(")"));
    if (bankEnableZelle() && !stored("bank_zelle_email").isEmpty())
        channels.append(QStringLiteral("Zelle (") + bankZelleEmail() + QStringLiteral(" - Titular: ")
                        + bankZelleHolder() + QStringLiteral(")"));
    if (bankEnableBinance() && !stored("bank_binance_id").isEmpty())
        channels.append(QStringLiteral("Binance Pay (ID: ") + bankBinanceId() + QStringLiteral(")"));
    if (bankEnableCashUsd())
        channels.append(QStringLiteral("Efectivo USD en recepción"));
    const QString payments =
        channels.isEmpty() ? QStringLiteral("Consultar cuentas bancarias en recepción") : channels.join(QStringLiteral(" / "));

    const QList<QPair<QString, QString>> placeholders{
        {QStringLiteral("{nombre_tavelo}"), propertyName},
        {QStringLiteral("{eslogan_tavelo}"), slogan},
        {QStringLiteral("{ubicacion_tavelo}"), location},
        {QStringLiteral("{horarios_checkin_checkout}"), hours},
        {QStringLiteral("{tasa_cambio_bcv}"), QStringLiteral("Bs. ") + rate + QStringLiteral(" / USD")},
        {QStringLiteral("{habitaciones_disponibles}"),
         available.isEmpty() ? QStringLiteral("Sin disponibilidad inmediata") : available.join(QStringLiteral("; "))},
        {QStringLiteral("{catalogo_planes}"),
         plans.isEmpty() ? QStringLiteral("Plan Estándar") : plans.join(QStringLiteral(" | "))},
        {QStringLiteral("{temporadas_y_tarifas}"),
         tariffs.isEmpty() ? QStringLiteral("Tarifas base por habitación") : tariffs.join(QStringLiteral(" | "))},
        {QStringLiteral("{servicios_adicionales}"),
         services.isEmpty() ? QStringLiteral("Paseos, restaurante y traslados") : services.join(QStringLiteral("; "))},
        {QStringLiteral("{datos_bancarios_pagos}"), payments},
    };
    const auto resolve = [&placeholders](QString text) {
        for (const auto& [name, value] : placeholders)
            text.replace(name, value);
        return text;
    };

    const QString agentName = overrides.customAgentName.value_or(aiAgentName());
    const QString tone = overrides.customTone.value_or(aiAgentTone());
    const QString language = overrides.customLanguage.value_or(aiAgentLanguage());
    const QString instructions = overrides.customInstructions.value_or(aiSystemPrompt());
    const QString rules = overrides.customBusinessRules.value_or(aiBusinessRules());
    const QList<AiExitCondition> goals = overrides.customExitConditions.value_or(aiExitConditions());
    const bool live = overrides.injectLivePms.value_or(aiInjectLivePmsContext());
    const bool web = overrides.enableWeb.value_or(aiEnableWebSearch());
    const bool mcp = overrides.enableMcp.value_or(aiEnableMcpServers());
    const QString mcpAddress = overrides.mcpConfig.value_or(aiMcpServerConfig());
    const bool files = overrides.enableFiles.value_or(aiEnableFileSearch());
    const QString knowledge = overrides.knowledgeDocs.value_or(aiKnowledgeFilesNotes());

    QString prompt;
    const auto line = [&prompt](const QString& text = QString()) {
        prompt += text;
        prompt += QLatin1Char('\n');
    };

    line(QStringLiteral("=== IDENTIDAD DEL AGENTE IA ==="));
    line(QStringLiteral("Nombre del Agente: ") + agentName);
    line(QStringLiteral("Propiedad / Tavelo: ") + propertyName + QStringLiteral(" (") + slogan + QStringLiteral(")"));
    line(QStringLiteral("Tono y Estilo: ") + toneLine(tone));
    line(QStringLiteral("Directriz de Idioma: ") + languageLine(language));
    line();

    line(QStringLiteral("=== INSTRUCCIONES PRINCIPALES DEL BOT ==="));
    line(resolve(instructions));
    line();

    if (!rules.trimmed().isEmpty()) {
        line(QStringLiteral("=== POLÍTICAS Y REGLAS OPERATIVAS DE LA TAVELO ==="));
        line(resolve(rules));
        line();
    }

    if (!goals.isEmpty()) {
        line(QStringLiteral("=== METAS Y CONDICIONES DE SALIDA (OBJETIVOS DE CONVERSACIÓN) ==="));
        for (qsizetype i = 0; i < goals.size(); ++i) {
            const AiExitCondition& goal = goals.at(i);
            if (goal.goalDescription.trimmed().isEmpty())
                continue;
            line(QString::number(i + 1) + QStringLiteral(". META / CONDICIÓN: ") + resolve(goal.goalDescription));
            if (!goal.captureVariables.trimmed().isEmpty())
                line(QStringLiteral("   -> Datos obligatorios a recopilar del usuario: [") + goal.captureVariables
                     + QStringLiteral("]"));
            line(QStringLiteral("   -> Acción del sistema al cumplirse: ") + goal.triggerAction);
        }
        line();
    }

    if (web || mcp || files) {
        line(QStringLiteral("=== HERRAMIENTAS Y FUENTES DE CONTEXTO HABILITADAS ==="));
        if (web)
            line(QStringLiteral("• [BÚSQUEDA WEB ACTIVA]: Prioriza información actualizada sobre clima, estado de vías y "
                                "eventos turísticos locales."));
        if (mcp)
            line(QStringLiteral("• [MCP SERVER CONECTADO (") + mcpAddress
                 + QStringLiteral(")]: Sincronizado con inventario, tarifas y disponibilidad de Velmora PMS."));
        if (files && !knowledge.trimmed().isEmpty())
            line(QStringLiteral("• [BASE DE CONOCIMIENTO Y ARCHIVOS]: ") + resolve(knowledge));
        line();
    }

    if (live) {
        const QString today = Clock::todayText();
        line(QStringLiteral("=== DATOS EN TIEMPO REAL DEL PMS (") + propertyName + QStringLiteral(") ==="));
        line(QStringLiteral("• Fecha actual del sistema: ") + today);
        line(QStringLiteral("• Ubicación: ") + location + QStringLiteral(" | Teléfono: ")
             + (m_property ? m_property->phone : QString()) + QStringLiteral(" | Web: ") + propertyWebsite());
        line(QStringLiteral("• Horarios: ") + hours + QStringLiteral(" | Tasa Oficial BCV hoy: Bs. ") + rate
             + QStringLiteral(" por USD"));
        line(QStringLiteral("• Habitaciones Disponibles ahora (") + QString::number(availableRooms())
             + QStringLiteral(" de ") + QString::number(totalRooms()) + QStringLiteral("): ")
             + (available.isEmpty() ? QStringLiteral("Todas ocupadas temporalmente")
                                    : available.join(QStringLiteral("; "))));
        QStringList catalogue;
        for (const Room& room : m_rooms) {
            catalogue.append(QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" (") + room.name
                             + QStringLiteral(", Tipo: ") + room.roomTypeName + QStringLiteral(", Cap. máx: ")
                             + QString::number(room.maxCapacity) + QStringLiteral(" pers., Estado: ")
                             + (room.status == QLatin1String("available") ? QStringLiteral("DISPONIBLE")
                                                                          : QStringLiteral("OCUPADA/MANT"))
                             + QStringLiteral(", Base: $") + wholeDollars(BookingRules::baseRate(room, m_roomTypes)) + QStringLiteral(")"));
        }
        line(QStringLiteral("• Catálogo completo de habitaciones y capacidades: ") + catalogue.join(QStringLiteral("; ")));
        QStringList blocks;
        QStringList booked;
        for (const Reservation& reservation : m_reservations) {
            if (reservation.checkOutDate < today)
                continue;
            if (reservation.status == QLatin1String("blocked")) {
                blocks.append(QStringLiteral("Hab. ") + reservation.roomNumber + QStringLiteral(" BLOQUEADA del ")
                              + reservation.checkInDate + QStringLiteral(" al ") + reservation.checkOutDate
                              + QStringLiteral(" (") + reservation.notes.value_or(reservation.guestName)
                              + QStringLiteral(")"));
            } else if (isBookedStatus(reservation.status)) {
                booked.append(QStringLiteral("Hab. ") + reservation.roomNumber + QStringLiteral(" ocupada/apartada del ")
                              + reservation.checkInDate + QStringLiteral(" al ") + reservation.checkOutDate
                              + QStringLiteral(" (")
                              + (reservation.status == QLatin1String("pre_reservation") ? QStringLiteral("Pre-Reserva")
                                                                                        : QStringLiteral("Reserva"))
                              + QStringLiteral(")"));
            }
        }
        if (!blocks.isEmpty())
            line(QStringLiteral("• 🚫 HABITACIONES BLOQUEADAS POR RANGO DE FECHAS (PROHIBIDO OFRECER EN ESTAS "
                                "FECHAS): ")
                 + blocks.join(QStringLiteral(" | ")));
        if (!booked.isEmpty())
            line(QStringLiteral("• 📅 FECHAS YA RESERVADAS / APARTADAS POR HABITACIÓN: ") + booked.join(QStringLiteral(" | ")));
        if (!plans.isEmpty())
            line(QStringLiteral("• Planes de Hospedaje activos: ") + plans.join(QStringLiteral(" | ")));
        if (!tariffs.isEmpty())
            line(QStringLiteral("• Matriz de Tarifas vigentes (USD): ") + tariffs.join(QStringLiteral(" | ")));
        if (!services.isEmpty())
            line(QStringLiteral("• Servicios y Experiencias extra: ") + services.join(QStringLiteral("; ")));
        line(QStringLiteral("• Métodos de Pago Oficiales: ") + payments);
        line(QStringLiteral(
            "• DIRECTRIZ DE COTIZACIÓN: Si el grupo de huéspedes supera la capacidad de las habitaciones disponibles "
            "individuales, sugiéreles amablemente combinar 2 habitaciones disponibles o la opción más cómoda, calcula "
            "el monto estimado según el plan solicitado y explica las políticas aplicables (niños/mascotas). Nunca "
            "ofrezcas una habitación en fechas donde aparezca BLOQUEADA o RESERVADA. Sé conciso en tu razonamiento "
            "interno."));
        line(QStringLiteral(
            "• REGISTRO AUTOMÁTICO DE RESERVAS / PRE-RESERVAS: Cuando el huésped confirme su intención de apartar o "
            "reservar con sus datos, fechas (check_in y check_out) y habitaciones asignadas, DEBES emitir "
            "obligatoriamente al final de tu respuesta esta etiqueta estructurada en una sola línea (el sistema la "
            "detecta, crea las reservaciones en el Rack, registra los huéspedes y la oculta al usuario): "
            "[PRE_RESERVA_JSON: {\"guest_name\":\"Nombre Completo\",\"doc_number\":\"12345678\",\"rooms\":[\"103\","
            "\"102\"],\"check_in\":\"YYYY-MM-DD\",\"check_out\":\"YYYY-MM-DD\",\"adults\":2,\"children\":1,"
            "\"plan_code\":\"AP\",\"paid_amount\":232.89,\"reference\":\"125478\",\"status\":\"confirmed\","
            "\"notes\":\"Pre-reserva WhatsApp Bot\",\"companions\":[{\"name\":\"Nombre Acompañante\","
            "\"age_group\":\"Niño|Adulto\",\"relationship\":\"Hijo(a)|Familiar\"}]}]"));
    }

    return prompt.trimmed();
}
