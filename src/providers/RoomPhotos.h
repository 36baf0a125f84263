#pragma once

#include <QString>
#include <QStringList>

// Room photos are copies kept in the room_photos folder of the application data, named
// "room_<epoch ms>_<8 characters of a fresh UUID>.<extension>". A copy stays when its photo is
// removed from a room or its form is cancelled; only the copies of a save that did not happen
// are taken away again.
namespace RoomPhotos {

// The folder's full path (not created here).
QString folder();
// The picked file's extension as it will be kept: the text after the last "." of its own name
// (none for a name without a dot or whose only dot starts it), in its own case, kept only when
// it is 1 to 5 ASCII letters or digits; "jpg" otherwise.
QString extensionFor(const QString& pickedFilePath);
QString fileNameFor(const QString& pickedFilePath, qint64 epochMs, const QString& uuid);
// Copies every picked file that exists (others are skipped) into folder(), created when
// missing, and answers the stored paths in the picked order. Throws std::runtime_error when the
// folder cannot be made or a copy fails; the copies made before are removed then. Blocking: run
// off the UI thread.
QStringList storeCopies(const QStringList& pickedFilePaths);
// Removes copies that nothing will point to (the photos of a refused save); paths outside
// folder() are left alone. Blocking: run off the UI thread.
void discardCopies(const QStringList& storedPaths);

} // namespace RoomPhotos
