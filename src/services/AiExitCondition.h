#pragma once

#include <QString>
#include <QVariantMap>

// One goal of the AI agent: what it must notice, what it captures and what it triggers.
// Stored as a JSON list under the setting ai_exit_conditions_json (camelCase keys).
struct AiExitCondition {
    QString goalDescription;
    QString captureVariables;
    QString triggerAction = QStringLiteral("notify_reception");

    // Never fails: absent texts are empty, an absent trigger is notify_reception.
    static AiExitCondition fromMap(const QVariantMap& map)
    {
        AiExitCondition condition;
        condition.goalDescription = map.value(QStringLiteral("goalDescription")).toString();
        condition.captureVariables = map.value(QStringLiteral("captureVariables")).toString();
        const auto trigger = map.constFind(QStringLiteral("triggerAction"));
        if (trigger != map.cend())
            condition.triggerAction = trigger->toString();
        return condition;
    }

    QVariantMap toMap() const
    {
        return {{QStringLiteral("goalDescription"), goalDescription},
                {QStringLiteral("captureVariables"), captureVariables},
                {QStringLiteral("triggerAction"), triggerAction}};
    }

    bool operator==(const AiExitCondition&) const = default;
};
