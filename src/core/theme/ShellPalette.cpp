#include "core/theme/ShellPalette.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

QString ShellPalette::css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor ShellPalette::named(const QString& token)
{
    static const QHash<QString, QColor> colors{
        {QStringLiteral("background"), background()},
        {QStringLiteral("panel"), panel()},
        {QStringLiteral("border"), border()},
        {QStringLiteral("text"), text()},
        {QStringLiteral("secondaryText"), secondaryText()},
        {QStringLiteral("mutedText"), mutedText()},
        {QStringLiteral("primary"), primary()},
        {QStringLiteral("primaryHover"), primaryHover()},
        {QStringLiteral("primaryPressed"), primaryPressed()},
        {QStringLiteral("accent"), accent()},
        {QStringLiteral("notice"), notice()},
        {QStringLiteral("noticeText"), noticeText()},
        {QStringLiteral("noticeHover"), noticeHover()},
        {QStringLiteral("errorText"), errorText()},
        {QStringLiteral("emerald"), emerald()},
        {QStringLiteral("lightEmerald"), lightEmerald()},
        {QStringLiteral("sky"), sky()},
        {QStringLiteral("amber"), amber()},
        {QStringLiteral("rose"), rose()},
        {QStringLiteral("roseHover"), roseHover()},
        {QStringLiteral("violet"), violet()},
        {QStringLiteral("blue"), blue()},
        {QStringLiteral("slate"), slate()},
        {QStringLiteral("lightSky"), lightSky()},
        {QStringLiteral("lightViolet"), lightViolet()},
        {QStringLiteral("orange"), orange()},
        {QStringLiteral("leafGreen"), leafGreen()},
        {QStringLiteral("indigo"), indigo()},
        {QStringLiteral("lightIndigo"), lightIndigo()},
        {QStringLiteral("lightAmber"), lightAmber()},
        {QStringLiteral("lightRose"), lightRose()},
        {QStringLiteral("scrim"), scrim()},
    };
    return colors.value(token);
}

QString ShellPalette::resolve(const QString& styleSheet, const std::function<QColor(const QString&)>& lookup)
{
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)(?:/(\\d{1,3}))?"));
    QString result;
    result.reserve(styleSheet.size());
    qsizetype done = 0;
    for (auto it = token.globalMatch(styleSheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QColor color = lookup(match.captured(1));
        if (!color.isValid())
            continue;
        result += QStringView(styleSheet).mid(done, match.capturedStart() - done);
        if (match.hasCaptured(2))
            color.setAlpha(std::min(255, match.captured(2).toInt()));
        result += color.alpha() == 255 ? color.name() : css(color);
        done = match.capturedEnd();
    }
    result += QStringView(styleSheet).mid(done);
    return result;
}

QString ShellPalette::sheet(const QString& styleSheet)
{
    return resolve(styleSheet, named);
}
