/*
 * Supplies two Spanish form texts: the required-field error and the message after a delete.
 */
#include "models/FormRules.h"

std::optional<QString> requiredValidator(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Requerido");
    // No value means the text passed.
    return std::nullopt;
}

QString deletedMessage(const QString& noun, const QString& name, bool feminine)
{
    return noun + QStringLiteral(" \"") + name + QStringLiteral("\" ") +
           (feminine ? QStringLiteral("eliminada correctamente.") : QStringLiteral("eliminado correctamente."));
}
