#include "providers/FastRows.h"

#include "core/database/Sql.h"
#include "models/RowReader.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

namespace FastRows {

namespace {

// One row of a forward-only query, read by column position. A column that the table lacks has
// position -1 and reads as absent.
class RowCursor {
public:
    explicit RowCursor(QSqlQuery& query) : m_query(query), m_record(query.record()) {}

    int column(const char* name) const { return m_record.indexOf(QLatin1String(name)); }

    bool present(int column, QVariant& value) const
    {
        if (column < 0)
            return false;
        value = m_query.value(column);
        return value.isValid() && !value.isNull();
    }

    QString required(int column, const char* name) const
    {
        QVariant value;
        if (!present(column, value))
            throw RecordError(QStringLiteral("Falta la columna requerida: ") + QLatin1String(name));
        return value.toString();
    }

    QString text(int column, const QString& fallback = QString()) const
    {
        QVariant value;
        return present(column, value) ? value.toString() : fallback;
    }

    std::optional<QString> optText(int column) const
    {
        QVariant value;
        if (!present(column, value))
            return std::nullopt;
        return value.toString();
    }

    double real(int column, double fallback = 0.0) const
    {
        QVariant value;
        if (!present(column, value))
            return fallback;
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? number : fallback;
    }

    int integer(int column, int fallback = 0) const
    {
        QVariant value;
        if (!present(column, value))
            return fallback;
        bool ok = false;
        const int whole = value.toInt(&ok);
        if (ok)
            return whole;
        const double asReal = value.toDouble(&ok);
        return ok ? static_cast<int>(asReal) : fallback;
    }

private:
    QSqlQuery& m_query;
    QSqlRecord m_record;
};

QString originFromNotes(const std::optional<QString>& notes)
{
    if (notes) {
        const QString lower = notes->toLower();
        if (lower.contains(QLatin1String("whatsapp")) || lower.contains(QLatin1String("bot")))
            return QStringLiteral("bot_whatsapp");
    }
    return QStringLiteral("puerta");
}

} // namespace

QList<Reservation> reservations(const QSqlDatabase& db)
{
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT * FROM reservations"));
    const RowCursor row(query);
    const int id = row.column("id");
    const int code = row.column("reservation_code");
    const int guestId = row.column("guest_id");
    const int guestName = row.column("guest_name");
    const int guestPhone = row.column("guest_phone");
    const int roomId = row.column("room_id");
    const int roomNumber = row.column("room_number");
    const int checkIn = row.column("check_in_date");
    const int checkOut = row.column("check_out_date");
    const int nights = row.column("nights");
    const int adults = row.column("adults");
    const int children = row.column("children");
    const int roomRate = row.column("room_rate");
    const int totalAmount = row.column("total_amount");
    const int paidAmount = row.column("paid_amount");
    const int status = row.column("status");
    const int planId = row.column("plan_id");
    const int planName = row.column("plan_name");
    const int seasonId = row.column("season_id");
    const int seasonName = row.column("season_name");
    const int notes = row.column("notes");
    const int origin = row.column("origin");
    const int receipt = row.column("payment_receipt_path");
    const int createdAt = row.column("created_at");
    const int updatedAt = row.column("updated_at");
    const int isSynced = row.column("is_synced");

    const QString defaultGuestName = QStringLiteral("Huésped");
    const QString defaultStatus = QStringLiteral("confirmed");
    QList<Reservation> list;
    list.reserve(Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM reservations")));
    while (query.next()) {
        Reservation r;
        r.id = row.required(id, "id");
        r.reservationCode = row.required(code, "reservation_code");
        r.guestId = row.required(guestId, "guest_id");
        r.guestName = row.text(guestName, defaultGuestName);
        r.guestPhone = row.text(guestPhone);
        r.roomId = row.required(roomId, "room_id");
        r.roomNumber = row.text(roomNumber);
        r.checkInDate = row.required(checkIn, "check_in_date");
        r.checkOutDate = row.required(checkOut, "check_out_date");
        r.nights = row.integer(nights, 1);
        r.adults = row.integer(adults, 2);
        r.children = row.integer(children);
        r.roomRate = row.real(roomRate, 50.0);
        r.totalAmount = row.real(totalAmount, 50.0);
        r.paidAmount = row.real(paidAmount);
        r.status = row.text(status, defaultStatus);
        r.planId = row.optText(planId);
        r.planName = row.optText(planName);
        r.seasonId = row.optText(seasonId);
        r.seasonName = row.optText(seasonName);
        r.notes = row.optText(notes);
        QVariant stored;
        r.origin = row.present(origin, stored) ? stored.toString() : originFromNotes(r.notes);
        r.paymentReceiptPath = row.optText(receipt);
        r.createdAt = row.required(createdAt, "created_at");
        r.updatedAt = row.required(updatedAt, "updated_at");
        r.isSynced = row.integer(isSynced);
        list.append(std::move(r));
    }
    return list;
}

QList<Payment> payments(const QSqlDatabase& db)
{
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT * FROM payments"));
    const RowCursor row(query);
    const int id = row.column("id");
    const int reservationId = row.column("reservation_id");
    const int method = row.column("method");
    const int amountUsd = row.column("amount_usd");
    const int amountOriginal = row.column("amount_original");
    const int currency = row.column("currency");
    const int exchangeRate = row.column("exchange_rate");
    const int reference = row.column("reference");
    const int date = row.column("date");
    const int notes = row.column("notes");
    const int createdAt = row.column("created_at");
    const int updatedAt = row.column("updated_at");
    const int isSynced = row.column("is_synced");

    const auto requiredAmount = [&row](int column, const char* name) {
        QVariant value;
        bool ok = false;
        const double amount = row.present(column, value) ? value.toDouble(&ok) : 0.0;
        if (!ok)
            throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(name));
        return amount;
    };

    const QString defaultCurrency = QStringLiteral("USD");
    QList<Payment> list;
    list.reserve(Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM payments")));
    while (query.next()) {
        Payment p;
        p.id = row.required(id, "id");
        p.reservationId = row.required(reservationId, "reservation_id");
        p.method = row.required(method, "method");
        p.amountUsd = requiredAmount(amountUsd, "amount_usd");
        p.amountOriginal = requiredAmount(amountOriginal, "amount_original");
        p.currency = row.text(currency, defaultCurrency);
        p.exchangeRate = row.real(exchangeRate, 1.0);
        p.reference = row.optText(reference);
        p.date = row.required(date, "date");
        p.notes = row.optText(notes);
        p.createdAt = row.required(createdAt, "created_at");
        p.updatedAt = row.required(updatedAt, "updated_at");
        p.isSynced = row.integer(isSynced);
        list.append(std::move(p));
    }
    return list;
}

namespace {
// Sorts by one text key, descending, keeping table order among equal keys. The records are
// moved once, in their final order, instead of being shuffled by the sort.
template <typename T, typename Key>
void sortDescending(QList<T>& list, Key key)
{
    std::vector<qsizetype> order(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&list, &key](qsizetype a, qsizetype b) {
        return QString::compare(key(list.at(a)), key(list.at(b)), Qt::CaseSensitive) > 0;
    });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (const qsizetype index : order)
        sorted.append(std::move(list[index]));
    list = std::move(sorted);
}
} // namespace

void sortReservations(QList<Reservation>& list)
{
    sortDescending(list, [](const Reservation& r) -> const QString& { return r.checkInDate; });
}

void sortPayments(QList<Payment>& list)
{
    sortDescending(list, [](const Payment& p) -> const QString& { return p.date; });
}

} // namespace FastRows
