/*
 * Checks which notices a TaveloProvider sends, and in what order, when its data is loaded or
 * changed. A Recorder turns the store's signals into a list of strings, a PartRecorder does the
 * same for one of its parts (catalogues, figures, backups or session), and the tests compare those
 * lists with the expected ones. The usual path is to load a store, let started work finish,
 * connect the recorders, run one operation and compare. Where the load itself is under test, the
 * recorders are connected before it.
 */
#include "ProviderFixture.h"

#include "providers/StoreList.h"
#include "support/TestRegistry.h"

#include <QStringList>

#include <algorithm>
#include <map>

using namespace ProviderFixture;

namespace {

// Turns a list id into the text used in the recorded events. The id's numeric value is the index
// into the table, so the names have to stand in the enum's order. An index past the end gives an
// empty name, recorded as a bare "list:".
QString nameOf(StoreList list)
{
    static const QStringList names{
        QStringLiteral("Rooms"),        QStringLiteral("RoomTypes"),       QStringLiteral("Guests"),
        QStringLiteral("Reservations"), QStringLiteral("Payments"),        QStringLiteral("Users"),
        QStringLiteral("Staff"),        QStringLiteral("Services"),        QStringLiteral("Supplies"),
        QStringLiteral("Products"),     QStringLiteral("JobPositions"),    QStringLiteral("RolePermissions"),
        QStringLiteral("Seasons"),      QStringLiteral("Plans"),           QStringLiteral("RateTariffs"),
        QStringLiteral("CashClosings"), QStringLiteral("Backups"),         QStringLiteral("Property"),
        QStringLiteral("Figures"),      QStringLiteral("DirectoryReservations"), QStringLiteral("DirectoryGuests"),
        QStringLiteral("Settings")};
    return names.value(static_cast<int>(list));
}

// Every notice of one store in the order it came: "list:Rooms", "key:smtp_host", "changed".
struct Recorder {
    QStringList events;

    explicit Recorder(TaveloProvider& store)
    {
        // The store is the context object, so a notice sent in its own thread runs the lambda at
        // once and events keeps the order of sending. The lambdas hold this, so a Recorder must
        // stay at one address as long as the store may send.
        QObject::connect(&store, &TaveloProvider::listChanged, &store,
                         [this](StoreList list) { events << QStringLiteral("list:") + nameOf(list); });
        QObject::connect(&store, &TaveloProvider::settingChanged, &store,
                         [this](const QString& key) { events << QStringLiteral("key:") + key; });
        QObject::connect(&store, &TaveloProvider::changed, &store, [this] { events << QStringLiteral("changed"); });
    }
};

// The same for one part's own notices.
struct PartRecorder {
    QStringList events;

    // Takes a part of whatever class has listChanged and changed signals. settingChanged is not
    // connected here, so a "key:" entry can come only from a Recorder.
    template <typename Part> explicit PartRecorder(Part& part)
    {
        QObject::connect(&part, &Part::listChanged, &part,
                         [this](StoreList list) { events << QStringLiteral("list:") + nameOf(list); });
        QObject::connect(&part, &Part::changed, &part, [this] { events << QStringLiteral("changed"); });
    }
};

QStringList listNames(std::initializer_list<StoreList> lists)
{
    QStringList names;
    for (const StoreList list : lists)
        names << QStringLiteral("list:") + nameOf(list);
    return names;
}

} // namespace

class StoreNotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullLoadAnnouncesEveryListOnceThenChanged();
    // Qt Test runs a _data slot ahead of the test of the same name and then runs that test once
    // per row, so the two names must stay in step.
    void writeAnnouncesOnlyWhatItReplaced_data();
    void writeAnnouncesOnlyWhatItReplaced();
    void saverAnnouncesEachKeyItWrote();
    void fullLoadAnnouncesTheCataloguesThroughTheirPart();
    void catalogueWriteReachesThePartAndTheStoreAlike_data();
    void catalogueWriteReachesThePartAndTheStoreAlike();
    void partHearsEveryChangeOfItsLists_data();
    void partHearsEveryChangeOfItsLists();
};

// Connects the recorder to a store that has not loaded yet, so the whole load is caught, then cuts
// the announcements out of the tail of the record and compares them in order.
void StoreNotificationsTest::fullLoadAnnouncesEveryListOnceThenChanged()
{
    Environment env;
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    Recorder recorder(store);
    syncAwait(store.loadAll());

    const QStringList events = recorder.events;
    QCOMPARE(events.last(), QStringLiteral("changed"));
    // The announcements come after the start notice and right before the last changed().
    const int lists = static_cast<int>(kAllStoreLists.size());
    // The two extra entries are the start notice and the closing changed(). The check also keeps
    // the start of the slice below from going negative: with 22 lists and 24 events, the slice
    // covers indexes 1 to 22 and index 23 is the last changed().
    QCOMPARE(events.size() >= lists + 2, true);
    const QStringList announced = events.mid(events.size() - 1 - lists, lists);
    QStringList expected;
    for (const StoreList list : kAllStoreLists)
        expected << QStringLiteral("list:") + nameOf(list);
    QCOMPARE(announced, expected);
    // Guards the expectation itself: two lists with the same text would shrink the set, and a
    // mix-up between them would pass unseen above.
    QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()).size(), lists);
    QVERIFY(!store.isLoading());
}

// Each row names an operation, which the test maps to a call by comparing strings, and the lists
// it must announce, in order. The closing "changed" is left out because the test adds it to each
// row.
void StoreNotificationsTest::writeAnnouncesOnlyWhatItReplaced_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("room status") << QStringLiteral("changeRoomStatus")
                                 << listNames({StoreList::Rooms, StoreList::Figures});
    QTest::newRow("guest search") << QStringLiteral("searchGuests") << listNames({StoreList::DirectoryGuests});
    QTest::newRow("directory filter") << QStringLiteral("setReservationFilter")
                                      << listNames({StoreList::DirectoryReservations});
    QTest::newRow("directory search") << QStringLiteral("setReservationSearch")
                                      << listNames({StoreList::DirectoryReservations});
    QTest::newRow("reservations refresh")
        << QStringLiteral("refreshReservations")
        << listNames({StoreList::Reservations, StoreList::DirectoryReservations, StoreList::Figures});
    QTest::newRow("cash closings") << QStringLiteral("loadCashClosings") << listNames({StoreList::CashClosings});
    QTest::newRow("job position") << QStringLiteral("deleteJobPosition") << listNames({StoreList::JobPositions});
    QTest::newRow("backups") << QStringLiteral("refreshBackups") << listNames({StoreList::Backups});
}

void StoreNotificationsTest::writeAnnouncesOnlyWhatItReplaced()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    Environment env;
    auto store = loadedStore();
    // Lets work that is still running finish before the recorder connects, so that its notices
    // cannot mix with those of the operation.
    TestWaits::drainStartedWork();
    Recorder recorder(*store);

    if (operation == QLatin1String("changeRoomStatus"))
        syncAwait(store->changeRoomStatus(store->rooms().first().id, QStringLiteral("cleaning")));
    else if (operation == QLatin1String("searchGuests"))
        syncAwait(store->searchGuests(QStringLiteral("a")));
    else if (operation == QLatin1String("setReservationFilter"))
        store->setReservationFilter(QStringLiteral("confirmed"));
    else if (operation == QLatin1String("setReservationSearch"))
        store->setReservationSearch(QStringLiteral("a"));
    else if (operation == QLatin1String("refreshReservations"))
        syncAwait(store->refreshReservations());
    else if (operation == QLatin1String("loadCashClosings"))
        syncAwait(store->loadCashClosings());
    else if (operation == QLatin1String("deleteJobPosition"))
        syncAwait(store->catalogues().deleteJobPosition(store->catalogues().jobPositions().last().id));
    else if (operation == QLatin1String("refreshBackups"))
        syncAwait(store->backups().refreshBackups());
    else
        QFAIL("unknown operation");
    // The directory's narrowing ends off the UI thread.
    waitForDirectory(*store);

    // The comparison is exact, so an extra or repeated list fails too. One changed() closes the
    // whole operation, not one per list.
    QCOMPARE(recorder.events, expected + QStringList{QStringLiteral("changed")});
}

void StoreNotificationsTest::saverAnnouncesEachKeyItWrote()
{
    Environment env;
    auto store = loadedStore();
    TestWaits::drainStartedWork();
    Recorder recorder(*store);

    SmtpSettings smtp;
    // Just the host is filled in, yet seven keys are expected below: the save covers the whole
    // SMTP group, including the fields left at their defaults.
    smtp.host = QStringLiteral("mail.example.test");
    syncAwait(store->settings().saveSmtpSettings(smtp));
    QStringList keys = recorder.events;
    QCOMPARE(keys.takeLast(), QStringLiteral("changed"));
    // The order of the keys among themselves is left open, so they are sorted before comparing. A
    // key announced twice would still fail, because sorting keeps duplicates.
    std::sort(keys.begin(), keys.end());
    QCOMPARE(keys, (QStringList{QStringLiteral("key:smtp_encryption"), QStringLiteral("key:smtp_from_address"),
                                QStringLiteral("key:smtp_from_name"), QStringLiteral("key:smtp_host"),
                                QStringLiteral("key:smtp_password"), QStringLiteral("key:smtp_port"),
                                QStringLiteral("key:smtp_user")}));

    // keys was a copy, so the recorder still holds the first save's entries, which would spoil the
    // exact comparison below.
    recorder.events.clear();
    syncAwait(store->settings().setThemeMode(QStringLiteral("light")));
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("key:theme_mode"), QStringLiteral("changed")}));
}

// Listens to the catalogues part and to the store during the same load. The part must repeat the
// announcements of its own lists and nothing else, while the store's record is longer.
void StoreNotificationsTest::fullLoadAnnouncesTheCataloguesThroughTheirPart()
{
    Environment env;
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    PartRecorder part(store.catalogues());
    Recorder recorder(store);
    syncAwait(store.loadAll());

    // Each catalogue list once, in the load's order; the load's changed() is the store's alone.
    QStringList expected;
    for (const StoreList list : kAllStoreLists) {
        if (StoreCatalogues::holds(list))
            expected << QStringLiteral("list:") + nameOf(list);
    }
    // The expectation is built with the store's own holds(), so the fixed count catches a list
    // that joins or leaves the catalogues unnoticed.
    QCOMPARE(expected.size(), 8);
    QCOMPARE(part.events, expected);
    QVERIFY(recorder.events.size() > expected.size());
}

// Here expected is the complete record, closing "changed" included, because the refused delete has
// to leave it empty.
void StoreNotificationsTest::catalogueWriteReachesThePartAndTheStoreAlike_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("stock") << QStringLiteral("adjustSupplyStock")
                           << listNames({StoreList::Supplies}) + QStringList{QStringLiteral("changed")};
    QTest::newRow("staff with a new position")
        << QStringLiteral("addStaff")
        << listNames({StoreList::JobPositions, StoreList::Staff}) + QStringList{QStringLiteral("changed")};
    QTest::newRow("refused delete") << QStringLiteral("validateAndDeleteStaff") << QStringList();
}

void StoreNotificationsTest::catalogueWriteReachesThePartAndTheStoreAlike()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    Environment env;
    auto store = loadedStore();
    TestWaits::drainStartedWork();
    StoreCatalogues& catalogues = store->catalogues();
    PartRecorder part(catalogues);
    Recorder recorder(*store);

    if (operation == QLatin1String("adjustSupplyStock")) {
        syncAwait(catalogues.adjustSupplyStock(catalogues.supplies().first().id, 3));
    } else if (operation == QLatin1String("addStaff")) {
        // The job position matters: the row expects JobPositions to be announced before Staff,
        // which needs a position that does not exist yet, so that adding the member adds the
        // position too.
        const NewStaff member{QStringLiteral("Rosa"),      QStringLiteral("Marín"),     QStringLiteral("V"),
                              QStringLiteral("21000111"),  QStringLiteral("Sommelier"), QStringLiteral("+584125550101"),
                              QStringLiteral("2027-03-01"), QStringLiteral("Quincenal"), 260.0,
                              std::nullopt};
        syncAwait(catalogues.addStaff(member));
    } else if (operation == QLatin1String("validateAndDeleteStaff")) {
        // Works on a copy, so the status is forced for this call without writing to the store's
        // list. An active member must be refused, and a refusal must send no notice.
        StaffModel active = catalogues.staff().first();
        active.status = QStringLiteral("active");
        QVERIFY(!syncAwait(catalogues.validateAndDeleteStaff(active)).allowed);
    } else {
        QFAIL("unknown operation");
    }

    QCOMPARE(part.events, expected);
    QCOMPARE(recorder.events, expected);
}

// Each row gives one part, one operation and two records: what that part must hear and what the
// store must hear. They differ where the store does the write itself or another part announces the
// keys.
void StoreNotificationsTest::partHearsEveryChangeOfItsLists_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("partEvents");
    QTest::addColumn<QStringList>("storeEvents");
    // These texts must match the keys of the recorder map in the test, or no recorder is held to
    // partEvents.
    const QString figures = QStringLiteral("figures");
    const QString backups = QStringLiteral("backups");
    const QString session = QStringLiteral("session");
    const QStringList changed{QStringLiteral("changed")};
    // A store write that changes what the figures count reaches the figures part too; the
    // write's changed() is the store's.
    QTest::newRow("room status") << figures << QStringLiteral("changeRoomStatus") << listNames({StoreList::Figures})
                                 << listNames({StoreList::Rooms, StoreList::Figures}) + changed;
    QTest::newRow("stays refresh")
        << figures << QStringLiteral("refreshReservations") << listNames({StoreList::Figures})
        << listNames({StoreList::Reservations, StoreList::DirectoryReservations, StoreList::Figures}) + changed;
    QTest::newRow("bot contact") << figures << QStringLiteral("recordWhatsappBotAttendance")
                                 << listNames({StoreList::Figures}) + changed
                                 << listNames({StoreList::Figures}) + changed;
    QTest::newRow("backup list") << backups << QStringLiteral("refreshBackups")
                                 << listNames({StoreList::Backups}) + changed
                                 << listNames({StoreList::Backups}) + changed;
    // The schedule's keys are announced by the settings part.
    QTest::newRow("backup schedule") << backups << QStringLiteral("saveBackupSettings") << changed
                                     << QStringList{QStringLiteral("key:backup_frequency"),
                                                    QStringLiteral("key:backup_on_logout")} +
                                            changed;
    QTest::newRow("sign-in") << session << QStringLiteral("loginAs") << changed << changed;
    QTest::newRow("one right") << session << QStringLiteral("setRolePermission")
                               << listNames({StoreList::RolePermissions}) + changed
                               << listNames({StoreList::RolePermissions}) + changed;
}

// Records three parts and the store during one operation. For setRolePermission the administrator
// signs in before the recorders are connected, since a sign-in sends a changed() of its own that
// would otherwise stand in the record.
void StoreNotificationsTest::partHearsEveryChangeOfItsLists()
{
    QFETCH(QString, part);
    QFETCH(QString, operation);
    QFETCH(QStringList, partEvents);
    QFETCH(QStringList, storeEvents);
    Environment env;
    auto store = loadedStore();
    TestWaits::drainStartedWork();
    const auto admin = std::find_if(store->session().users().cbegin(), store->session().users().cend(),
                                    [](const UserModel& user) { return user.role == QLatin1String("admin"); });
    QVERIFY(admin != store->session().users().cend());
    // Roles are written by an administrator.
    if (operation == QLatin1String("setRolePermission"))
        store->session().loginAs(*admin);
    // Built in place: each recorder's connections refer to it.
    std::map<QString, PartRecorder> parts;
    // Inserting further entries into a std::map does not move those already there, so the
    // addresses held by earlier connections stay right.
    parts.try_emplace(QStringLiteral("figures"), store->figures());
    parts.try_emplace(QStringLiteral("backups"), store->backups());
    parts.try_emplace(QStringLiteral("session"), store->session());
    Recorder recorder(*store);

    if (operation == QLatin1String("changeRoomStatus"))
        syncAwait(store->changeRoomStatus(store->rooms().first().id, QStringLiteral("cleaning")));
    else if (operation == QLatin1String("refreshReservations"))
        syncAwait(store->refreshReservations());
    else if (operation == QLatin1String("recordWhatsappBotAttendance"))
        syncAwait(store->figures().recordWhatsappBotAttendance(QStringLiteral("Ana"), QStringLiteral("584145550101")));
    else if (operation == QLatin1String("refreshBackups"))
        syncAwait(store->backups().refreshBackups());
    else if (operation == QLatin1String("saveBackupSettings"))
        syncAwait(store->backups().saveBackupSettings(QStringLiteral("every_6h"), false));
    else if (operation == QLatin1String("loginAs"))
        store->session().loginAs(*admin);
    else if (operation == QLatin1String("setRolePermission"))
        syncAwait(store->session().setRolePermission(store->session().rolePermissions().first().id,
                                                     QStringLiteral("reports"), true));
    else
        QFAIL("unknown operation");
    waitForDirectory(*store);

    // The part named by the row must have heard partEvents and the others nothing. For "room
    // status" that is list:Figures for figures and empty records for backups and session.
    for (const auto& [name, heard] : parts)
        QCOMPARE(heard.events, name == part ? partEvents : QStringList());
    QCOMPARE(recorder.events, storeEvents);
}

TAVELO_TEST(StoreNotificationsTest)
#include "StoreNotificationsTest.moc"
