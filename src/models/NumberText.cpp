#include "models/NumberText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace NumberText {

std::optional<double> parse(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseOr(const QString& text, double fallback)
{
    return parse(text).value_or(fallback);
}

std::optional<int> parseInt(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = QLocale::c().toInt(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

int parseIntOr(const QString& text, int fallback)
{
    return parseInt(text).value_or(fallback);
}

} // namespace NumberText
