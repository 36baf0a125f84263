#include "ProviderFixture.h"
#include "WorkHolds.h"

#include "providers/BookingRules.h"
#include "providers/StayOverlap.h"
#include "support/SmallDisk.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

using namespace ProviderFixture;

// Writes that reach the worker together share one transaction and one commit: each is undone alone
// when it fails, none is answered before the commit, and a commit that fails fails all of them.
// Bookings made at once through the doors see each other's rows: one room and night is sold once,
// and every stay gets a code of its own.
class SharedCommitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesQueuedTogetherShareOneCommit_data();
    void writesQueuedTogetherShareOneCommit();
    void aFailedCommitFailsEveryWriteInIt();
    void aFailedCommitKeepsItsCause_data();
    void aFailedCommitKeepsItsCause();
    void bookingsAtOnceSellEachNightOnce_data();
    void bookingsAtOnceSellEachNightOnce();
    void priorityMovesReadsNeverWrites_data();
    void priorityMovesReadsNeverWrites();
    void aBookingNeverOvertakesAnEarlierDeskWrite_data();
    void aBookingNeverOvertakesAnEarlierDeskWrite();
};

namespace {

const QDate kToday(2026, 6, 10);

// SQLite's file change counter (header bytes 24..27): one more for every transaction committed.
quint32 fileChangeCounter()
{
    QFile file(AppDatabase::getDatabasePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    if (header.size() < 28)
        return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData()) + 24;
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

// A write posted as the store posts a booking: a row of its own (with `bytes` of data) in its own
// transaction; `fails` throws after writing it.
QFuture<int> probeWrite(int n, bool fails, int bytes = 0)
{
    return testDatabase().runRaw(
        [n, fails, bytes] {
            QSqlDatabase& db = testDatabase().connectionFor(AppDatabase::kAnyConnection);
            Sql::Transaction transaction(db);
            Sql::exec(db, QStringLiteral("INSERT INTO shared_probe (n, b) VALUES (?, randomblob(?))"), {n, bytes});
            if (fails)
                throw std::runtime_error("refused");
            transaction.commit();
            return n;
        },
        JobPriority::Urgent, JobCommit::Shared);
}

// A write of one probe row, posted as the given job.
QFuture<int> orderedWrite(int n, JobPriority priority, JobCommit commit)
{
    return testDatabase().runRaw(
        [n] {
            QSqlDatabase& db = testDatabase().connectionFor(AppDatabase::kAnyConnection);
            Sql::Transaction transaction(db);
            Sql::exec(db, QStringLiteral("INSERT INTO shared_probe (n) VALUES (?)"), {n});
            transaction.commit();
            return n;
        },
        priority, commit, JobKind::Write);
}

// A read of how many probe rows are stored when it runs.
QFuture<qint64> probeCount(JobPriority priority)
{
    return testDatabase().runRaw(
        [] {
            QSqlDatabase& db = testDatabase().connectionFor(AppDatabase::kAnyConnection);
            return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM shared_probe"));
        },
        priority, JobCommit::Own, JobKind::Read);
}

void makeProbeTable()
{
    exec(QStringLiteral("CREATE TABLE shared_probe (n INTEGER NOT NULL, b BLOB)"));
}

QList<qint64> storedProbes()
{
    return onDatabase([](QSqlDatabase& db) {
        QList<qint64> numbers;
        for (const QVariantMap& row : Sql::select(db, QStringLiteral("SELECT n FROM shared_probe ORDER BY n")))
            numbers << row.value(QStringLiteral("n")).toLongLong();
        return numbers;
    });
}

NewBooking bookingOf(const TaveloProvider& store, const QString& lastName, const std::optional<Room>& room)
{
    NewBooking booking;
    NewGuest guest;
    guest.firstName = QStringLiteral("Ana");
    guest.lastName = lastName;
    guest.phone = QStringLiteral("+58414") + lastName;
    booking.newGuest = guest;
    booking.checkIn = kToday.addDays(3);
    booking.checkOut = kToday.addDays(4);
    booking.adults = 1;
    BookingStay stay;
    if (room)
        stay.room = room;
    else
        stay.candidates = store.rooms();
    booking.stays = {stay};
    booking.roomTypes = store.roomTypes();
    booking.tariffs = store.catalogues().rateTariffs();
    return booking;
}

// The probe rows in the order they were stored, read by an urgent read (which a long read lets
// through at its pauses).
QList<qint64> probesInStoredOrder()
{
    QFuture<QList<qint64>> read = testDatabase().runRaw(
        [] {
            QSqlDatabase& db = testDatabase().connectionFor(AppDatabase::kAnyConnection);
            QList<qint64> numbers;
            for (const QVariantMap& row : Sql::select(db, QStringLiteral("SELECT n FROM shared_probe ORDER BY rowid")))
                numbers << row.value(QStringLiteral("n")).toLongLong();
            return numbers;
        },
        JobPriority::Urgent, JobCommit::Own, JobKind::Read);
    return read.result();
}

// Holds the worker as a plain job does or as the history's read does (pausing for urgent jobs).
struct AnyHold {
    explicit AnyHold(bool duringRead) : m_duringRead(duringRead)
    {
        if (m_duringRead)
            m_read.holdNow();
        else
            m_worker.holdNow();
    }
    void release()
    {
        m_read.release();
        m_worker.release();
    }
    bool m_duringRead;
    ReadHold m_read;
    WorkerHold m_worker;
};

QCoro::Task<void> bookInto(TaveloProvider& store, NewBooking booking, QList<Reservation>* stored, QStringList* refused)
{
    try {
        const QList<Reservation> stays = co_await store.book(std::move(booking));
        *stored << stays;
    } catch (const StayConflict& conflict) {
        *refused << QString::fromUtf8(conflict.what());
    }
}

// What makes a commit fail.
enum class CommitFault { Busy, Full };

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(CommitFault)

void SharedCommitTest::writesQueuedTogetherShareOneCommit_data()
{
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("failing"); // -1: none
    QTest::addColumn<int>("commits");
    QTest::newRow("one alone") << 1 << -1 << 1;
    QTest::newRow("one alone that fails") << 1 << 0 << 0;
    QTest::newRow("five") << 5 << -1 << 1;
    QTest::newRow("five, the first fails") << 5 << 0 << 1;
    QTest::newRow("five, the middle one fails") << 5 << 2 << 1;
    QTest::newRow("five, the last fails") << 5 << 4 << 1;
    // A commit takes at most 64 writes.
    QTest::newRow("more than one commit takes") << 70 << 66 << 2;
}

void SharedCommitTest::writesQueuedTogetherShareOneCommit()
{
    QFETCH(int, writes);
    QFETCH(int, failing);
    QFETCH(int, commits);
    Environment env;
    makeProbeTable();
    const quint32 before = fileChangeCounter();
    WorkerHold worker;
    worker.holdNow();
    QList<QFuture<int>> answers;
    for (int n = 0; n < writes; ++n)
        answers << probeWrite(n, n == failing);
    worker.release();

    QList<qint64> expected;
    for (int n = 0; n < writes; ++n) {
        if (n == failing) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, answers[n].waitForFinished());
        } else {
            QCOMPARE(answers[n].result(), n);
            expected << n;
        }
    }
    // Each stored but the one that failed, and that one's row undone.
    QCOMPARE(storedProbes(), expected);
    // The writes that met on the worker were synced together.
    QCOMPARE(int(fileChangeCounter() - before), commits);
}

void SharedCommitTest::aFailedCommitFailsEveryWriteInIt()
{
    Environment env;
    makeProbeTable();
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(QStringLiteral("CREATE TABLE shared_parent (id INTEGER PRIMARY KEY)"));
    exec(QStringLiteral("CREATE TABLE shared_child (parent INTEGER REFERENCES shared_parent (id) "
                        "DEFERRABLE INITIALLY DEFERRED)"));
    WorkerHold worker;
    worker.holdNow();
    // Four writes meet on the worker; the third leaves a row whose parent is missing, which only
    // the commit finds.
    QList<QFuture<int>> answers;
    answers << probeWrite(0, false) << probeWrite(1, false);
    answers << testDatabase().runRaw(
        [] {
            QSqlDatabase& db = testDatabase().connectionFor(AppDatabase::kAnyConnection);
            Sql::Transaction transaction(db);
            Sql::exec(db, QStringLiteral("INSERT INTO shared_child (parent) VALUES (7)"));
            transaction.commit();
            return 2;
        },
        JobPriority::Urgent, JobCommit::Shared);
    answers << probeWrite(3, false);
    worker.release();

    // None of them is told it was stored, and none is.
    for (QFuture<int>& answer : answers)
        QVERIFY_THROWS_EXCEPTION(DatabaseError, answer.waitForFinished());
    QCOMPARE(storedProbes(), QList<qint64>{});
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM shared_child")), qint64(0));
    // The connection is left with no transaction open: the next write is stored on its own.
    QCOMPARE(probeWrite(4, false).result(), 4);
    QCOMPARE(storedProbes(), QList<qint64>{4});
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
}

void SharedCommitTest::aFailedCommitKeepsItsCause_data()
{
    QTest::addColumn<CommitFault>("fault");
    QTest::addColumn<int>("writes");
    QTest::newRow("another program reading: a lone commit") << CommitFault::Busy << 1;
    QTest::newRow("another program reading: a shared commit") << CommitFault::Busy << 3;
    QTest::newRow("a full disk: a lone commit") << CommitFault::Full << 1;
    QTest::newRow("a full disk: a shared commit") << CommitFault::Full << 3;
}

// Whether a commit fails for another program's lock or for a full disk, every write in it fails
// with SQLite's code (what the API answers 503 or 507 by, and the bot retries a busy write by),
// whether it committed alone or with others.
void SharedCommitTest::aFailedCommitKeepsItsCause()
{
    QFETCH(CommitFault, fault);
    QFETCH(int, writes);
    Environment env;
    const QString path = AppDatabase::getDatabasePath();
    std::unique_ptr<SmallDisk> disk;
    sqlite3* other = nullptr;
    // The written rows need new pages, which only the commit writes to the file: the statements
    // take no lock another reader keeps out and write only a few pages to the journal.
    const int bytes = 256 * 1024;
    if (fault == CommitFault::Full) {
        // The file is moved onto a small disk with room for its journal, not for the rows.
        syncAwait(testDatabase().close());
        const QByteArray whole = fileBytes(path);
        disk = std::make_unique<SmallDisk>(QFileInfo(path).absolutePath(), whole.size() + 1024 * 1024);
        if (!disk->mounted())
            QSKIP("no small file system can be mounted here");
        QVERIFY(writeFileBytes(path, whole));
        ::chmod(QFile::encodeName(path).constData(), 0600);
        syncAwait(testDatabase().open());
        makeProbeTable();
        QVERIFY(disk->fillUpTo(64 * 1024));
    } else {
        makeProbeTable();
        // Another program reads the file: a write takes its lock, and waits in vain at the commit
        // for that reader to end.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM shared_probe;", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    WorkerHold worker;
    worker.holdNow();
    QList<QFuture<int>> answers;
    for (int n = 0; n < writes; ++n)
        answers << probeWrite(n, false, bytes);
    worker.release();
    for (QFuture<int>& answer : answers) {
        try {
            answer.waitForFinished();
            QFAIL("a write was said to be stored");
        } catch (const DatabaseError& error) {
            const int primary = error.code() & 0xff;
            QCOMPARE(primary, fault == CommitFault::Full ? SQLITE_FULL : SQLITE_BUSY);
            QCOMPARE(DatabaseErrors::diskFull(error), fault == CommitFault::Full);
            QCOMPARE(error.message(), fault == CommitFault::Full
                                          ? QStringLiteral("No se pudo guardar: el disco está lleno.")
                                          : QStringLiteral("La base de datos está ocupada; inténtelo de nuevo."));
        }
    }

    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    if (disk)
        disk->emptyFiller();
    // Nothing of them stays, and with the cause gone the next write is stored.
    QCOMPARE(storedProbes(), QList<qint64>{});
    QCOMPARE(probeWrite(7, false).result(), 7);
    QCOMPARE(storedProbes(), QList<qint64>{7});
    if (disk)
        syncAwait(testDatabase().close());
}

void SharedCommitTest::bookingsAtOnceSellEachNightOnce_data()
{
    QTest::addColumn<bool>("sameRoom");
    QTest::newRow("one room asked for by every booking") << true;
    QTest::newRow("any free room") << false;
}

void SharedCommitTest::bookingsAtOnceSellEachNightOnce()
{
    QFETCH(bool, sameRoom);
    Environment env;
    const std::unique_ptr<TaveloProvider> store = loadedStore(env.peers.store());
    QList<Room> bookable;
    std::copy_if(store->rooms().cbegin(), store->rooms().cend(), std::back_inserter(bookable), BookingRules::bookable);
    QVERIFY(bookable.size() >= 2);
    const int rooms = int(bookable.size());
    const int bookings = rooms + 3;
    const std::optional<Room> asked = sameRoom ? std::optional<Room>(bookable.first()) : std::nullopt;

    WorkerHold worker;
    worker.holdNow();
    QList<Reservation> stored;
    QStringList refused;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < bookings; ++i)
        tasks.push_back(bookInto(*store, bookingOf(*store, QStringLiteral("Cliente%1").arg(i), asked), &stored, &refused));
    worker.release();
    for (QCoro::Task<void>& task : tasks)
        syncAwait(std::move(task));

    // Each room is sold once for the night; every other booking is refused, nothing half-written.
    const int sold = sameRoom ? 1 : rooms;
    QCOMPARE(int(stored.size()), sold);
    QCOMPARE(int(refused.size()), bookings - sold);
    QSet<QString> roomsSold;
    QSet<QString> codes;
    for (const Reservation& stay : std::as_const(stored)) {
        roomsSold.insert(stay.roomId);
        codes.insert(stay.reservationCode);
    }
    QCOMPARE(int(roomsSold.size()), sold);
    QCOMPARE(int(codes.size()), sold);
    const QString night = kToday.addDays(3).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE check_in_date = ?"), {night}),
             qint64(sold));
    // A refused booking leaves no guest behind.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM guests WHERE last_name LIKE 'Cliente%'")), qint64(sold));
    // The store shows what the file holds.
    const qsizetype shown = std::count_if(store->reservations().cbegin(), store->reservations().cend(),
                                          [&night](const Reservation& r) { return r.checkInDate == night; });
    QCOMPARE(int(shown), sold);
}

void SharedCommitTest::priorityMovesReadsNeverWrites_data()
{
    QTest::addColumn<bool>("duringRead");
    QTest::newRow("the worker busy with a job") << false;
    QTest::newRow("the worker in a long read that pauses") << true;
}

// Writes posted normal and urgent, sharing their commit or not, are stored in the order they were
// posted; an urgent read posted after a normal write runs before it.
void SharedCommitTest::priorityMovesReadsNeverWrites()
{
    QFETCH(bool, duringRead);
    Environment env;
    makeProbeTable();
    AnyHold hold(duringRead);
    QList<QFuture<int>> writes;
    writes << orderedWrite(1, JobPriority::Normal, JobCommit::Own);
    QFuture<qint64> normalRead = probeCount(JobPriority::Normal);
    QFuture<qint64> urgentRead = probeCount(JobPriority::Urgent);
    writes << orderedWrite(2, JobPriority::Urgent, JobCommit::Own);
    writes << orderedWrite(3, JobPriority::Normal, JobCommit::Own);
    writes << orderedWrite(4, JobPriority::Urgent, JobCommit::Shared);
    writes << orderedWrite(5, JobPriority::Normal, JobCommit::Own);
    writes << orderedWrite(6, JobPriority::Urgent, JobCommit::Shared);
    if (duringRead) {
        // The urgent jobs, and the writes posted before the last urgent one, run at the read's
        // pauses; the normal write posted last and the normal read wait for the read's end.
        QTRY_VERIFY(writes.last().isFinished());
        QCOMPARE(probesInStoredOrder(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QVERIFY(!normalRead.isFinished());
        QVERIFY(hold.m_read.holding());
    }
    hold.release();
    for (QFuture<int>& write : writes)
        write.waitForFinished();
    QCOMPARE(probesInStoredOrder(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    // The urgent read went before every write; the normal one kept its place after the first.
    QCOMPARE(urgentRead.result(), qint64(0));
    QVERIFY(normalRead.result() >= 1);
}

void SharedCommitTest::aBookingNeverOvertakesAnEarlierDeskWrite_data()
{
    QTest::addColumn<QString>("deskWrite");
    QTest::addColumn<bool>("duringRead");
    for (const bool duringRead : {false, true}) {
        const char* when = duringRead ? "during a long read" : "while the worker is busy";
        QTest::addRow("no desk write, %s", when) << QString() << duringRead;
        QTest::addRow("room put under maintenance, %s", when) << QStringLiteral("maintenance") << duringRead;
        QTest::addRow("room deleted, %s", when) << QStringLiteral("delete") << duringRead;
    }
}

// The desk changes a room (a normal write), then a booking from outside (urgent) asks for that room
// while both wait for the worker: the desk's write is applied first, and the booking is refused.
void SharedCommitTest::aBookingNeverOvertakesAnEarlierDeskWrite()
{
    QFETCH(QString, deskWrite);
    QFETCH(bool, duringRead);
    Environment env;
    const std::unique_ptr<TaveloProvider> store = loadedStore(env.peers.store());
    NewRoom fresh;
    fresh.roomNumber = QStringLiteral("950");
    fresh.name = QStringLiteral("Nueva");
    fresh.roomTypeId = store->roomTypes().first().id;
    fresh.roomTypeName = store->roomTypes().first().name;
    fresh.floor = QStringLiteral("9");
    syncAwait(store->addRoom(fresh));
    const auto added = std::find_if(store->rooms().cbegin(), store->rooms().cend(),
                                    [](const Room& room) { return room.roomNumber == QLatin1String("950"); });
    QVERIFY(added != store->rooms().cend());
    Room room = *added;
    // Priced, so that only the room's state can refuse the booking.
    exec(QStringLiteral("UPDATE rooms SET price_per_night = 80 WHERE id = ?"), {room.id});
    room.pricePerNight = 80;
    NewBooking booking = bookingOf(*store, QStringLiteral("Orden"), room);
    booking.roomTypes = store->roomTypes();

    AnyHold hold(duringRead);
    const auto deskTask = [](TaveloProvider& s, Room r, QString write) -> QCoro::Task<void> {
        if (write == QLatin1String("delete")) {
            const DeleteValidationResult result = co_await s.validateAndDeleteRoom(r);
            if (!result.allowed)
                throw std::runtime_error("refused");
        } else if (write == QLatin1String("maintenance")) {
            co_await s.changeRoomStatus(r.id, write);
        }
    };
    QCoro::Task<void> desk = deskTask(*store, room, deskWrite);
    QList<Reservation> stored;
    QStringList refused;
    QCoro::Task<void> outside = bookInto(*store, booking, &stored, &refused);
    if (!duringRead)
        hold.release();
    syncAwait(std::move(desk));
    syncAwait(std::move(outside));
    if (duringRead) {
        // Both were applied at the read's pauses, the desk's write first.
        QVERIFY(hold.m_read.holding());
        hold.release();
    }

    const qint64 booked = deskWrite.isEmpty() ? 1 : 0;
    QCOMPARE(stored.size(), booked);
    QCOMPARE(refused.size(), 1 - booked);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE room_id = ?"), {room.id}), booked);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM guests WHERE last_name = 'Orden'")), booked);
}

TAVELO_TEST(SharedCommitTest)
#include "SharedCommitTest.moc"
