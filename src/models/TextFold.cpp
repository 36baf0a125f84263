#include "models/TextFold.h"

#include <array>

namespace TextFold {

namespace {

char16_t foldOutsideAscii(QChar c)
{
    QChar base = c;
    if (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        if (!parts.isEmpty())
            base = parts.at(0);
    }
    return base.toCaseFolded().unicode();
}

// Latin-1 and Latin Extended-A, where most names are written, folded once: a decomposition builds
// a string, and a search folds every character of every row.
constexpr char16_t kLatinEnd = 0x180;

const std::array<char16_t, kLatinEnd>& latinFolds()
{
    static const std::array<char16_t, kLatinEnd> table = [] {
        std::array<char16_t, kLatinEnd> folds{};
        for (char16_t u = 0; u < kLatinEnd; ++u)
            folds[u] = foldOutsideAscii(QChar(u));
        return folds;
    }();
    return table;
}

} // namespace

char16_t foldChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    if (u < kLatinEnd)
        return latinFolds()[u];
    return foldOutsideAscii(c);
}

QString fold(const QString& text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(foldChar(text.at(i)));
    return folded;
}

bool likeMatches(const QString& text, const QString& pattern)
{
    return likeMatchesFolded(text, fold(pattern));
}

bool likeMatchesFolded(const QString& text, const QString& pattern)
{
    // Greedy wildcard match with one backtrack point for the last "%".
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
                   && (pattern.at(p) == QLatin1Char('_') || pattern.at(p).unicode() == foldChar(text.at(t)))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

bool contains(const QString& text, const QString& needle)
{
    return fold(text).contains(fold(needle));
}

QString nameKey(const QString& name)
{
    const QString decomposed = name.simplified().normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            key.append(QChar(foldChar(c)));
    }
    return key;
}

} // namespace TextFold
