#include "models/Reservation.h"

#include "models/RowReader.h"

namespace {

// Rows from before the origin column: the bot marks its bookings in the notes.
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

Reservation Reservation::fromMap(const QVariantMap& row)
{
    Reservation reservation;
    reservation.id = Row::required(row, "id");
    reservation.reservationCode = Row::required(row, "reservation_code");
    reservation.guestId = Row::required(row, "guest_id");
    reservation.guestName = Row::text(row, "guest_name", QStringLiteral("Huésped"));
    reservation.guestPhone = Row::text(row, "guest_phone");
    reservation.roomId = Row::required(row, "room_id");
    reservation.roomNumber = Row::text(row, "room_number");
    reservation.checkInDate = Row::date(row, "check_in_date");
    reservation.checkOutDate = Row::date(row, "check_out_date");
    reservation.nights = Row::integer(row, "nights", 1);
    reservation.adults = Row::integer(row, "adults", 2);
    reservation.children = Row::integer(row, "children");
    reservation.roomRate = Row::real(row, "room_rate", 50.0);
    reservation.totalAmount = Row::real(row, "total_amount", 50.0);
    reservation.paidAmount = Row::real(row, "paid_amount");
    reservation.status = Row::text(row, "status", QStringLiteral("confirmed"));
    if (!isKnownStatus(reservation.status))
        Row::damaged("status", "estado desconocido");
    reservation.planId = Row::optText(row, "plan_id");
    reservation.planName = Row::optText(row, "plan_name");
    reservation.seasonId = Row::optText(row, "season_id");
    reservation.seasonName = Row::optText(row, "season_name");
    reservation.notes = Row::optText(row, "notes");
    reservation.origin = Row::text(row, "origin", originFromNotes(reservation.notes));
    reservation.paymentReceiptPath = Row::optText(row, "payment_receipt_path");
    reservation.createdAt = Row::required(row, "created_at");
    reservation.updatedAt = Row::required(row, "updated_at");
    reservation.isSynced = Row::integer(row, "is_synced");
    return reservation;
}

QVariantMap Reservation::toMap() const
{
    return {
        {QStringLiteral("id"), id.text()},
        {QStringLiteral("reservation_code"), reservationCode},
        {QStringLiteral("guest_id"), guestId.text()},
        {QStringLiteral("guest_name"), guestName},
        {QStringLiteral("guest_phone"), guestPhone},
        {QStringLiteral("room_id"), roomId},
        {QStringLiteral("room_number"), roomNumber},
        {QStringLiteral("check_in_date"), checkInDate},
        {QStringLiteral("check_out_date"), checkOutDate},
        {QStringLiteral("nights"), nights},
        {QStringLiteral("adults"), adults},
        {QStringLiteral("children"), children},
        {QStringLiteral("room_rate"), roomRate},
        {QStringLiteral("total_amount"), totalAmount},
        {QStringLiteral("paid_amount"), paidAmount},
        {QStringLiteral("status"), status},
        {QStringLiteral("plan_id"), Row::nullable(planId)},
        {QStringLiteral("plan_name"), Row::nullable(planName)},
        {QStringLiteral("season_id"), Row::nullable(seasonId)},
        {QStringLiteral("season_name"), Row::nullable(seasonName)},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("payment_receipt_path"), Row::nullable(paymentReceiptPath)},
        {QStringLiteral("created_at"), createdAt.text()},
        {QStringLiteral("updated_at"), updatedAt.text()},
        {QStringLiteral("is_synced"), isSynced},
    };
}

bool Reservation::isKnownStatus(const QString& status)
{
    static const QString known[] = {QStringLiteral("pre_reservation"), QStringLiteral("confirmed"),
                                    QStringLiteral("checked_in"),      QStringLiteral("checked_out"),
                                    QStringLiteral("cancelled"),       QStringLiteral("blocked")};
    for (const QString& one : known) {
        if (status == one)
            return true;
    }
    return false;
}

bool Reservation::isFullyPaid() const
{
    return totalAmount - paidAmount <= 0.01;
}

Reservation Reservation::copyWith(const QString& newStatus) const
{
    Reservation copy = *this;
    copy.status = newStatus;
    return copy;
}
