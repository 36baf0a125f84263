#pragma once

#include "clients/AiExitCondition.h"

#include <QList>
#include <QString>

#include <optional>

// Values of the agent prompt that the settings console passes while they are still being
// edited; each one left empty is read from the saved settings.
struct AiPromptOverrides {
    std::optional<QString> customAgentName;
    std::optional<QString> customTone;
    std::optional<QString> customLanguage;
    std::optional<QString> customInstructions;
    std::optional<QString> customBusinessRules;
    std::optional<QList<AiExitCondition>> customExitConditions;
    std::optional<bool> injectLivePms;
    std::optional<bool> enableWeb;
    std::optional<bool> enableMcp;
    std::optional<QString> mcpConfig;
    std::optional<bool> enableFiles;
    std::optional<QString> knowledgeDocs;
};
