/*
 * Turns rows of the reservations, payments and guests tables into records, column by column, for
 * both the small reads and the threaded ones. A reader looks its column positions up once when it
 * is built; its read() then pulls the fields through a RowCursor, which may stand on the live
 * statement or on a captured row. Callers go through readOne, which adds the table and the row's
 * id to a failure; readHere wraps that in a loop over a whole statement. The text caches change
 * with every row read and have no lock, so a reader belongs to one thread at a time.
 */
#pragma once

#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/RowReader.h"
#include "providers/DayTexts.h"
#include "providers/FastRowsStatement.h"
#include "providers/SharedTexts.h"

#include <QList>

#include <optional>

// The record readers of the large tables: each fills one record from a row read by column
// position, with exactly the defaults and failures of the record's fromMap.
namespace FastRows {

// A stay stored without its origin came by the bot when its notes say so.
inline QString originFromNotes(const std::optional<QString>& notes)
{
    // Without notes the answer is "puerta". The match is on lower-cased substrings, so "Reserva
    // por WhatsApp" gives "bot_whatsapp", while empty notes match neither word and also give
    // "puerta".
    if (notes) {
        const QString lower = notes->toLower();
        if (lower.contains(QLatin1String("whatsapp")) || lower.contains(QLatin1String("bot")))
            return QStringLiteral("bot_whatsapp");
    }
    return QStringLiteral("puerta");
}


// Each reader finds its columns in the statement once, then fills one record per row. Its text
// caches carry over from row to row, so the rows must come to it in table order.
class ReservationReader {
public:
    // The name readOne puts into the failure of a row.
    static constexpr const char* kTable = "reservations";
    // The positions hold for rows of this statement and for batches captured from it; a statement
    // with its columns in another order needs a reader of its own.
    explicit ReservationReader(const Statement& statement)
        : id(statement.column("id")), code(statement.column("reservation_code")),
          guestId(statement.column("guest_id")), guestName(statement.column("guest_name")),
          guestPhone(statement.column("guest_phone")), roomId(statement.column("room_id")),
          roomNumber(statement.column("room_number")), checkIn(statement.column("check_in_date")),
          checkOut(statement.column("check_out_date")), nights(statement.column("nights")),
          adults(statement.column("adults")), children(statement.column("children")),
          roomRate(statement.column("room_rate")), totalAmount(statement.column("total_amount")),
          paidAmount(statement.column("paid_amount")), status(statement.column("status")),
          planId(statement.column("plan_id")), planName(statement.column("plan_name")),
          seasonId(statement.column("season_id")), seasonName(statement.column("season_name")),
          notes(statement.column("notes")), origin(statement.column("origin")),
          receipt(statement.column("payment_receipt_path")), createdAt(statement.column("created_at")),
          updatedAt(statement.column("updated_at")), isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Reservation& r)
    {
        // Read before the other fields because readOne takes record.id for its message: a failure
        // further down then names the right stay.
        r.id = row.id(id, "id");
        r.reservationCode = row.required(code, "reservation_code");
        r.guestId = row.id(guestId, "guest_id");
        r.guestName = row.text(guestName, defaultGuestName, &guestNames);
        r.guestPhone = row.text(guestPhone, QString(), &guestPhones);
        r.roomId = row.required(roomId, "room_id", &roomIds);
        r.roomNumber = row.text(roomNumber, QString(), &roomNumbers);
        r.checkInDate = row.required(checkIn, "check_in_date", &checkIns);
        // The text is also the key the list is sorted by, so a value that is no date is reported
        // here, before any ordering relies on it.
        if (!Row::isDate(r.checkInDate))
            row.damaged(checkIn, "no es una fecha");
        r.checkOutDate = row.required(checkOut, "check_out_date", &checkOuts);
        if (!Row::isDate(r.checkOutDate))
            row.damaged(checkOut, "no es una fecha");
        // The fallbacks here and below have to stay equal to those of fromMap: 1 night, 2 adults,
        // 50.0 for both the rate and the total.
        r.nights = row.integer(nights, 1);
        r.adults = row.integer(adults, 2);
        r.children = row.integer(children);
        r.roomRate = row.real(roomRate, 50.0);
        r.totalAmount = row.real(totalAmount, 50.0);
        r.paidAmount = row.real(paidAmount);
        r.status = row.text(status, defaultStatus, &states);
        // Checked after the fallback has been applied, so defaultStatus itself has to remain a
        // status that isKnownStatus accepts.
        if (!Reservation::isKnownStatus(r.status))
            row.damaged(status, "estado desconocido");
        r.planId = row.optText(planId, &planIds);
        r.planName = row.optText(planName, &planNames);
        r.seasonId = row.optText(seasonId, &seasonIds);
        r.seasonName = row.optText(seasonName, &seasonNames);
        // Has to come before the origin, which may be worked out from these notes.
        r.notes = row.optText(notes);
        // The choice rests on the stored type, not on the text: an origin stored as an empty
        // string is not NULL, so it is read as it stands and the notes are not consulted.
        const int originType = row.typeOf(origin);
        r.origin = originType != SQLITE_NULL ? row.string(origin, originType, &origins) : originFromNotes(r.notes);
        r.paymentReceiptPath = row.optText(receipt);
        r.createdAt = row.stamp(createdAt, "created_at");
        // Needs createdAt filled first, since it is handed both that column and its finished text
        // in order to share the text when the two stamps agree.
        r.updatedAt = row.stampOrSame(updatedAt, "updated_at", createdAt, r.createdAt);
        r.isSynced = row.integer(isSynced);
    }

private:
    const int id, code, guestId, guestName, guestPhone, roomId, roomNumber, checkIn, checkOut, nights, adults,
        children, roomRate, totalAmount, paidAmount, status, planId, planName, seasonId, seasonName, notes, origin,
        receipt, createdAt, updatedAt, isSynced;

    // Shared across the whole table: the rooms, states, origins, plans and seasons (a handful
    // of values each), the days, and a guest's name and phone (a guest's stays lie apart in
    // table order). An unchanged stay's update stamp shares its creation stamp.
    SharedTexts roomIds, roomNumbers, states, planIds, planNames, seasonIds, seasonNames, origins;
    SharedTexts guestNames, guestPhones;
    DayTexts checkIns, checkOuts;

    // Built once per reader, so that a row lacking the value takes a copy of a ready QString,
    // which shares its data.
    const QString defaultGuestName = QStringLiteral("Huésped");
    const QString defaultStatus = QStringLiteral("confirmed");
};

// Fills payments. Unlike a stay's rate and total, a payment's two amounts have no fallback: a
// missing one fails the row.
class PaymentReader {
public:
    static constexpr const char* kTable = "payments";
    explicit PaymentReader(const Statement& statement)
        : id(statement.column("id")), reservationId(statement.column("reservation_id")),
          method(statement.column("method")), amountUsd(statement.column("amount_usd")),
          amountOriginal(statement.column("amount_original")), currency(statement.column("currency")),
          exchangeRate(statement.column("exchange_rate")), reference(statement.column("reference")),
          date(statement.column("date")), notes(statement.column("notes")),
          createdAt(statement.column("created_at")), updatedAt(statement.column("updated_at")),
          isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Payment& p)
    {
        p.id = row.id(id, "id");
        p.reservationId = row.id(reservationId, "reservation_id");
        p.method = row.required(method, "method", &methods);
        p.amountUsd = requiredAmount(row, amountUsd, "amount_usd");
        p.amountOriginal = requiredAmount(row, amountOriginal, "amount_original");
        p.currency = row.text(currency, defaultCurrency, &currencies);
        // Goes with the default currency: a payment with neither currency nor rate reads as USD at
        // 1.0.
        p.exchangeRate = row.real(exchangeRate, 1.0);
        p.reference = row.optText(reference);
        p.date = row.required(date, "date", &dates);
        if (!Row::isDate(p.date))
            row.damaged(date, "no es una fecha");
        p.notes = row.optText(notes);
        p.createdAt = row.stamp(createdAt, "created_at");
        p.updatedAt = row.stampOrSame(updatedAt, "updated_at", createdAt, p.createdAt);
        p.isSynced = row.integer(isSynced);
    }

private:
    // Only NULL is refused; a stored 0 is an amount like any other and passes. The name is passed
    // along because the position would mean nothing in the message, and readOne adds the table and
    // id later.
    template <typename Source>
    static double requiredAmount(const RowCursor<Source>& row, int column, const char* name)
    {
        if (row.typeOf(column) == SQLITE_NULL)
            throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(name));
        return row.number(column);
    }

    const int id, reservationId, method, amountUsd, amountOriginal, currency, exchangeRate, reference, date, notes,
        createdAt, updatedAt, isSynced;

    // The few methods and currencies and the days are shared across the table. An unchanged
    // payment's update stamp shares its creation stamp.
    SharedTexts methods, currencies;
    DayTexts dates;

    const QString defaultCurrency = QStringLiteral("USD");
};

// Fills guests. First names, document types and nationalities go through caches, while last names,
// document numbers and contact details are read without one. The birth date gets no date check
// here, unlike the dates of stays and payments.
class GuestReader {
public:
    static constexpr const char* kTable = "guests";
    explicit GuestReader(const Statement& statement)
        : id(statement.column("id")), firstName(statement.column("first_name")),
          lastName(statement.column("last_name")), documentType(statement.column("document_type")),
          documentNumber(statement.column("document_number")), email(statement.column("email")),
          phone(statement.column("phone")), nationality(statement.column("nationality")),
          address(statement.column("address")), isVip(statement.column("is_vip")), notes(statement.column("notes")),
          allergies(statement.column("allergies")), dietaryPreference(statement.column("dietary_preference")),
          specialConditions(statement.column("special_conditions")), birthDate(statement.column("birth_date")),
          createdAt(statement.column("created_at")), updatedAt(statement.column("updated_at")),
          isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Guest& g)
    {
        g.id = row.required(id, "id");
        g.firstName = row.required(firstName, "first_name", &firstNames);
        g.lastName = row.required(lastName, "last_name");
        g.documentType = row.text(documentType, defaultDocumentType, &documentTypes);
        g.documentNumber = row.required(documentNumber, "document_number");
        g.email = row.text(email);
        g.phone = row.text(phone);
        g.nationality = row.text(nationality, defaultNationality, &nationalities);
        g.address = row.optText(address);
        g.isVip = row.flag(isVip, false);
        g.notes = row.optText(notes);
        g.allergies = row.optText(allergies);
        g.dietaryPreference = row.optText(dietaryPreference);
        g.specialConditions = row.optText(specialConditions);
        g.birthDate = row.optText(birthDate);
        g.createdAt = row.required(createdAt, "created_at");
        // Compared with the creation stamp already in the record, so createdAt must be read before
        // it.
        g.updatedAt = row.requiredOrSame(updatedAt, "updated_at", g.createdAt);
        g.isSynced = row.integer(isSynced);
    }

private:
    const int id, firstName, lastName, documentType, documentNumber, email, phone, nationality, address, isVip, notes,
        allergies, dietaryPreference, specialConditions, birthDate, createdAt, updatedAt, isSynced;

    SharedTexts firstNames, documentTypes, nationalities;
    const QString defaultDocumentType = QStringLiteral("V");
    const QString defaultNationality = QStringLiteral("Venezolana");
};

// One row into its record; a failure names the table and the row's id, as the queries' lists do.
template <typename Reader, typename Source, typename T>
void readOne(Reader& reader, const RowCursor<Source>& row, T& record)
{
    // Only a RecordError is reworded; anything else, such as a failed allocation, passes through
    // unchanged. The record is left partly filled after a failure, so callers must not use it.
    try {
        reader.read(row, record);
    } catch (const RecordError& error) {
        // If the id itself could not be read, this is whatever id the record held before the call.
        throw RecordError::inRow(error, Reader::kTable, record.id);
    }
}

// Every row of `statement` into a record of `list`, on this thread.
template <typename Reader, typename T>
void readHere(Statement& statement, QList<T>& list)
{
    // Appends to the list without clearing it, so a caller that wants just these rows passes an
    // empty one. A statement without rows leaves the list as it was.
    Reader reader(statement);
    const ColumnNames names = namesOf(statement);
    const RowCursor<Statement> row(statement, names);
    // One cursor serves the whole loop: it reads whichever row the statement stands on, and next()
    // moves that on.
    while (statement.next()) {
        // The record is built in its final place rather than copied in. When a row fails, its
        // unfinished record stays at the end of the list and the exception ends the read.
        readOne(reader, row, list.emplace_back());
    }
}

} // namespace FastRows
