#pragma once

#include <QString>
#include <QUuid>

// A random version-4 UUID as text, the id of every record row.
inline QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
