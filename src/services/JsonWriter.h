#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// Writes compact JSON straight into one buffer, in the order it is called, with the same bytes
// that JsonText::encode gives for the equal ordered_json tree (strings escaped the same way,
// non-ASCII as it is; integers as integers; reals in the shortest form that reads back, with
// ".0" when whole; NaN and infinities as null). For hot answers with many small members, where
// building the tree first costs an allocation per member. The caller keeps the nesting right.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype reserve = 0);

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // A member's name; its value (or container) follows.
    JsonWriter& key(std::string_view name);

    // `utf8` is valid UTF-8 (a literal, or text from a QString).
    JsonWriter& value(std::string_view utf8);
    JsonWriter& value(const char* utf8) { return value(std::string_view(utf8)); }
    JsonWriter& value(const QString& text);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // The bytes written so far; the writer starts empty again.
    QByteArray take();

private:
    void separate();
    void appendEscaped(std::string_view utf8);

    std::string m_out;
    // A value was written at the current level: the next one needs a comma first.
    bool m_comma = false;
};
