#pragma once

#include <QString>

// Where the program keeps its files: the per-user application-data folder
// ($XDG_DATA_HOME/velmora, else ~/.local/share/velmora). The folder and everything the
// program writes in it are private to the user (folders 0700, files 0600): they hold password
// hashes and guests' personal data.
namespace AppPaths {

// The folder itself; not created here.
QString appDataDir();
// appDataDir() + "/" + relative.
QString inAppData(const QString& relative);
// Creates the folder (and parents) when missing and makes it private; false when that fails.
bool ensureAppDataDir();
// Creates `folder` (and parents) when missing and makes it, and every folder between the
// application-data folder and it, private. False when it cannot be created.
bool ensurePrivateDir(const QString& folder);
// Makes an existing file readable and writable by its owner only; false when that fails.
bool makePrivateFile(const QString& path);
// True when `path`, once made absolute and cleaned, lies inside `folder`.
bool isInside(const QString& path, const QString& folder);

} // namespace AppPaths
