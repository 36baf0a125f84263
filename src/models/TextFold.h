#pragma once

#include <QString>

// How searches compare text: without letter case and without accents, both ways ("ramon" finds
// "Ramón", "RAMÓN" finds "ramon"; ñ compares as n).
namespace TextFold {

// One character as searches see it.
char16_t foldChar(QChar c);
// The whole text folded character by character (the same length as the text).
QString fold(const QString& text);

// LIKE-style match of `text` against `pattern` ("%" any run, "_" one character, no escape
// character), comparing folded characters.
bool likeMatches(const QString& text, const QString& pattern);
// The same with a pattern folded already (fold() of it), as a search over many rows folds it once.
bool likeMatchesFolded(const QString& text, const QString& foldedPattern);
// Whether the folded `text` holds the folded `needle`.
bool contains(const QString& text, const QString& needle);

// How names and codes that tell records apart are compared: characters that show nothing
// (zero-width spaces and joiners, soft hyphens, byte-order marks, controls, fillers) dropped,
// trimmed, every inner run of blanks read as one blank, without letter case and without accents or
// other marks, whether a letter carries its mark or the mark follows it ("  RECEPCION  / front
// desk", "Recepción / Front Desk" and "Recep\u200Bción / Front Desk" give one key).
QString nameKey(const QString& name);
// Whether the code point shows nothing where it stands (Unicode's default-ignorable characters,
// format and control characters).
bool isInvisible(char32_t codePoint);

} // namespace TextFold
