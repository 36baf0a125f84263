#pragma once

#include <QString>

// Where the program keeps its files: the per-user application-data folder
// ($XDG_DATA_HOME/velmora, else ~/.local/share/velmora).
namespace AppPaths {

// The folder itself; not created here.
QString appDataDir();
// appDataDir() + "/" + relative.
QString inAppData(const QString& relative);
// Creates the folder (and parents) when missing; false when that fails.
bool ensureAppDataDir();
// True when `path`, once made absolute and cleaned, lies inside `folder`.
bool isInside(const QString& path, const QString& folder);

} // namespace AppPaths
