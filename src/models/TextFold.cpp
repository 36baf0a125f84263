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

bool isInvisible(char32_t u)
{
    // Unicode's Default_Ignorable_Code_Point beyond the format characters, and blanks drawn as
    // nothing (the Hangul fillers, the braille blank).
    if (u == 0x00AD || u == 0x034F || u == 0x061C || u == 0x115F || u == 0x1160 || (u >= 0x17B4 && u <= 0x17B5)
        || (u >= 0x180B && u <= 0x180F) || (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2060 && u <= 0x206F) || u == 0x2800 || u == 0x3164 || (u >= 0xFE00 && u <= 0xFE0F)
        || u == 0xFEFF || u == 0xFFA0 || (u >= 0xFFF0 && u <= 0xFFF8) || (u >= 0x1BCA0 && u <= 0x1BCA3)
        || (u >= 0x1D173 && u <= 0x1D17A) || (u >= 0xE0000 && u <= 0xE0FFF))
        return true;
    const QChar::Category category = QChar::category(u);
    // Tab, line breaks and the like are blanks, read as such by the simplification that follows.
    return category == QChar::Other_Format || (category == QChar::Other_Control && !QChar::isSpace(u));
}

QString nameKey(const QString& name)
{
    QString visible;
    visible.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t u = name.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            length = 2;
        }
        if (!isInvisible(u))
            visible.append(name.mid(i, length));
        i += length - 1;
    }
    const QString decomposed = visible.simplified().normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            key.append(QChar(foldChar(c)));
    }
    return key;
}

} // namespace TextFold
