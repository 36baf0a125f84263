/*
 * Exercises the overlap rule on plain Reservation values, with no database or store behind it. The
 * conflict_data rows feed conflict() a list of stays, a requested date range and an id to ignore,
 * and name the id that must come back. Ranges are half-open: the check-in night is held and the
 * check-out day is free. The last test pins the Spanish refusal text built from a stay.
 */
#include "providers/StayOverlap.h"
#include "support/TestRegistry.h"

#include <QTest>

// One stay or block a night per room, with same-day turnover.
class StayOverlapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conflict_data();
    void conflict();
    void refusalNamesTheStay();
};

namespace {
// The room text fills both roomId and roomNumber, so a test can look a stay up by id and still
// read the number in a message. The code is the prefix plus the id: "7" becomes "RES-2027-7".
Reservation stay(const QString& id, const QString& room, const QString& in, const QString& out,
                 const QString& status = QStringLiteral("confirmed"))
{
    Reservation r;
    r.id = id;
    r.reservationCode = QStringLiteral("RES-2027-") + id;
    r.roomId = room;
    r.roomNumber = room;
    r.checkInDate = in;
    r.checkOutDate = out;
    r.status = status;
    return r;
}
} // namespace

void StayOverlapTest::conflict_data()
{
    QTest::addColumn<QList<Reservation>>("stays");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QString>("expected"); // id of the conflict, empty for none

    // Holds the nights of 10, 11 and 12 March. The check-out carries a time part while the
    // check-in does not, so the rows built on this stay also prove that both date forms are read.
    const QList<Reservation> one{stay(QStringLiteral("a"), QStringLiteral("101"), QStringLiteral("2027-03-10"),
                                      QStringLiteral("2027-03-13T00:00:00"))};
    QTest::newRow("same nights") << one << "2027-03-10" << "2027-03-13" << "" << "a";
    QTest::newRow("inside") << one << "2027-03-11" << "2027-03-12" << "" << "a";
    QTest::newRow("around") << one << "2027-03-01" << "2027-03-20" << "" << "a";
    QTest::newRow("last night shared") << one << "2027-03-12" << "2027-03-15" << "" << "a";
    QTest::newRow("first night shared") << one << "2027-03-08" << "2027-03-11" << "" << "a";
    // The stay ends on the 13th and the request starts on the 13th: they touch without sharing a
    // night.
    QTest::newRow("arrives on its check-out day") << one << "2027-03-13" << "2027-03-15" << "" << "";
    QTest::newRow("leaves on its check-in day") << one << "2027-03-07" << "2027-03-10" << "" << "";
    // The ignored id lets a stay be edited without clashing with its own stored copy.
    QTest::newRow("the stay itself, moved") << one << "2027-03-10" << "2027-03-13" << "a" << "";

    // Only roomId changes; roomNumber stays "101", so the match must be made on the id.
    QList<Reservation> other = one;
    other[0].roomId = QStringLiteral("102");
    QTest::newRow("another room") << other << "2027-03-10" << "2027-03-13" << "" << "";
    for (const char* status : {"cancelled", "checked_out"}) {
        QList<Reservation> freed = one;
        freed[0].status = QString::fromLatin1(status);
        QTest::newRow(status) << freed << "2027-03-10" << "2027-03-13" << "" << "";
    }
    // The request for the 12th to the 14th shares just the night of the 12th, which is enough when
    // the status still holds the room.
    for (const char* status : {"blocked", "pre_reservation", "checked_in"}) {
        QList<Reservation> holding = one;
        holding[0].status = QString::fromLatin1(status);
        QTest::newRow(status) << holding << "2027-03-12" << "2027-03-14" << "" << "a";
    }
    const QList<Reservation> two{one.first(), stay(QStringLiteral("b"), QStringLiteral("101"),
                                                   QStringLiteral("2027-03-13"), QStringLiteral("2027-03-16"))};
    // Stay a is over by the 13th; the night of the 15th belongs to b, so the search must go past
    // the first stay.
    QTest::newRow("second stay") << two << "2027-03-15" << "2027-03-17" << "" << "b";
    QTest::newRow("between back-to-back stays") << two << "2027-03-16" << "2027-03-17" << "" << "";
}

void StayOverlapTest::conflict()
{
    QFETCH(QList<Reservation>, stays);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, ignore);
    QFETCH(QString, expected);
    const auto found = StayOverlap::conflict(stays, QStringLiteral("101"), QDate::fromString(in, Qt::ISODate),
                                             QDate::fromString(out, Qt::ISODate), ignore);
    // No conflict becomes a null QString, which compares equal to the empty text in the rows.
    QCOMPARE(found ? found->id.text() : QString(), expected);
}

void StayOverlapTest::refusalNamesTheStay()
{
    // The "blocked" status is what selects the "está bloqueada" wording checked below.
    const Reservation block = stay(QStringLiteral("7"), QStringLiteral("202"), QStringLiteral("2027-07-01"),
                                   QStringLiteral("2027-07-04"), QStringLiteral("blocked"));
    QCOMPARE(StayOverlap::refusal(block),
             QStringLiteral("La habitación 202 está bloqueada del 2027-07-01 al 2027-07-04 (RES-2027-7). Elija otras "
                            "fechas u otra habitación."));
}

TAVELO_TEST(StayOverlapTest)
#include "StayOverlapTest.moc"
