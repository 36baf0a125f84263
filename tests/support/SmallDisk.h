#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>

// A small file system (tmpfs) mounted on a folder for as long as this lives, where the test may
// mount one (as root); what the folder held is hidden meanwhile.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            options.constData()) == 0;
        m_error = m_mounted ? QString() : QString::fromLocal8Bit(::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    // Why the mount was refused (a container may refuse it even to root).
    QString error() const { return m_error; }

    // Bytes still free on it.
    qint64 free() const
    {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
            return 0;
        return qint64(disk.f_bavail) * qint64(disk.f_frsize);
    }

    // Fills it with a file of its own until only `left` bytes are free; answers whether it could.
    bool fillUpTo(qint64 left)
    {
        QFile filler(QDir(m_folder).filePath(QStringLiteral("filler.bin")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, '\0');
        while (free() > left + block.size()) {
            if (filler.write(block) != block.size())
                return false;
            filler.flush();
        }
        return true;
    }
    void emptyFiller() { QFile::remove(QDir(m_folder).filePath(QStringLiteral("filler.bin"))); }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};
