#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Reads a PDF back with poppler's command-line tools.
namespace PdfText {

// What a poppler tool prints for the PDF (written to a temporary file first).
inline QString run(const QString& program, QStringList arguments, const QByteArray& pdf)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    file.flush();
    arguments.replace(arguments.indexOf(QStringLiteral("%f")), file.fileName());
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text in reading order, one layout line per text line.
inline QString text(const QByteArray& pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("%f"), QStringLiteral("-")}, pdf);
}

// pdfinfo's "Key: value" lines.
inline QString info(const QByteArray& pdf)
{
    return run(QStringLiteral("pdfinfo"), {QStringLiteral("%f")}, pdf);
}

// The first layout line that holds `needle`, with runs of blanks squeezed to one.
inline QString lineWith(const QString& text, const QString& needle)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.contains(needle))
            return line.simplified();
    }
    return {};
}

// Empty when the document is one A4 portrait page, else what pdfinfo said.
inline QString notOneA4Page(const QByteArray& pdf)
{
    const QString said = info(pdf);
    const bool ok =
        said.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))) &&
        said.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")));
    return ok ? QString() : said;
}

} // namespace PdfText
