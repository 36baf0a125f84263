#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "providers/GuestNotices.h"
#include "providers/TaveloProvider.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>

namespace Ops {

// Every test runs on this local moment; the seed's sample stay starts on its date.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2027, 3, 10), QTime(10, 30));
}

inline QString today()
{
    return QStringLiteral("2027-03-10");
}

inline void exec(const QString& sql, const QVariantList& binds = {})
{
    syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
}

inline qint64 scalar(const QString& sql, const QVariantList& binds = {})
{
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::scalarInt(db, sql, binds); }));
}

inline QList<QVariantMap> rows(const QString& sql, const QVariantList& binds = {})
{
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::select(db, sql, binds); }));
}

inline QVariantMap row(const QString& sql, const QVariantList& binds = {})
{
    return rows(sql, binds).value(0);
}

// Another program on the same file removes the row through a connection of its own, while the
// store still holds its copy. Answers whether it removed one row.
inline bool removeElsewhere(const QString& table, const QString& id)
{
    const QString name = QStringLiteral("another-program");
    bool removed = false;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(AppDatabase::getDatabasePath());
        if (other.open()) {
            QSqlQuery query(other);
            query.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table));
            query.addBindValue(id);
            removed = query.exec() && query.numRowsAffected() == 1;
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    return removed;
}

// A fresh seeded database at the fixed moment, with the settings that keep the full load away
// from the network and the bot services.
struct Environment {
    FixedClock clock{fixedNow()};
    TestAppData data;

    Environment()
    {
        for (const QString& key : CredentialStore::secretKeys())
            syncAwait(testDatabase().credentials().remove(key));
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
            {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_cloudflare_tunnel"), QStringLiteral("false")},
        }));
    }
};

inline std::unique_ptr<TaveloProvider> loadedStore(StorePeers peers = {})
{
    auto store = std::make_unique<TaveloProvider>(testDatabase(), peers);
    syncAwait(store->loadAll());
    return store;
}

// Lets work that was started without waiting (notices) reach its end: the worker's jobs, then the
// events they queued.
inline void drain()
{
    TestWaits::drainStartedWork();
}

template <typename List, typename Pred> typename List::value_type findIn(const List& list, Pred pred)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), pred);
    if (it == list.cend())
        qFatal("test fixture: record not found");
    return *it;
}

inline Guest guestByDocument(const TaveloProvider& store, const QString& number)
{
    return findIn(store.guests(), [&](const Guest& guest) { return guest.documentNumber == number; });
}

// The second seeded guest, Luis Alberto Guerrero.
inline Guest secondGuest(const TaveloProvider& store)
{
    return guestByDocument(store, QStringLiteral("20987451"));
}

inline Room roomByNumber(const TaveloProvider& store, const QString& number)
{
    return findIn(store.rooms(), [&](const Room& room) { return room.roomNumber == number; });
}

inline PlanModel planByCode(const TaveloProvider& store, const QString& code)
{
    return findIn(store.catalogues().plans(), [&](const PlanModel& plan) { return plan.code == code; });
}

inline Reservation reservationById(const TaveloProvider& store, const QString& id)
{
    return findIn(store.reservations(), [&](const Reservation& r) { return r.id == id; });
}

// The seeded stay in room 101, checked in today.
inline Reservation seededStay(const TaveloProvider& store)
{
    return findIn(store.reservations(), [](const Reservation& r) { return r.roomNumber == QLatin1String("101"); });
}

// A booking request in the style of the new-reservation dialog: guest 2 in room 102 from today.
inline NewReservation bookingFor(const TaveloProvider& store, int nights = 3)
{
    NewReservation request;
    request.guest = secondGuest(store);
    request.room = roomByNumber(store, QStringLiteral("102"));
    request.checkIn = fixedNow();
    request.checkOut = QDateTime(fixedNow().date().addDays(nights), QTime(0, 0));
    request.adults = 2;
    request.children = 0;
    request.roomRate = 50.0;
    return request;
}

inline Reservation create(TaveloProvider& store, const NewReservation& request)
{
    return syncAwait(store.createReservation(request));
}

// Records the notices a store built on its peers() hands to the gateway client.
class NoticeRecorder {
public:
    struct Notice {
        QString kind;
        QVariantMap values;
    };

    NoticeRecorder() = default;
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    // Peers without outside clients whose notices come here; the recorder outlives the store.
    StorePeers peers()
    {
        StorePeers peers = OfflineServices::noPeers();
        peers.noticeObserver = [this](const QString& kind, const QVariantMap& values) {
            m_notices.append({kind, values});
        };
        return peers;
    }

    const QList<Notice>& notices() const { return m_notices; }
    qsizetype count() const { return m_notices.size(); }
    const Notice& last() const { return m_notices.last(); }

private:
    QList<Notice> m_notices;
};

// Waits until the directory view the store narrows off the UI thread matches its filter and search.
inline void waitForDirectory(TaveloProvider& store)
{
    QTRY_VERIFY_WITH_TIMEOUT(store.isDirectoryCurrent(), TestWaits::kCeilingMs);
}

} // namespace Ops
