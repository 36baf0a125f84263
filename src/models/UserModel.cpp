#include "models/UserModel.h"

#include "models/RowReader.h"

UserModel UserModel::fromMap(const QVariantMap& row)
{
    UserModel user;
    user.id = Row::required(row, "id");
    user.name = Row::required(row, "name");
    user.email = Row::required(row, "email");
    user.role = Row::text(row, "role", QStringLiteral("reception"));
    user.avatarUrl = Row::optText(row, "avatar_url");
    user.isActive = Row::flag(row, "is_active", false);
    user.lastLoginAt = Row::optText(row, "last_login_at");
    user.createdAt = Row::required(row, "created_at");
    user.updatedAt = Row::required(row, "updated_at");
    user.isSynced = Row::integer(row, "is_synced");
    return user;
}

QVariantMap UserModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), role},
        {QStringLiteral("avatar_url"), Row::nullable(avatarUrl)},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("last_login_at"), Row::nullable(lastLoginAt)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

QString UserModel::roleLabel() const
{
    const QString key = role.toLower();
    if (key == QLatin1String("admin"))
        return QStringLiteral("Administrador");
    if (key == QLatin1String("manager"))
        return QStringLiteral("Gerente General");
    if (key == QLatin1String("reception"))
        return QStringLiteral("Recepcionista");
    if (key == QLatin1String("cashier"))
        return QStringLiteral("Cajero");
    if (key == QLatin1String("maintenance"))
        return QStringLiteral("Mantenimiento");
    return role;
}
