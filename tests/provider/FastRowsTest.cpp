#include "ProviderFixture.h"

#include "providers/FastRows.h"
#include "providers/StoreSnapshot.h"
#include "support/TestRegistry.h"

#include <QSqlRecord>

using namespace ProviderFixture;

// The full load's position-based readers must give exactly what the records' own fromMap
// gives for the same row: the same values, the same defaults, the same failures.
class FastRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void reservationRowsMatchFromMap_data();
    void reservationRowsMatchFromMap();
    void paymentRowsMatchFromMap_data();
    void paymentRowsMatchFromMap();
    void listsAreOrderedLikeTheQueries();
};

namespace {

using Columns = QList<QPair<QString, QString>>; // column, SQL literal

// Recreates `table` without constraints, so that any value (NULL included) can be stored,
// and inserts one row: `base` with `overrides` applied.
void oneLooseRow(const QString& table, Columns base, const Columns& overrides)
{
    for (const auto& [column, literal] : overrides) {
        for (auto& entry : base) {
            if (entry.first == column)
                entry.second = literal;
        }
    }
    QStringList names;
    QStringList values;
    for (const auto& [column, literal] : base) {
        names << column;
        values << literal;
    }
    exec(QStringLiteral("DROP TABLE %1").arg(table));
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, names.join(QLatin1Char(','))));
    exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
}

template <typename Read>
QString outcome(Read read)
{
    try {
        const auto list = onDatabase([read](QSqlDatabase& db) { return read(db); });
        if (list.size() != 1)
            return QStringLiteral("rows: %1").arg(list.size());
        const QVariantMap row = list.first().toMap();
        QStringList parts;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + (it->isNull() ? QStringLiteral("<null>") : it->toString());
        return parts.join(QLatin1Char('|'));
    } catch (const std::exception& error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

const Columns kReservation{
    {"id", "'r1'"}, {"reservation_code", "'RES-2026-001'"}, {"guest_id", "'g1'"}, {"guest_name", "'Ana Pérez'"},
    {"guest_phone", "'+58414'"}, {"room_id", "'h1'"}, {"room_number", "'101'"}, {"check_in_date", "'2026-01-02'"},
    {"check_out_date", "'2026-01-04'"}, {"nights", "2"}, {"adults", "2"}, {"children", "1"}, {"room_rate", "45.5"},
    {"total_amount", "91.0"}, {"paid_amount", "20"}, {"status", "'confirmed'"}, {"plan_id", "'p1'"},
    {"plan_name", "'Desayuno'"}, {"season_id", "'s1'"}, {"season_name", "'Alta'"}, {"notes", "'Cliente frecuente'"},
    {"origin", "'puerta'"}, {"payment_receipt_path", "NULL"}, {"created_at", "'2025-12-01T10:00:00.000'"},
    {"updated_at", "'2025-12-02T10:00:00.000'"}, {"is_synced", "0"},
};

const Columns kPayment{
    {"id", "'p1'"}, {"reservation_id", "'r1'"}, {"method", "'Zelle'"}, {"amount_usd", "20"},
    {"amount_original", "20.0"}, {"currency", "'USD'"}, {"exchange_rate", "1.0"}, {"reference", "'ABC'"},
    {"date", "'2026-01-02'"}, {"notes", "NULL"}, {"created_at", "'2026-01-02T10:00:00.000'"},
    {"updated_at", "'2026-01-02T10:00:00.000'"}, {"is_synced", "0"},
};

} // namespace

Q_DECLARE_METATYPE(Columns)

void FastRowsTest::initTestCase()
{
    useTestCredentialService();
}

void FastRowsTest::reservationRowsMatchFromMap_data()
{
    QTest::addColumn<Columns>("overrides");
    QTest::newRow("plain") << Columns{};
    QTest::newRow("every optional NULL")
        << Columns{{"guest_name", "NULL"}, {"guest_phone", "NULL"}, {"room_number", "NULL"}, {"nights", "NULL"},
                   {"adults", "NULL"}, {"children", "NULL"}, {"room_rate", "NULL"}, {"total_amount", "NULL"},
                   {"paid_amount", "NULL"}, {"status", "NULL"}, {"plan_id", "NULL"}, {"plan_name", "NULL"},
                   {"season_id", "NULL"}, {"season_name", "NULL"}, {"notes", "NULL"}, {"origin", "NULL"},
                   {"is_synced", "NULL"}};
    QTest::newRow("origin from notes: whatsapp") << Columns{{"origin", "NULL"}, {"notes", "'Vino por WhatsApp'"}};
    QTest::newRow("origin from notes: bot") << Columns{{"origin", "NULL"}, {"notes", "'Creada por el BOT'"}};
    QTest::newRow("stored origin wins") << Columns{{"origin", "'puerta'"}, {"notes", "'whatsapp'"}};
    QTest::newRow("numbers as text and reals") << Columns{{"nights", "'3'"}, {"adults", "2.7"}, {"children", "'x'"},
                                                          {"room_rate", "'abc'"}, {"total_amount", "'12.5'"}};
    QTest::newRow("empty texts stay empty") << Columns{{"guest_name", "''"}, {"status", "''"}};
    QTest::newRow("integer id") << Columns{{"id", "42"}};
    QTest::newRow("missing required") << Columns{{"guest_id", "NULL"}};
    QTest::newRow("missing stamp") << Columns{{"updated_at", "NULL"}};
}

void FastRowsTest::reservationRowsMatchFromMap()
{
    QFETCH(Columns, overrides);
    Environment env;
    oneLooseRow(QStringLiteral("reservations"), kReservation, overrides);
    const QString expected =
        outcome([](const QSqlDatabase& db) { return Queries::getReservations(db, QString(), QStringLiteral("all")); });
    QCOMPARE(outcome([](const QSqlDatabase& db) { return FastRows::reservations(db); }), expected);
}

void FastRowsTest::paymentRowsMatchFromMap_data()
{
    QTest::addColumn<Columns>("overrides");
    QTest::newRow("plain") << Columns{};
    QTest::newRow("optional NULL") << Columns{{"currency", "NULL"}, {"exchange_rate", "NULL"}, {"reference", "NULL"},
                                              {"notes", "NULL"}, {"is_synced", "NULL"}};
    QTest::newRow("amount as text") << Columns{{"amount_usd", "'15.25'"}};
    QTest::newRow("amount not a number") << Columns{{"amount_original", "'mucho'"}};
    QTest::newRow("amount missing") << Columns{{"amount_usd", "NULL"}};
    QTest::newRow("method missing") << Columns{{"method", "NULL"}};
    QTest::newRow("rate as text") << Columns{{"exchange_rate", "'x'"}};
}

void FastRowsTest::paymentRowsMatchFromMap()
{
    QFETCH(Columns, overrides);
    Environment env;
    oneLooseRow(QStringLiteral("payments"), kPayment, overrides);
    const QString expected = outcome([](const QSqlDatabase& db) { return Queries::getPayments(db); });
    QCOMPARE(outcome([](const QSqlDatabase& db) { return FastRows::payments(db); }), expected);
}

void FastRowsTest::listsAreOrderedLikeTheQueries()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    exec(QStringLiteral("DELETE FROM payments"));
    const QStringList dates{"2026-03-01", "2025-12-31", "2026-03-01", "2026-07-15", "2024-01-01"};
    for (int i = 0; i < dates.size(); ++i) {
        exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, room_number, "
                            "check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, "
                            "paid_amount, status, created_at, updated_at, is_synced) VALUES (?, ?, 'g', 'G', '', 'h', "
                            "'1', ?, ?, 1, 1, 0, 1, 1, 0, 'confirmed', 'c', 'u', 0)"),
             {QStringLiteral("r%1").arg(i), QStringLiteral("C%1").arg(i), dates.at(i), dates.at(i)});
        exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                            "exchange_rate, date, created_at, updated_at, is_synced) VALUES (?, 'r', 'Zelle', 1, 1, "
                            "'USD', 1, ?, 'c', 'u', 0)"),
             {QStringLiteral("p%1").arg(i), dates.at(i)});
    }
    const auto reservations = onDatabase([](QSqlDatabase& db) { return StoreSnapshot::readReservations(db); });
    const auto payments = onDatabase([](QSqlDatabase& db) { return StoreSnapshot::readPayments(db); });
    QStringList reservationDates;
    for (const Reservation& r : reservations)
        reservationDates << r.checkInDate;
    QStringList paymentIds;
    for (const Payment& p : payments)
        paymentIds << p.id;
    QCOMPARE(reservationDates, QStringList({"2026-07-15", "2026-03-01", "2026-03-01", "2025-12-31", "2024-01-01"}));
    // Equal dates keep table order.
    QCOMPARE(paymentIds, QStringList({"p3", "p0", "p2", "p1", "p4"}));
}

TAVELO_TEST(FastRowsTest)
#include "FastRowsTest.moc"
