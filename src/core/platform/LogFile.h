#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The log that support reads: every warning and above, of every category, appended to one file
// in the data folder, private to the user (0600, the rotated ones too). Messages still reach the
// handler that was installed before (the console) as the logging rules (QT_LOGGING_RULES) say;
// the rules never keep a warning out of the file. The file is rotated when it would grow past a
// few MB: velmora.log becomes velmora.log.1, the older ones move up, and only a few are kept.
namespace LogFile {

struct Options {
    qint64 maxBytes = 2 * 1024 * 1024;
    int keptFiles = 3;
};

// Starts writing to `path`; `mask` is applied to every line first (it hides the secrets the
// program knows of). False when the file cannot be opened: messages then go to the console only.
bool install(const QString& path, std::function<QString(const QString&)> mask = {}, Options options = {});
// Why the last install could not open the file (a symbolic link, a folder, the system's reason),
// or empty when it was opened.
QString openError();
// Stops writing and puts the previous handler back.
void uninstall();

} // namespace LogFile
