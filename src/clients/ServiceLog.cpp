/*
 * Cleans log lines before they reach Qt's logging. write() and warn() pass the line through
 * masked(), which applies maskedOne() for each registered secret, and then through
 * escapedControls(). The secrets sit in one process-wide set guarded by a mutex, so a value must
 * be added before the first line that could hold it.
 */
#include "clients/ServiceLog.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace ServiceLog {

namespace {
struct State {
    QMutex mutex;
    QSet<QString> secrets;
};

State& state()
{
    // Built on first use, which C++ makes thread-safe.
    static State instance;
    return instance;
}
} // namespace

QString maskedOne(QString text, const QString& secret)
{
    const QString trimmed = secret.trimmed();
    if (trimmed.isEmpty())
        return text;
    const QString replacement = QString::fromLatin1(mask);
    // The untrimmed form goes first, while its surrounding blanks can still match. The last form
    // turns "a b" into "a%20b".
    for (const QString& form : {secret, trimmed, QString::fromLatin1(QUrl::toPercentEncoding(trimmed))}) {
        if (!form.isEmpty())
            text.replace(form, replacement);
    }
    return text;
}

void addSecret(const QString& value)
{
    if (value.trimmed().isEmpty())
        return;
    QMutexLocker lock(&state().mutex);
    state().secrets.insert(value);
}

QString masked(QString text)
{
    // Copied under the lock, so sorting and replacing do not hold up other threads.
    QSet<QString> secrets;
    {
        QMutexLocker lock(&state().mutex);
        secrets = state().secrets;
    }
    // Longer secrets first, so that one holding another is masked whole.
    QList<QString> ordered(secrets.cbegin(), secrets.cend());
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : ordered)
        text = maskedOne(text, secret);
    return text;
}

QString escapedControls(const QString& text)
{
    const auto control = [](QChar c) {
        const QChar::Category kind = c.category();
        return kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph;
    };
    if (std::none_of(text.cbegin(), text.cend(), control))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!control(c)) {
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void write(const QLoggingCategory& category, const QString& line)
{
    // Masking comes first, since a secret holding a control character would no longer match once
    // escaped.
    const QString safe = escapedControls(masked(line));
    qCDebug(category).noquote() << safe;
}

void warn(const QLoggingCategory& category, const QString& line)
{
    const QString safe = escapedControls(masked(line));
    qCWarning(category).noquote() << safe;
}

} // namespace ServiceLog
