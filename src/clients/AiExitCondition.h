#pragma once

#include "models/JsonText.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// One goal of the AI agent: what it must notice, what it captures and what it triggers.
// Stored as a JSON list under the setting ai_exit_conditions_json (camelCase keys, in the order
// goalDescription, captureVariables, triggerAction).
struct AiExitCondition {
    QString goalDescription;
    QString captureVariables;
    QString triggerAction = QStringLiteral("notify_reception");

    // Never fails: absent texts are empty, an absent trigger is notify_reception; other kinds of
    // value become their text form (5 -> "5").
    static AiExitCondition fromMap(const QVariantMap& map);
    static AiExitCondition fromJson(const OrderedJson& object);
    QVariantMap toMap() const;
    OrderedJson toJson() const;

    // The compact JSON list of the goals, keys in order.
    static QString encodeList(const QList<AiExitCondition>& conditions);
    // The goals of a stored list; none when the text is blank, not JSON, not an array, or holds
    // an element that is not an object. "[]" gives an empty list.
    static std::optional<QList<AiExitCondition>> decodeList(const QString& stored);

    bool operator==(const AiExitCondition&) const = default;
};
