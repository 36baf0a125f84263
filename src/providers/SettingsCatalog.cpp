#include "providers/SettingsCatalog.h"

#include <QHash>

#include <stdexcept>

namespace SettingsCatalog {

namespace {

using K = Kind;

QList<Entry> buildEntries()
{
    const auto text = [](const char* key, const char* fallback) {
        return Entry{QString::fromLatin1(key), K::Text, QString::fromUtf8(fallback)};
    };
    const auto flag = [](const char* key, bool fallback) {
        return Entry{QString::fromLatin1(key), K::Flag, fallback ? QStringLiteral("true") : QStringLiteral("false")};
    };
    const auto integer = [](const char* key, int fallback) {
        return Entry{QString::fromLatin1(key), K::Integer, QString::number(fallback)};
    };
    const auto decimal = [](const char* key, const char* fallback) {
        return Entry{QString::fromLatin1(key), K::Decimal, QString::fromLatin1(fallback)};
    };

#define TAVELO_SETTING_TEXT(getter, key, fallback) text(key, fallback),
#define TAVELO_SETTING_FLAG(getter, key, fallback) flag(key, fallback),
#define TAVELO_SETTING_INTEGER(getter, key, fallback) integer(key, fallback),
#define TAVELO_SETTING_DECIMAL(getter, key, fallback) decimal(key, fallback),
#define TAVELO_SETTING_TEXT_KEY(key, fallback) text(key, fallback),
#define TAVELO_SETTING_FLAG_KEY(key, fallback) flag(key, fallback),
#define TAVELO_SETTING_INTEGER_KEY(key, fallback) integer(key, fallback),
#define TAVELO_SETTING_DECIMAL_KEY(key, fallback) decimal(key, fallback),
    return {
#include "providers/SettingsCatalog.inc"
    };
#undef TAVELO_SETTING_TEXT
#undef TAVELO_SETTING_FLAG
#undef TAVELO_SETTING_INTEGER
#undef TAVELO_SETTING_DECIMAL
#undef TAVELO_SETTING_TEXT_KEY
#undef TAVELO_SETTING_FLAG_KEY
#undef TAVELO_SETTING_INTEGER_KEY
#undef TAVELO_SETTING_DECIMAL_KEY
}

} // namespace

const QList<Entry>& entries()
{
    static const QList<Entry> all = buildEntries();
    return all;
}

const Entry& entry(const QString& key)
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byKey;
        const QList<Entry>& all = entries();
        for (qsizetype i = 0; i < all.size(); ++i)
            byKey.insert(all.at(i).key, i);
        return byKey;
    }();
    const auto it = index.constFind(key);
    if (it == index.cend())
        throw std::logic_error("setting without a catalogue entry: " + key.toStdString());
    return entries().at(*it);
}

const QList<AiExitCondition>& defaultExitConditions()
{
    static const QList<AiExitCondition> goals{
        {QStringLiteral("Cuando el cliente confirme fechas de estancia, habitación o plan deseado y envíe su "
                        "comprobante de pago o solicite formalizar la reserva."),
         QStringLiteral("nombre_completo, documento_identidad, telefono, fecha_checkin, fecha_checkout, habitacion, "
                        "plan, referencia_pago"),
         QStringLiteral("create_pre_reservation")},
        {QStringLiteral("Cuando el huésped solicite atención personalizada de un gerente, tenga un reclamo operativo "
                        "o consulte por eventos corporativos."),
         QStringLiteral("nombre_huesped, motivo_consulta, telefono_contacto"), QStringLiteral("handover_human")},
    };
    return goals;
}

} // namespace SettingsCatalog
