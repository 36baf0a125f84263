#include "providers/RackIndex.h"
#include "support/TestRegistry.h"

#include <QTest>

// Which stay the rack shows in a room's day.
class RackIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void storedDates_data();
    void storedDates();
};

namespace {
Reservation stay(const QString& id, const QString& room, const QString& in, const QString& out,
                 const QString& status = QStringLiteral("confirmed"))
{
    Reservation r;
    r.id = id;
    r.roomId = room;
    r.checkInDate = in;
    r.checkOutDate = out;
    r.status = status;
    return r;
}
} // namespace

void RackIndexTest::lookup_data()
{
    QTest::addColumn<QList<Reservation>>("reservations"); // in the store's order: latest check-in first
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("expected");

    const QList<Reservation> list{
        stay(QStringLiteral("late"), QStringLiteral("r1"), QStringLiteral("2027-03-13"), QStringLiteral("2027-03-15")),
        stay(QStringLiteral("gone"), QStringLiteral("r1"), QStringLiteral("2027-03-11"), QStringLiteral("2027-03-12"),
             QStringLiteral("cancelled")),
        stay(QStringLiteral("first"), QStringLiteral("r1"), QStringLiteral("2027-03-10"),
             QStringLiteral("2027-03-13T00:00:00")),
        stay(QStringLiteral("long"), QStringLiteral("r2"), QStringLiteral("2027-01-01"), QStringLiteral("2027-04-01"),
             QStringLiteral("blocked")),
        stay(QStringLiteral("short"), QStringLiteral("r2"), QStringLiteral("2027-03-20"), QStringLiteral("2027-03-21"),
             QStringLiteral("checked_out")),
    };
    QTest::newRow("check-in day") << list << "r1" << "2027-03-10" << "first";
    QTest::newRow("last night") << list << "r1" << "2027-03-12" << "first";
    QTest::newRow("turnover day shows the arrival") << list << "r1" << "2027-03-13" << "late";
    QTest::newRow("check-out day is free") << list << "r1" << "2027-03-15" << "";
    QTest::newRow("before everything") << list << "r1" << "2027-03-09" << "";
    QTest::newRow("cancelled leaves the first stay") << list << "r1" << "2027-03-11" << "first";
    QTest::newRow("inside a long block") << list << "r2" << "2027-02-15" << "long";
    QTest::newRow("two cover the day: the first in the list") << list << "r2" << "2027-03-20" << "long";
    QTest::newRow("unknown room") << list << "r9" << "2027-03-10" << "";
    const QList<Reservation> reversed{list.at(4), list.at(3)};
    QTest::newRow("list order decides, not length") << reversed << "r2" << "2027-03-20" << "short";
}

void RackIndexTest::lookup()
{
    QFETCH(QList<Reservation>, reservations);
    QFETCH(QString, room);
    QFETCH(QString, day);
    QFETCH(QString, expected);
    const RackIndex index(reservations);
    const Reservation* found = index.at(room, QDate::fromString(day, Qt::ISODate));
    QCOMPARE(found ? found->id : QString(), expected);
    QVERIFY(index.isBuiltFrom(reservations));
}

void RackIndexTest::storedDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("julian");
    QTest::newRow("date") << "2027-03-10" << QDate(2027, 3, 10).toJulianDay();
    QTest::newRow("date and time") << "2027-03-10T14:00:00" << QDate(2027, 3, 10).toJulianDay();
    QTest::newRow("short") << "2027-3-10" << qint64(0);
    QTest::newRow("not a day") << "2027-02-30" << qint64(0);
    QTest::newRow("letters") << "abcd-ef-gh" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
}

void RackIndexTest::storedDates()
{
    QFETCH(QString, text);
    QFETCH(qint64, julian);
    QCOMPARE(RackIndex::dayOf(text), julian);
}

TAVELO_TEST(RackIndexTest)
#include "RackIndexTest.moc"
