#pragma once

#include "models/Clock.h"
#include "models/Uuid.h"

#include <QString>

#include <optional>

// The one required-field rule of every form: "Requerido" for a text that is empty once its blanks
// are trimmed (the save trims them away, so blanks alone would store an empty name).
std::optional<QString> requiredValidator(const QString& text);

// Stamps of a record built from a form. A new record gets a fresh id and both stamps now; an
// edited one keeps the id and creation time of the record it replaces. Both are written unsynced.
namespace RecordStamp {

template <typename Record> void asNew(Record& record)
{
    record.id = newUuid();
    record.createdAt = Clock::nowIso();
    record.updatedAt = record.createdAt;
    record.isSynced = 0;
}

template <typename Record> void asEditOf(Record& record, const Record& original)
{
    record.id = original.id;
    record.createdAt = original.createdAt;
    record.updatedAt = Clock::nowIso();
    record.isSynced = 0;
}

// asNew without an original, asEditOf with one.
template <typename Record> void apply(Record& record, const std::optional<Record>& original)
{
    if (original)
        asEditOf(record, *original);
    else
        asNew(record);
}

} // namespace RecordStamp

// The message after a delete: 'Temporada "<name>" eliminada correctamente.' after a feminine
// noun, 'Plan "<name>" eliminado correctamente.' otherwise.
QString deletedMessage(const QString& noun, const QString& name, bool feminine);
