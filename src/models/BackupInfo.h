#pragma once

#include <QDateTime>
#include <QString>

// One backup file: where it is, how big, and when it was written (for a listed file, its last
// modification). It has no table row.
struct BackupInfo {
    QString fileName;
    QString filePath;
    qint64 sizeBytes = 0;
    QDateTime createdAt;

    // "512 B", "1.5 KB", "1.00 MB".
    QString formattedSize() const;
    // "2025-03-05 09:04:07", local time.
    QString formattedDate() const;
};
