#pragma once

#include "models/RolePermissionModel.h"
#include "models/UserModel.h"
#include "providers/DatabaseUser.h"
#include "providers/DeleteValidationResult.h"
#include "providers/PasswordHash.h"
#include "providers/StoreList.h"
#include "providers/WriteOrder.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class StoreBackups;

// The store's session and rights: the signed-in user, the system users and their roles, sign-in
// and sign-out, the rights checks, and the user and role writes. Held by the store
// (TaveloProvider::session()), which fills the lists on each full load and forwards this part's
// notifications, so a screen may follow either. Lives on the UI thread.
//
// User and role writes are checked against the signed-in user as stored (UserAccess) and throw
// UserAccess::Refused with the message to show; each runs in one database job that reads back the
// list it changed, then announces it and changed(). A failed write throws before anything here
// changes. Guarded deletes answer allowed (row deleted, list reloaded) or a refusal with its
// message (nothing deleted, nothing notified).
class StoreSession : public QObject, private DatabaseUser {
    Q_OBJECT
public:
    // `backups` is the store's backups part, which takes the backup on sign-out; it and the store
    // whose connection `store` is outlive this. New password hashes cost `passwordCost`.
    StoreSession(const DatabaseUser& store, StoreBackups& backups, PasswordHash::Cost passwordCost,
                 QObject* parent = nullptr);

    const std::optional<UserModel>& currentUser() const { return m_currentUser; }
    // Complete lists, in the database's order.
    const QList<UserModel>& users() const { return m_users; }
    const QList<RolePermissionModel>& rolePermissions() const { return m_rolePermissions; }

    // ---- Sign-in and rights ------------------------------------------------------------------
    // Finds the user by e-mail, name part or role key and checks the password off the UI
    // thread. Inactive users, users without a password and wrong passwords all answer false.
    QCoro::Task<bool> login(QString identifier, QString password);
    void loginAs(const UserModel& user);
    // Signs out at once; the backup on sign-out runs in the background.
    void logout();
    // The sign-out of a program that ends (its window closed, a termination signal): the user is
    // signed out without a notification and the sign-out backup, when it is on, is awaited.
    QCoro::Task<void> signOutForExit();
    bool hasPermission(const QString& key) const;
    // Stores an Argon2id hash of the password for that user. An empty password is refused.
    QCoro::Task<void> setUserPassword(QString userId, QString password);
    // Whether the user has a stored password (the others cannot sign in).
    bool hasPassword(const QString& userId) const { return m_usersWithPassword.contains(userId); }
    // True when at least one active administrator can sign in with a password.
    QCoro::Task<bool> hasAdministratorPassword();

    // ---- Users and roles -----------------------------------------------------------------------
    // A user write also adds a role without any right when no role has the user's role key. The
    // password is hashed off the UI thread and stored with the account in one transaction; only
    // the hash is kept.
    QCoro::Task<void> addUser(QString email, QString name, QString role, QString password);
    // `newPassword` empty keeps the stored password. The writes of one account (these, the
    // password and the delete) are applied in the order they were asked for, though a password
    // is hashed before its write is queued.
    QCoro::Task<void> updateUser(UserModel user, QString newPassword = QString());
    QCoro::Task<DeleteValidationResult> validateAndDeleteUser(UserModel user);
    QCoro::Task<void> addRolePermission(RolePermissionModel role);
    QCoro::Task<void> updateRolePermission(RolePermissionModel role);
    // Refused (nothing deleted) while accounts hold the role, with a message that names them.
    QCoro::Task<DeleteValidationResult> validateAndDeleteRolePermission(QString roleId);
    // Sets one permission on the role as the database holds it now, so that quick changes of
    // several permissions never undo one another.
    QCoro::Task<void> setRolePermission(QString roleId, QString permissionKey, bool granted);

    // ---- The store's full load ---------------------------------------------------------------
    // Takes the lists a full load read (those it read), without notifying: the load announces
    // every list when it ends.
    void applyLoad(std::optional<QList<UserModel>> users, std::optional<QStringList> usersWithPassword,
                   std::optional<QList<RolePermissionModel>> rolePermissions);
    // Whether `list` is one of the lists held here.
    static bool holds(StoreList list) { return list == StoreList::Users || list == StoreList::RolePermissions; }

Q_SIGNALS:
    // After each sign-in, sign-out (not the one for exit) and write, once.
    void changed();
    // Once for each list a write replaced, before that write's changed(); also once for each of
    // these lists at the end of a full load (the store's changed() follows then).
    void listChanged(StoreList which);

private:
    // Announces each list, then changed().
    void announce(const QList<StoreList>& lists);
    // `write` runs on the database worker, inside a transaction, after the role-write check.
    template <typename Write> QCoro::Task<void> writeRoles(Write write);
    void applyUserWrite(QList<UserModel> users, QStringList withPassword,
                        std::optional<QList<RolePermissionModel>> roles);

    StoreBackups& m_backups;
    PasswordHash::Cost m_passwordCost;
    std::optional<UserModel> m_currentUser;
    QList<UserModel> m_users;
    QSet<QString> m_usersWithPassword;
    QList<RolePermissionModel> m_rolePermissions;
    // The writes of one account (by id) reach the database in the order they were made.
    WriteOrder m_userWrites;
};
