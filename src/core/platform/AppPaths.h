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
// Creates the folder (and parents) when missing and takes group and other rights away from it;
// false when it cannot be created.
bool ensureAppDataDir();
// Creates `folder` (and parents) when missing and takes group and other rights away from it and
// from every folder between the application-data folder and it. False when it cannot be created.
bool ensurePrivateDir(const QString& folder);
// Takes group and other rights away from an existing file (a file just created becomes 0600);
// false when that fails or the name is a symbolic link.
bool makePrivateFile(const QString& path);
// Only ever removes bits: mode & ~077. A right the owner took away (a folder set to 0555, a
// file set to 0444) stays away, so such a file is opened read-only, never made writable. A
// symbolic link is never followed: false for a link, whose target stays as it is.
bool restrictToOwner(const QString& path);
// True when `path`, once made absolute and cleaned, lies inside `folder`.
bool isInside(const QString& path, const QString& folder);

} // namespace AppPaths
