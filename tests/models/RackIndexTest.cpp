/*
 * Checks an index that answers which reservation a room shows on a given date, through fixed
 * lookups, date parsing and repeated updates. Reservations enter DayRows in list order, latest
 * check-in first; RackIndex is built from that, and at() returns a pointer to the winning row or
 * null. The update test keeps a plain table, its DayRows and a patched index side by side. For a
 * write it changes the table, replaces the affected days in a copy of the DayRows, patches the
 * index with those days and compares it with a rebuilt one. The affected days must cover a row's
 * check-in day before and after the change.
 */
#include "providers/RackIndex.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

// Which stay the rack shows in a room's day.
class RackIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the slot ending in _data first, then its partner once per row that slot added.
    void lookup_data();
    void lookup();
    void storedDates_data();
    void storedDates();
    void patchEqualsRebuild_data();
    void patchEqualsRebuild();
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

// Offset 0 is 2027-01-01 and 31 is 2027-02-01; negative offsets fall in 2026. ISO text sorts in
// date order, which listed() needs because it compares strings.
QString dayText(int offset)
{
    return QDate(2027, 1, 1).addDays(offset).toString(Qt::ISODate);
}

// The table in insertion order, listed as the store lists it: latest check-in first, table order
// among equal days.
QList<Reservation> listed(QList<Reservation> table)
{
    // The sort has to be stable: among stays with the same check-in day the first in the list
    // wins, so a reordered tie would change the expected row.
    std::stable_sort(table.begin(), table.end(), [](const Reservation& a, const Reservation& b) {
        return QString::compare(a.checkInDate, b.checkInDate) > 0;
    });
    return table;
}

QList<Reservation> historyTable()
{
    QList<Reservation> table;
    for (int room = 1; room <= 3; ++room) {
        for (int i = 0; i < 20; ++i) {
            // Rooms 1 and 3 start stays on days 1, 4, 7 and so on, room 2 on days 0, 3, 6, so some
            // check-in days hold rows of two rooms.
            const int in = 3 * i + room % 2;
            // Stays last 1, 2 or 3 nights and never overlap within a room: i = 2 in room 1 runs
            // from day 7 to day 10, the day i = 3 begins. The rows with i = 3, 10 and 17 are
            // cancelled.
            table << stay(QStringLiteral("s%1-%2").arg(room).arg(i), QStringLiteral("r%1").arg(room), dayText(in),
                          dayText(in + 1 + i % 3), i % 7 == 3 ? QStringLiteral("cancelled") : QStringLiteral("confirmed"));
        }
    }
    // Thirty nights, ten times the longest ordinary stay, lying under many later check-ins of the
    // same room.
    table << stay(QStringLiteral("block"), QStringLiteral("r3"), dayText(10), dayText(40), QStringLiteral("blocked"));
    return table;
}

// Returns -1 for an unknown id. The callers use the result as an index straight away, so the id
// must be in the table.
qsizetype rowOf(const QList<Reservation>& table, const QString& id)
{
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table.at(i).id == id)
            return i;
    }
    return -1;
}
} // namespace

void RackIndexTest::lookup_data()
{
    QTest::addColumn<QList<Reservation>>("reservations"); // in the store's order: latest check-in first
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("expected");

    // The check-out of "first" carries a time part, so the turnover rows also cover stored dates
    // that are longer than a plain day.
    const QList<Reservation> list{
        stay(QStringLiteral("short"), QStringLiteral("r2"), QStringLiteral("2027-03-20"), QStringLiteral("2027-03-21"),
             QStringLiteral("checked_out")),
        stay(QStringLiteral("wide"), QStringLiteral("r3"), QStringLiteral("2027-03-20"), QStringLiteral("2027-03-25")),
        stay(QStringLiteral("narrow"), QStringLiteral("r3"), QStringLiteral("2027-03-20"),
             QStringLiteral("2027-03-21")),
        stay(QStringLiteral("late"), QStringLiteral("r1"), QStringLiteral("2027-03-13"), QStringLiteral("2027-03-15")),
        stay(QStringLiteral("gone"), QStringLiteral("r1"), QStringLiteral("2027-03-11"), QStringLiteral("2027-03-12"),
             QStringLiteral("cancelled")),
        stay(QStringLiteral("first"), QStringLiteral("r1"), QStringLiteral("2027-03-10"),
             QStringLiteral("2027-03-13T00:00:00")),
        stay(QStringLiteral("long"), QStringLiteral("r2"), QStringLiteral("2027-01-01"), QStringLiteral("2027-04-01"),
             QStringLiteral("blocked")),
    };
    QTest::newRow("check-in day") << list << "r1" << "2027-03-10" << "first";
    QTest::newRow("last night") << list << "r1" << "2027-03-12" << "first";
    // "first" leaves and "late" arrives on the 13th. The check-out day is not a night of the stay,
    // so the arrival has the day to itself.
    QTest::newRow("turnover day shows the arrival") << list << "r1" << "2027-03-13" << "late";
    QTest::newRow("check-out day is free") << list << "r1" << "2027-03-15" << "";
    QTest::newRow("before everything") << list << "r1" << "2027-03-09" << "";
    // "gone" covers the 11th and stands before "first" in the list, so it would win if its
    // cancelled status were ignored.
    QTest::newRow("cancelled leaves the first stay") << list << "r1" << "2027-03-11" << "first";
    // The block began 45 days earlier, so a search that looks back just a few days would miss it.
    QTest::newRow("inside a long block") << list << "r2" << "2027-02-15" << "long";
    QTest::newRow("two cover the day: the later check-in, first in the list") << list << "r2" << "2027-03-20"
                                                                               << "short";
    QTest::newRow("unknown room") << list << "r9" << "2027-03-10" << "";
    QTest::newRow("same check-in: the first in the list") << list << "r3" << "2027-03-20" << "wide";
    QList<Reservation> reversed = list;
    // Swaps "wide" (five nights) and "narrow" (one night), which share room and check-in day; the
    // expected winner changes with them.
    reversed.swapItemsAt(1, 2);
    QTest::newRow("list order decides, not length") << reversed << "r3" << "2027-03-20" << "narrow";
}

void RackIndexTest::lookup()
{
    QFETCH(QList<Reservation>, reservations);
    QFETCH(QString, room);
    QFETCH(QString, day);
    QFETCH(QString, expected);
    const DayRows<Reservation> list(reservations);
    const RackIndex index(list);
    const Reservation* found = index.at(room, QDate::fromString(day, Qt::ISODate));
    // A null result becomes an empty text, so a day without a stay is compared like the other
    // rows.
    QCOMPARE(found ? found->id.text() : QString(), expected);
    QVERIFY(index.isBuiltFrom(list));
}

void RackIndexTest::storedDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("julian");
    QTest::newRow("date") << "2027-03-10" << QDate(2027, 3, 10).toJulianDay();
    QTest::newRow("date and time") << "2027-03-10T14:00:00" << QDate(2027, 3, 10).toJulianDay();
    // A month without its leading zero is refused, not repaired. Zero marks unreadable text and
    // cannot be mistaken for a day in use, since Julian days of this century are above 2.4
    // million.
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

// A write re-reads the check-in days its rows had or have; the index patched from the previous
// list with those days equals one built afresh, lookups included. Writes separated by ';' come one
// after another, each patching the index the one before left.
void RackIndexTest::patchEqualsRebuild_data()
{
    QTest::addColumn<QString>("change");
    // The text is both the row's name and the instruction that patchEqualsRebuild() matches, so a
    // name spelled differently there would silently change nothing.
    for (const char* change : {"new stay on a free day", "new stay on a day with others", "cancelled", "uncancelled",
                               "checked out early", "moved to other days", "moved to another room", "deleted",
                               "longest stay shortened", "several at once", "nothing read again",
                               "read again unchanged",
                               "new stay on a free day;cancelled;checked out early;moved to another room;deleted",
                               "deleted;new stay on a day with others;longest stay shortened;uncancelled"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void RackIndexTest::patchEqualsRebuild()
{
    QFETCH(QString, change);
    QList<Reservation> table = historyTable();
    DayRows<Reservation> list(listed(table));
    RackIndex patched(list);
    for (const QString& write : change.split(u';')) {
        QStringList days;
        // Reads the check-in day at the moment of the call. It must run before a row is removed,
        // after a row is added, and on both sides of a change of check-in day.
        const auto touch = [&](const QString& id) { days << table.at(rowOf(table, id)).checkInDate; };
        const bool several = write == QLatin1String("several at once");
        if (write == QLatin1String("new stay on a free day") || several) {
            // The history ends by day 60, so day 200 has no rows until this one.
            table << stay(QStringLiteral("new"), QStringLiteral("r2"), dayText(200), dayText(202));
            touch(QStringLiteral("new"));
        }
        if (write == QLatin1String("new stay on a day with others")) {
            // Day 6 already holds a check-in of room 2, while room 3 is between stays there, apart
            // from the long block.
            table << stay(QStringLiteral("new2"), QStringLiteral("r3"), dayText(6), dayText(7));
            touch(QStringLiteral("new2"));
        }
        if (write == QLatin1String("cancelled") || several) {
            touch(QStringLiteral("s1-5"));
            table[rowOf(table, QStringLiteral("s1-5"))].status = QStringLiteral("cancelled");
        }
        if (write == QLatin1String("uncancelled")) {
            touch(QStringLiteral("s2-3"));
            table[rowOf(table, QStringLiteral("s2-3"))].status = QStringLiteral("checked_in");
        }
        if (write == QLatin1String("checked out early")) {
            touch(QStringLiteral("s3-5"));
            Reservation& left = table[rowOf(table, QStringLiteral("s3-5"))];
            left.status = QStringLiteral("checked_out");
            // Leaves one night of three, days 16 to 17, so the block beneath should show again on
            // days 17 and 18.
            left.checkOutDate = QDate::fromString(left.checkInDate, Qt::ISODate).addDays(1).toString(Qt::ISODate);
        }
        if (write == QLatin1String("moved to other days") || several) {
            touch(QStringLiteral("s2-8"));
            Reservation& moved = table[rowOf(table, QStringLiteral("s2-8"))];
            moved.checkInDate = dayText(100);
            moved.checkOutDate = dayText(103);
            // Day 24, the old one, is left without rows, and day 100 gains its first; the patch
            // has to hear of both.
            touch(QStringLiteral("s2-8"));
        }
        if (write == QLatin1String("moved to another room")) {
            touch(QStringLiteral("s1-2"));
            // Room 3 already has a stay from day 7 to day 10. The moved row stands earlier in the
            // table, so it wins the tie.
            table[rowOf(table, QStringLiteral("s1-2"))].roomId = QStringLiteral("r3");
        }
        if (write == QLatin1String("deleted")) {
            touch(QStringLiteral("s3-0"));
            table.removeAt(rowOf(table, QStringLiteral("s3-0")));
        }
        if (write == QLatin1String("read again unchanged"))
            touch(QStringLiteral("s2-3"));
        if (write == QLatin1String("longest stay shortened")) {
            touch(QStringLiteral("block"));
            // The longest stay drops from 30 nights to 3, so the patch must be able to lower its
            // maximum as well as raise it.
            table[rowOf(table, QStringLiteral("block"))].checkOutDate = dayText(12);
        }
        // The list as the store makes it after a write: the days read again replaced, every other
        // day's rows the very rows of the list before.
        const QList<Reservation> now = listed(table);
        DayRows<Reservation> after = list;
        for (const QString& day : std::as_const(days)) {
            QList<Reservation> rows;
            for (const Reservation& row : now) {
                if (row.checkInDate == day)
                    rows << row;
            }
            after.replaceDay(day, rows);
        }

        // patch() changes the index in place, so the earlier state is copied for the comparison of
        // untouched rooms.
        const RackIndex original = patched;
        const QSet<QString> touched = patched.patch(after, days);
        const RackIndex rebuilt(after);
        QVERIFY(patched == rebuilt);
        QVERIFY(patched.isBuiltFrom(after));
        QCOMPARE(patched.longestNights(), rebuilt.longestNights());
        // What a room shows on a day: which row, and what that row says.
        const auto shown = [](const Reservation* stay) {
            // Compares contents as well as the id, because a row may keep its id while its status
            // or dates change.
            return stay ? QStringList{stay->id, stay->status, stay->checkInDate, stay->checkOutDate, stay->guestName,
                                      stay->notes.value_or(QString()), stay->planId.value_or(QString())}
                              .join(u'|')
                        : QString();
        };
        for (const QString& room : {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}) {
            // Runs from two days before the first stay to past the check-out on day 202.
            for (int day = -2; day < 210; ++day) {
                const QDate date = QDate(2027, 1, 1).addDays(day);
                const Reservation* a = patched.at(room, date);
                const Reservation* b = rebuilt.at(room, date);
                QCOMPARE(a ? a->id.text() : QString(), b ? b->id.text() : QString());
                // The rack paints again only the rooms the patch names: any other room shows what it showed.
                if (!touched.contains(room))
                    QCOMPARE(shown(a), shown(original.at(room, date)));
            }
        }
        if (write == QLatin1String("nothing read again") || write == QLatin1String("read again unchanged"))
            QVERIFY(touched.isEmpty());
        // The next write starts from this list, which is the one the patched index now matches.
        list = after;
    }
}

TAVELO_TEST(RackIndexTest)
#include "RackIndexTest.moc"
