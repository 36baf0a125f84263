#include "clients/AiExitCondition.h"

AiExitCondition AiExitCondition::fromMap(const QVariantMap& map)
{
    AiExitCondition condition;
    const auto text = [&map](const QString& key) -> std::optional<QString> {
        const auto it = map.constFind(key);
        if (it == map.cend() || it->isNull())
            return std::nullopt;
        return it->toString();
    };
    condition.goalDescription = text(QStringLiteral("goalDescription")).value_or(QString());
    condition.captureVariables = text(QStringLiteral("captureVariables")).value_or(QString());
    if (auto trigger = text(QStringLiteral("triggerAction")))
        condition.triggerAction = *trigger;
    return condition;
}

AiExitCondition AiExitCondition::fromJson(const OrderedJson& object)
{
    AiExitCondition condition;
    condition.goalDescription = JsonText::member(object, "goalDescription").value_or(QString());
    condition.captureVariables = JsonText::member(object, "captureVariables").value_or(QString());
    if (auto trigger = JsonText::member(object, "triggerAction"))
        condition.triggerAction = *trigger;
    return condition;
}

QVariantMap AiExitCondition::toMap() const
{
    return {{QStringLiteral("goalDescription"), goalDescription},
            {QStringLiteral("captureVariables"), captureVariables},
            {QStringLiteral("triggerAction"), triggerAction}};
}

OrderedJson AiExitCondition::toJson() const
{
    OrderedJson object;
    object["goalDescription"] = JsonText::utf8(goalDescription);
    object["captureVariables"] = JsonText::utf8(captureVariables);
    object["triggerAction"] = JsonText::utf8(triggerAction);
    return object;
}

QString AiExitCondition::encodeList(const QList<AiExitCondition>& conditions)
{
    auto list = OrderedJson::array();
    for (const AiExitCondition& condition : conditions)
        list.push_back(condition.toJson());
    return QString::fromUtf8(JsonText::encode(list));
}

std::optional<QList<AiExitCondition>> AiExitCondition::decodeList(const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return std::nullopt;
    const auto decoded = JsonText::decode(stored.toUtf8());
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<AiExitCondition> conditions;
    for (const auto& element : *decoded) {
        if (!element.is_object())
            return std::nullopt;
        conditions.append(fromJson(element));
    }
    return conditions;
}
