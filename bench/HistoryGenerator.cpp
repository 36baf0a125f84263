/*
 * Fills an open hotel database with a reproducible pattern of rooms, guests, stays, folio lines
 * and payments, and supplies the shared database, outside-service clients and bot API options that
 * benchmarks run on. Everything but the ids and the dates derives from running counters, so two
 * runs of one size differ only there and in how far they reach back from today. generateHistory
 * writes parent lists first, then walks room by room, and commits once at the end. The rest is
 * process-wide state made on first use: useBenchSandbox must run before benchPeers, whose result
 * is a copy of the clients made so far.
 */
#include "HistoryGenerator.h"

#include "clients/AiService.h"
#include "clients/BackgroundSyncService.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "models/Uuid.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace {

// One prepared INSERT reused for every row of a table; columns taken from the first row form.
class RowInserter {
public:
    RowInserter(const QSqlDatabase& db, QString table) : m_db(db), m_table(std::move(table)) {}

    void insert(const QVariantMap& row)
    {
        // The first row fixes the column list and the prepared text. Later rows are bound by
        // column name: a key missing from one of them binds an invalid QVariant, which is NULL,
        // and a key the first row lacked is dropped silently.
        if (m_columns.isEmpty()) {
            m_columns = row.keys();
            QStringList marks;
            for (qsizetype i = 0; i < m_columns.size(); ++i)
                marks << QStringLiteral("?");
            m_query = Sql::prepare(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(m_table, m_columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        }
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            m_query.bindValue(int(i), row.value(m_columns.at(i)));
        // A failed row throws out of generateHistory before its commit is reached.
        if (!m_query.exec())
            throw DatabaseError(m_query.lastError().text());
    }

private:
    // Held by reference, so the caller's connection object must outlive the inserter.
    const QSqlDatabase& m_db;
    QString m_table;
    QStringList m_columns;
    QSqlQuery m_query;
};

// The generator indexes these four tables with literal moduli (10, 10, 4 and 5), so a change in a
// table's length needs the same change there.
const char* const kFirstNames[] = {"Ana", "Luis", "María", "José", "Carmen", "Pedro", "Lucía", "Jorge", "Elena", "Diego"};
const char* const kLastNames[] = {"Pérez", "González", "Rodríguez", "Hernández", "García",
                                  "Martínez", "López", "Díaz", "Suárez", "Rojas"};
const char* const kMethods[] = {"USD Efectivo", "Zelle", "Pago Móvil (VES)", "Punto de Venta (VES)"};
// Repeated entries act as weights: of five consecutive stays three are checked out, one is
// cancelled and one confirmed, whatever their dates.
const char* const kStatuses[] = {"checked_out", "checked_out", "checked_out", "cancelled", "confirmed"};

} // namespace

HistoryCounts generateHistory(const QSqlDatabase& db, const HistorySize& size)
{
    // Copies of a QSqlDatabase share one connection, so the rows written through `db` below belong
    // to the transaction begun on this copy.
    QSqlDatabase handle = db;
    Sql::Transaction transaction(handle);
    const QString stamp = QStringLiteral("2016-01-01T09:00:00.000");

    QList<Room> rooms = Queries::getRooms(db);
    RowInserter roomRows(db, QStringLiteral("rooms"));
    // Tops up what the database already holds: with 10 rooms and a target of 40 it adds H001 to
    // H030, and with 40 or more it adds nothing. The first room is the template for all other
    // fields, so at least one must exist.
    for (int number = 1; rooms.size() < size.rooms; ++number) {
        Room room = rooms.first();
        room.id = newUuid();
        room.roomNumber = QStringLiteral("H%1").arg(number, 3, 10, QLatin1Char('0'));
        roomRows.insert(room.toMap());
        rooms.append(room);
    }

    QList<Guest> guests;
    RowInserter guestRows(db, QStringLiteral("guests"));
    for (int i = 0; i < size.guests; ++i) {
        Guest guest;
        guest.id = newUuid();
        guest.firstName = QString::fromUtf8(kFirstNames[i % 10]);
        // The last name moves on every ten guests, so the name pairs repeat after 100 and the
        // serial suffix keeps them apart: guest 37 is "Jorge Hernández 37".
        guest.lastName = QString::fromUtf8(kLastNames[(i / 10) % 10]) + QStringLiteral(" %1").arg(i);
        guest.documentNumber = QString::number(10'000'000 + i);
        guest.email = QStringLiteral("huesped%1@example.com").arg(i);
        guest.phone = QStringLiteral("+58414%1").arg(1'000'000 + i);
        guest.createdAt = stamp;
        guest.updatedAt = stamp;
        guestRows.insert(guest.toMap());
        guests.append(guest);
    }

    RowInserter reservationRows(db, QStringLiteral("reservations"));
    RowInserter folioRows(db, QStringLiteral("folio_items"));
    RowInserter paymentRows(db, QStringLiteral("payments"));
    HistoryCounts counts;
    // Each room's stays follow one another up to today: a history is what has happened, and
    // the stays still to come are the few that reach today.
    const QDate today = QDate::currentDate();
    // Stays last 1 to 4 nights, followed by a gap of 0 to 2 days. Serials 0 to 3 take 1, 3, 5 and
    // 4 days in all; the average is 3.5, so 1000 stays cover about 3500 days.
    const auto nightsOf = [](int serial) { return 1 + (serial % 4); };
    const auto stepOf = [&nightsOf](int serial) { return nightsOf(serial) + serial % 3; };
    // Runs on across rooms instead of restarting, which keeps reservation codes distinct and
    // spreads the guests over all rooms.
    int serial = 0;
    for (const Room& room : std::as_const(rooms)) {
        // Sums the very steps the loop below will take, so the walk ends exactly on today. For
        // serials 0 to 3 the span is 13: check-ins fall 13, 12, 9 and 4 days ago, and the last
        // stay ends today.
        qint64 span = 0;
        for (int i = 0; i < size.reservationsPerRoom; ++i)
            span += stepOf(serial + i);
        QDate checkIn = today.addDays(-span);
        for (int i = 0; i < size.reservationsPerRoom; ++i, ++serial) {
            const int nights = nightsOf(serial);
            // Needs at least one guest whenever there are stays, as the modulo would otherwise
            // divide by zero. With the default 5000 guests and 40 rooms each guest gets 8 stays.
            const Guest& guest = guests.at(serial % guests.size());
            Reservation reservation;
            reservation.id = newUuid();
            // Five digits is a minimum width: from the 100000th stay on the code simply grows
            // longer.
            reservation.reservationCode = QStringLiteral("RES-%1-%2").arg(checkIn.year()).arg(serial + 1, 5, 10, QLatin1Char('0'));
            reservation.guestId = guest.id;
            reservation.guestName = guest.fullName();
            reservation.guestPhone = guest.phone;
            reservation.roomId = room.id;
            reservation.roomNumber = room.roomNumber;
            reservation.checkInDate = checkIn.toString(Qt::ISODate);
            reservation.checkOutDate = checkIn.addDays(nights).toString(Qt::ISODate);
            reservation.nights = nights;
            reservation.roomRate = 45.0 + (serial % 5) * 5.0;
            reservation.status = QString::fromLatin1(kStatuses[serial % 5]);
            reservation.createdAt = reservation.checkInDate + QStringLiteral("T10:00:00.000");
            reservation.updatedAt = reservation.createdAt;

            // Gathered from the folio lines, then used for the payments and the reservation
            // itself. Serial 1 has 2 nights at 50, so with four lines it comes to 100 + 4.5 + 9 +
            // 13.5 = 127, paid in two halves of 63.5.
            double total = 0.0;
            for (int line = 0; line < size.folioItemsPerReservation; ++line) {
                FolioItem item;
                item.id = newUuid();
                item.reservationId = reservation.id;
                item.category = line == 0 ? QStringLiteral("Hospedaje") : QStringLiteral("Consumo");
                item.description = line == 0 ? QStringLiteral("Hospedaje %1 noches").arg(nights)
                                             : QStringLiteral("Servicio %1").arg(line);
                item.quantity = line == 0 ? nights : 1;
                item.unitPrice = line == 0 ? reservation.roomRate : 4.5 * line;
                item.total = item.quantity * item.unitPrice;
                item.date = reservation.checkInDate;
                item.createdAt = reservation.createdAt;
                item.updatedAt = reservation.createdAt;
                folioRows.insert(item.toMap());
                total += item.total;
                ++counts.folioItems;
            }

            const int paymentCount = 1 + (serial % 2);
            for (int p = 0; p < paymentCount; ++p) {
                Payment payment;
                payment.id = newUuid();
                payment.reservationId = reservation.id;
                payment.method = QString::fromUtf8(kMethods[(serial + p) % 4]);
                payment.amountUsd = total / paymentCount;
                payment.amountOriginal = payment.amountUsd;
                payment.date = reservation.checkInDate;
                payment.createdAt = reservation.createdAt;
                payment.updatedAt = reservation.createdAt;
                paymentRows.insert(payment.toMap());
                ++counts.payments;
            }

            reservation.totalAmount = total;
            reservation.paidAmount = total;
            // Written after its folio lines and payments, because its amounts are known only once
            // the lines are summed.
            reservationRows.insert(reservation.toMap());
            ++counts.reservations;
            // Must use the serial of the stay just written, before the loop header advances it, or
            // the dates drift from the span computed above.
            checkIn = checkIn.addDays(stepOf(serial));
        }
    }
    transaction.commit();

    // Rooms and guests include those present beforehand; the other three counts cover only the
    // rows inserted here.
    counts.rooms = rooms.size();
    counts.guests = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM guests"));
    return counts;
}

namespace {
// One shared instance: useBenchSandbox fills it through this reference, while benchPeers hands out
// copies.
StorePeers& benchClients()
{
    static StorePeers clients;
    return clients;
}
} // namespace

QString benchClosedAddress()
{
    return QStringLiteral("http://127.0.0.1:9");
}

StorePeers benchPeers()
{
    return benchClients();
}

namespace {
AppDatabase* g_benchDatabase = nullptr;
CredentialStore* g_benchCredentials = nullptr;
}

AppDatabase& benchDatabase()
{
    // Creation takes no lock, so the first call must not race with another thread's.
    if (!g_benchDatabase) {
        // The bench's keyring entries stay apart from the program's.
        CredentialStore::Options credentials;
        credentials.service = QStringLiteral("velmora-bench");
        g_benchCredentials = new CredentialStore(std::move(credentials));
        g_benchDatabase = new AppDatabase(*g_benchCredentials);
        // Qt runs this while the application object is being destroyed. The database goes first,
        // since it was built on the credential store.
        qAddPostRoutine([] {
            delete std::exchange(g_benchDatabase, nullptr);
            delete std::exchange(g_benchCredentials, nullptr);
        });
    }
    return *g_benchDatabase;
}

void useBenchSandbox(const QString& appDataPath)
{
    // Set before anything below is built, because Qt's standard paths read this variable on Linux
    // when they are asked for the data folder.
    qputenv("XDG_DATA_HOME", appDataPath.toUtf8());
    // Made once, with the application as their parent, like the program's own for its window.
    StorePeers& clients = benchClients();
    // A second call still changes the folder variable but keeps the clients already made.
    if (!clients.gateway) {
        QObject* app = QCoreApplication::instance();
        const QString closed = benchClosedAddress();
        clients.gateway = new EvolutionService(benchDatabase(), closed, QString::fromLatin1(kBenchGatewayKey), app);
        clients.ai = new AiService(app);
        clients.rate = new OfficialRateService(QUrl(closed), OfficialRateService::defaultTimeoutMs, app);
        clients.sync = new BackgroundSyncService(
            benchDatabase(), BackgroundSyncService::Options{closed + QStringLiteral("/admin/api")}, app);
    }
}

LocalBotApiService::Options benchLocalApi()
{
    LocalBotApiService::Options options;
    options.firstPort = 0;
    options.lastPort = 0;
    // The fresh setup has to come before searchPath is cleared, as assigning it afterwards would
    // overwrite that flag.
    options.tunnel = LocalBotApiService::TunnelSetup();
    options.tunnel.searchPath = false;
    return options;
}
