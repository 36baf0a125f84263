#include "services/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

JsonWriter::JsonWriter(qsizetype reserve)
{
    if (reserve > 0)
        m_out.reserve(static_cast<size_t>(reserve));
}

void JsonWriter::separate()
{
    if (m_comma)
        m_out.push_back(',');
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    m_out.push_back('{');
    m_comma = false;
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    m_out.push_back('}');
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    m_out.push_back('[');
    m_comma = false;
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    m_out.push_back(']');
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    m_out.push_back('"');
    appendEscaped(name);
    m_out.append("\":", 2);
    m_comma = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view utf8)
{
    separate();
    m_out.push_back('"');
    appendEscaped(utf8);
    m_out.push_back('"');
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::value(const QString& text)
{
    // Ids, codes, dates and numbers are ASCII: written without a UTF-8 copy first.
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = chars[i].unicode() < 0x80;
    if (!ascii) {
        const QByteArray utf8 = text.toUtf8();
        return value(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    separate();
    m_out.push_back('"');
    for (qsizetype i = 0; i < size; ++i) {
        const char c = static_cast<char>(chars[i].unicode());
        if (c >= 0x20 && c != '"' && c != '\\')
            m_out.push_back(c);
        else
            appendEscaped(std::string_view(&c, 1));
    }
    m_out.push_back('"');
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number)
{
    separate();
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    m_out.append(digits.data(), static_cast<size_t>(end - digits.data()));
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number)
{
    separate();
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    m_out.append(digits.data(), static_cast<size_t>(end - digits.data()));
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    if (!std::isfinite(number))
        return null();
    separate();
    // The shortest digits that read back as the same double, as the tree's encoder writes them.
    std::array<char, 64> digits{};
    const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
    m_out.append(digits.data(), static_cast<size_t>(end - digits.data()));
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    separate();
    if (flag)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
    m_comma = true;
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    m_out.append("null", 4);
    m_comma = true;
    return *this;
}

QByteArray JsonWriter::take()
{
    m_comma = false;
    QByteArray bytes(m_out.data(), static_cast<qsizetype>(m_out.size()));
    m_out.clear();
    return bytes;
}

void JsonWriter::appendEscaped(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    qsizetype plain = 0; // start of the run not yet copied
    const auto flush = [&](qsizetype upTo) {
        if (upTo > plain)
            m_out.append(utf8.data() + plain, static_cast<size_t>(upTo - plain));
    };
    for (qsizetype i = 0; i < static_cast<qsizetype>(utf8.size()); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[static_cast<size_t>(i)]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        flush(i);
        plain = i + 1;
        switch (byte) {
        case '"':
            m_out.append("\\\"", 2);
            break;
        case '\\':
            m_out.append("\\\\", 2);
            break;
        case '\b':
            m_out.append("\\b", 2);
            break;
        case '\f':
            m_out.append("\\f", 2);
            break;
        case '\n':
            m_out.append("\\n", 2);
            break;
        case '\r':
            m_out.append("\\r", 2);
            break;
        case '\t':
            m_out.append("\\t", 2);
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            m_out.append(escaped, 6);
        }
        }
    }
    flush(static_cast<qsizetype>(utf8.size()));
}
