#pragma once

#include <QLoggingCategory>
#include <QString>

// The one path by which the network services write log lines. Every secret registered here
// (gateway key, AI keys, bot token) is masked in each line before it is written, also when it
// appears percent-encoded, e.g. inside a request address or a provider's error body. Lines carry
// text from outside (guests' names and messages, peers' errors): their control characters are
// written escaped, so such text can neither forge a line nor reach the terminal as a sequence.
namespace ServiceLog {

// A line of the service's work (debug level of `category`).
void write(const QLoggingCategory& category, const QString& line);
// A failure: warning level, so it also reaches the log file.
void warn(const QLoggingCategory& category, const QString& line);

// `text` with line breaks, tabs and other control characters written as \n, \r, \t and \uXXXX.
QString escapedControls(const QString& text);

// Registers a value to mask from now on; blank values are ignored.
void addSecret(const QString& value);
// The text with every registered secret replaced by the mask.
QString masked(QString text);
// `text` with `secret` (and its percent-encoded form) masked; nothing else.
QString maskedOne(QString text, const QString& secret);
inline constexpr const char* mask = "****";

} // namespace ServiceLog
