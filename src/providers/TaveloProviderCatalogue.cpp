#include "providers/GuestRows.h"
#include "providers/TaveloProvider.h"

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/DatabaseJob.h"
#include "providers/PasswordHash.h"
#include "providers/StoreReload.h"
#include "providers/UserAccess.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

// Every write here reloads only the list it changed, on the same worker job, and notifies once.
// A failed write throws before anything in the store changes.

namespace {

template <typename T> GuardOutcome<T> refused(const QString& message)
{
    return {message, {}};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Worker side: a role without any right for a role key that no role carries yet (letter case
// ignored). Answers whether one was added.
bool addRoleIfMissing(const QSqlDatabase& db, const QString& role, const QString& roleName, const QString& description,
                      const QString& stamp)
{
    const QString key = role.trimmed().toLower();
    if (key.isEmpty())
        return false;
    const QStringList keys = Queries::roleKeys(db);
    if (std::any_of(keys.cbegin(), keys.cend(), [&](const QString& existing) { return existing.toLower() == key; }))
        return false;
    RolePermissionModel made = UserAccess::roleMadeForUser(role, roleName, description, stamp);
    made.id = newUuid();
    Queries::insertRolePermission(db, made);
    return true;
}

// Worker side: throws UserAccess::Refused unless the signed-in user may write `after`, judged on
// the rows as stored now.
void refuseUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor, const UserModel& after,
                         bool isNew)
{
    const QList<UserModel> users = Queries::getUsers(db);
    std::optional<UserModel> before;
    if (!isNew) {
        const auto it =
            std::find_if(users.cbegin(), users.cend(), [&](const UserModel& user) { return user.id == after.id; });
        if (it == users.cend())
            throw DatabaseError(QStringLiteral("El usuario no existe."));
        before = *it;
    }
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, users, Queries::getRolePermissions(db), before, after))
        throw UserAccess::Refused(*refusal);
}

// Worker side: the same for role writes.
void refuseRoleWriteUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor)
{
    if (const std::optional<QString> refusal =
            UserAccess::roleWriteRefusal(actor, Queries::getUsers(db), Queries::getRolePermissions(db)))
        throw UserAccess::Refused(*refusal);
}

// Worker side, inside the writing job: a second room with the same number (trimmed, letter case
// ignored) would make the rack, transfers and the bot unable to tell the two apart.
void refuseDuplicateRoom(const QSqlDatabase& db, const Room& room)
{
    const QList<Room> rooms = Queries::getRooms(db);
    if (const Room* existing = CatalogueRules::roomWithNumber(rooms, room.roomNumber, room.id))
        throw DatabaseError(CatalogueRules::duplicateRoomMessage(*existing));
}

// Worker side: one account per e-mail (trimmed, letter case ignored), the sign-in name.
void refuseDuplicateEmail(const QSqlDatabase& db, const UserModel& user)
{
    if (const UserModel* existing = CatalogueRules::userWithEmail(Queries::getUsers(db), user.email, user.id))
        throw UserAccess::Refused(CatalogueRules::duplicateUserMessage(*existing));
}

struct UserWrite {
    QList<UserModel> users;
    QStringList withPassword;
    std::optional<QList<RolePermissionModel>> roles;
};

UserWrite readUsers(const QSqlDatabase& db, bool madeRole)
{
    UserWrite written{Queries::getUsers(db), Queries::userIdsWithPassword(db), std::nullopt};
    if (madeRole)
        written.roles = Queries::getRolePermissions(db);
    return written;
}

} // namespace

// ---- Users and roles ----------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addUser(QString email, QString name, QString role, QString password)
{
    QPointer<TaveloProvider> self(this);
    if (const std::optional<QString> problem = UserAccess::passwordRefusal(password))
        throw UserAccess::Refused(*problem);
    const QString stamp = Clock::nowIso();
    UserModel user;
    user.id = newUuid();
    user.name = name;
    user.email = email;
    user.role = role;
    user.avatarUrl = std::nullopt;
    user.isActive = true;
    user.lastLoginAt = std::nullopt;
    user.createdAt = stamp;
    user.updatedAt = stamp;
    user.isSynced = 0;
    const std::optional<UserModel> actor = m_currentUser;
    // Refused at once on the lists held here, before the slow hash; the job checks again on the
    // stored rows.
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, std::nullopt, user))
        throw UserAccess::Refused(*refusal);
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password);
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseUnlessAllowed(db, actor, user, true);
        refuseDuplicateEmail(db, user);
        Queries::insertUser(db, user);
        Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole =
            addRoleIfMissing(db, user.role, user.role.trimmed(),
                             QStringLiteral("Rol creado automáticamente al registrar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written = co_await job;
    if (!self)
        co_return;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

QCoro::Task<void> TaveloProvider::updateUser(UserModel user, QString newPassword)
{
    QPointer<TaveloProvider> self(this);
    if (!newPassword.isEmpty()) {
        if (const std::optional<QString> problem = UserAccess::passwordRefusal(newPassword))
            throw UserAccess::Refused(*problem);
    }
    const QString stamp = Clock::nowIso();
    const std::optional<UserModel> actor = m_currentUser;
    const auto held =
        std::find_if(m_users.cbegin(), m_users.cend(), [&](const UserModel& stored) { return stored.id == user.id; });
    if (held != m_users.cend()) {
        if (const std::optional<QString> refusal =
                UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, *held, user))
            throw UserAccess::Refused(*refusal);
    }
    QString hash;
    if (!newPassword.isEmpty())
        hash = co_await QtConcurrent::run(&PasswordHash::hash, newPassword);
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseUnlessAllowed(db, actor, user, false);
        refuseDuplicateEmail(db, user);
        Queries::updateUser(db, user);
        if (!hash.isEmpty())
            Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole = addRoleIfMissing(
            db, user.role, user.roleLabel(), QStringLiteral("Rol creado automáticamente al actualizar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written = co_await job;
    if (!self)
        co_return;
    // The signed-in user's new name and role take effect at once.
    if (m_currentUser && m_currentUser->id == user.id)
        m_currentUser = user;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

void TaveloProvider::applyUserWrite(QList<UserModel> users, QStringList withPassword,
                                    std::optional<QList<RolePermissionModel>> roles)
{
    m_users = std::move(users);
    m_usersWithPassword = QSet<QString>(withPassword.cbegin(), withPassword.cend());
    if (roles) {
        m_rolePermissions = std::move(*roles);
        Q_EMIT listChanged(StoreList::RolePermissions);
    }
    announce({StoreList::Users});
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteUser(UserModel user)
{
    if (m_currentUser && m_currentUser->id == user.id) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("No puede eliminar su propio usuario mientras tiene la sesión activa en el sistema."));
    }
    const bool activeAdministrator = user.isActive && user.role.toLower() == QLatin1String("admin");
    auto guarded = guardedDelete(m_users, [user, activeAdministrator](QSqlDatabase& db) {
        if (activeAdministrator && Queries::getAdminUsersCount(db) <= 1)
            return refused<UserModel>(QStringLiteral("No es posible eliminar al usuario ") + quoted(user.name) +
                                      QStringLiteral(" porque es el único Administrador activo del sistema.\n\nDebe "
                                                     "existir al menos un Administrador con acceso al sistema."));
        Queries::deleteUser(db, user.id);
        return GuardOutcome<UserModel>{std::nullopt, Queries::getUsers(db)};
    });
    co_return co_await std::move(guarded);
}

QCoro::Task<void> TaveloProvider::addRolePermission(RolePermissionModel role)
{
    if (const std::optional<QString> refusal = UserAccess::newRoleKeyRefusal(role.roleKey))
        throw UserAccess::Refused(*refusal);
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [role, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        if (const RolePermissionModel* existing =
                CatalogueRules::roleWithKey(Queries::getRolePermissions(db), role.roleKey))
            throw UserAccess::Refused(CatalogueRules::duplicateRoleMessage(*existing));
        Queries::insertRolePermission(db, role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::updateRolePermission(RolePermissionModel role)
{
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [role, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        Queries::updateRolePermission(db, role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::setRolePermission(QString roleId, QString permissionKey, bool granted)
{
    if (!UserAccess::rightOf(permissionKey))
        throw std::invalid_argument("unknown permission key");
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [roleId, permissionKey, granted, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        std::optional<RolePermissionModel> role = Queries::findRolePermission(db, roleId);
        if (!role)
            throw DatabaseError(QStringLiteral("El rol ya no existe."));
        UserAccess::setFlag(*role, permissionKey, granted);
        Queries::updateRolePermission(db, *role);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

QCoro::Task<void> TaveloProvider::deleteRolePermission(QString roleId)
{
    const std::optional<UserModel> actor = m_currentUser;
    return replaceList(m_rolePermissions, [roleId, actor](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        Queries::deleteRolePermission(db, roleId);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
}

// ---- Rooms --------------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addRoom(NewRoom room)
{
    const QString stamp = Clock::nowIso();
    Room row;
    row.id = newUuid();
    row.roomNumber = room.roomNumber;
    row.name = room.name;
    row.roomTypeId = room.roomTypeId;
    row.roomTypeName = room.roomTypeName;
    row.pricePerNight = 0.0;
    row.maxCapacity = room.maxCapacity;
    row.floor = room.floor;
    row.status = QStringLiteral("available");
    row.description = room.description;
    row.images = room.images;
    row.notes = std::nullopt;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return replaceList(m_rooms, [row](QSqlDatabase& db) {
        refuseDuplicateRoom(db, row);
        Queries::insertRoom(db, row);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::updateRoom(Room room)
{
    return replaceList(m_rooms, [room](QSqlDatabase& db) {
        refuseDuplicateRoom(db, room);
        Queries::updateRoom(db, room);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::changeRoomStatus(QString roomId, QString status)
{
    return replaceList(m_rooms, [roomId, status](QSqlDatabase& db) {
        Queries::updateRoomStatus(db, roomId, status);
        return Queries::getRooms(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteRoom(Room room)
{
    return guardedDelete(m_rooms, [room](QSqlDatabase& db) {
        const int reservations = Queries::checkRoomMovements(db, room.id);
        if (reservations > 0)
            return refused<Room>(
                QStringLiteral("No es posible eliminar la habitación ") + quoted(room.roomNumber) +
                QStringLiteral(" (") + room.name + QStringLiteral(") porque registra ") +
                QString::number(reservations) +
                QStringLiteral(" reservación(es) asociada(s).\n\nPara suspender temporalmente su venta o asignación, "
                               "cambie su estado a \"Mantenimiento\"."));
        Queries::deleteRoom(db, room.id);
        return GuardOutcome<Room>{std::nullopt, Queries::getRooms(db)};
    });
}

// ---- Guests -------------------------------------------------------------------------------------

void TaveloProvider::dropGuestSearch()
{
    if (m_guestSearchResults)
        releaseOnWorker(std::move(*m_guestSearchResults));
    m_guestSearchResults.reset();
}

QCoro::Task<Guest> TaveloProvider::addGuest(NewGuest guest)
{
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    const Guest row = guestRowOf(guest, stamp);
    auto job = databaseJob([row](QSqlDatabase& db) {
        Queries::insertGuest(db, row);
        return Queries::getGuests(db);
    });
    QList<Guest> guests = co_await job;
    if (!self)
        co_return row;
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    announce({StoreList::Guests, StoreList::DirectoryGuests});
    co_return row;
}

QCoro::Task<void> TaveloProvider::updateGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([guest](QSqlDatabase& db) {
        Queries::updateGuest(db, guest);
        return Queries::getGuests(db);
    });
    QList<Guest> guests = co_await job;
    if (!self)
        co_return;
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    announce({StoreList::Guests, StoreList::DirectoryGuests});
}

QCoro::Task<void> TaveloProvider::searchGuests(QString query)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([query](QSqlDatabase& db) { return Queries::getGuests(db, query); });
    QList<Guest> found = co_await job;
    if (!self)
        co_return;
    m_guestSearchResults = std::move(found);
    // A full load shows every guest again: drop the narrowed view as soon as one starts.
    if (!m_dropGuestSearchOnLoad) {
        m_dropGuestSearchOnLoad = connect(this, &TaveloProvider::changed, this, [this] {
            if (m_isLoading)
                dropGuestSearch();
        });
    }
    announce({StoreList::DirectoryGuests});
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([guest](QSqlDatabase& db) {
        const int reservations = Queries::checkGuestMovements(db, guest.id);
        if (reservations > 0)
            return refused<Guest>(
                QStringLiteral("No es posible eliminar al huésped ") + quoted(guest.fullName()) +
                QStringLiteral(" porque posee ") + QString::number(reservations) +
                QStringLiteral(" reservación(es) registrada(s) en la tavelo.\n\nPara garantizar la trazabilidad de "
                               "auditoría e historial contable, los huéspedes con estancias pasadas o activas deben "
                               "conservarse."));
        Queries::deleteGuest(db, guest.id);
        return GuardOutcome<Guest>{std::nullopt, Queries::getGuests(db)};
    });
    GuardOutcome<Guest> outcome = co_await job;
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    if (self) {
        releaseOnWorker(std::exchange(m_guests, std::move(outcome.reloaded)));
        dropGuestSearch();
        announce({StoreList::Guests, StoreList::DirectoryGuests});
    }
    co_return DeleteValidationResult::allow();
}

// ---- Cash closings ------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::saveCashClosing(CashClosing closing)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob([closing](QSqlDatabase& db) { Queries::insertCashClosing(db, closing); });
    co_await job;
    if (!self)
        co_return;
    auto reload = loadCashClosings();
    co_await std::move(reload);
}

QCoro::Task<void> TaveloProvider::loadCashClosings()
{
    return replaceList(m_cashClosings, [](QSqlDatabase& db) { return Queries::getCashClosings(db); });
}
