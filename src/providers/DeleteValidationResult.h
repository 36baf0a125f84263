#pragma once

#include <QString>

#include <optional>

// The answer of a guarded delete: allowed (the row is gone) or refused with the message that the
// delete-blocked dialog shows. A refusal is no error.
struct DeleteValidationResult {
    bool allowed = false;
    std::optional<QString> message;

    static DeleteValidationResult allow() { return {true, std::nullopt}; }
    static DeleteValidationResult refuse(const QString& text) { return {false, text}; }
};
