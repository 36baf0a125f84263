#pragma once

#include "clients/AiExitCondition.h"

#include <QList>
#include <QString>

// Every setting the store's getters read: its key, how its text is read and its built-in
// default (as text). A getter applies the default only when the key is absent from the map.
namespace SettingsCatalog {

enum class Kind {
    Text,    // returned unchanged
    Flag,    // true exactly for "true"
    Integer, // decimal text; unparsable text gives the default
    Decimal, // decimal text; unparsable text gives the default
};

struct Entry {
    QString key;
    Kind kind;
    QString defaultText;
};

const QList<Entry>& entries();
// The entry of `key`; every key a getter reads is present.
const Entry& entry(const QString& key);

// The two built-in goals of the AI agent.
const QList<AiExitCondition>& defaultExitConditions();

} // namespace SettingsCatalog
