/*
 * Copies a database file, or opens it for reading, in the state SQLite would reach after dealing
 * with a leftover journal or write-ahead log. copySettled copies the file and its sidecars and
 * lets an ordinary connection replay them into the copy. readSettled copies nothing: it opens the
 * file through a custom SQLite VFS that lays the recovered pages over the real file as it is read.
 * In that VFS the first shared lock builds the overlay, reads and size queries consult it, and
 * dropping to no lock discards it. Both ways use a short-lived connection made by withConnection.
 */
#include "core/database/DatabaseFiles.h"

#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Id128 gives 32 lowercase hex digits without braces or hyphens, which is the form the patterns in
// isOwnTemporaryName look for.
QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// A missing path or a directory counts as 0, so hasPendingSidecar treats an absent sidecar and an
// empty one alike.
qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

namespace DatabaseFiles {

// Every failure comes back as an errno value. One that happens after the target was created leaves
// a partial `to` behind, and removing it is the caller's job, as copySettled does.
int copyBytes(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL makes an existing target fail with EEXIST rather than be overwritten, and the mode
    // gives access to the owner alone from the moment the file exists.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           S_IRUSR | S_IWUSR);
    if (out < 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[64 * 1024];
    while (error == 0) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EINTR)
                error = errno;
            // After EINTR `error` is still 0, so the loop reads again; after any other failure the
            // loop condition ends it.
            continue;
        }
        if (got == 0)
            break;
        ssize_t done = 0;
        // write() may take fewer bytes than it is given. With 65536 read and 40000 written, the
        // next round sends the remaining 25536 from buffer + 40000.
        while (done < got && error == 0) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            done += put;
        }
    }
    // Write errors the system had put off show up here, before the copy is reported as done.
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    // close() can report a failure too, but an earlier error is kept because it is the first
    // cause.
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    return error;
}

} // namespace DatabaseFiles

namespace {

// The results of the removals are dropped, so a sidecar that does not exist is no error.
void removeWithSidecars(const QString& path)
{
    QFile::remove(path);
    QFile::remove(DatabaseFiles::journalOf(path));
    QFile::remove(DatabaseFiles::walOf(path));
    QFile::remove(path + QStringLiteral("-shm"));
}

// ---- The settled view of a file: a read-only SQLite file layer that shows the database as it
// would stand once its hot journal were rolled back (or its write-ahead log read in), from the
// bytes of the file and of that journal or log, without writing to either or making anything.
//
// Rolling back puts each page the journal holds back into the file and cuts the file to the size
// the journal records; reading the file with those pages laid over it, and that size, reads what
// the rollback would leave. The journal is read as SQLite plays it back (headers at sector
// boundaries, records up to the first one that fails its checksum, a super-journal that no longer
// exists meaning the transaction was committed). A write-ahead log is read up to its last sound
// commit; the file's header then says it is a file without a log, so that SQLite neither opens
// nor makes one. Everything else goes to the system's own layer.

constexpr const char* kSettledVfs = "tavelo-settled";
// readJournal compares against these bytes in two places: at the start of each journal header and
// in the last eight bytes of a journal that names a super-journal.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The page containing this offset (1 GiB) is set aside for SQLite's file locks and holds no data,
// so a journal record for it cannot be genuine.
constexpr qint64 kPendingByte = 0x40000000;

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not land
// in a sign bit. The bytes 00 00 10 00 give 4096.
quint32 be32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// All or nothing: a short pread is continued from where it stopped, and reaching the end of the
// file before `size` bytes are in gives false. pread leaves the descriptor's own position alone,
// so calls need no particular order.
bool readAt(int fd, void* buffer, qint64 size, qint64 offset)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= got;
        offset += got;
    }
    return true;
}

// Gives -1 when fstat fails, which the callers' minimum size tests turn away together with files
// that are too short.
qint64 fileSize(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
}

// Zero needs its own test because 0 & anything is 0. For 4096 the mask gives 4096 & 4095 = 0; for
// 4100 it gives 4100 & 4099 = 4096, so that is refused.
bool isPowerOfTwo(quint32 value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Holds offsets into the journal or log, not copies of pages, so `fd` must stay open as long as
// `pages` is used. The struct owns `fd`, but has no destructor that closes it: clear() must run
// before an overlay is dropped.
struct Overlay {
    int fd = -1;                 // the journal or log the pages are read from
    qint64 size = 0;             // the file's size as settled
    // Zero until a size is known. overlaid() takes zero to mean there is no overlay, which also
    // keeps settledRead from dividing by it.
    qint64 pageSize = 0;
    std::map<quint32, qint64> pages; // page number -> offset of its bytes in `fd`
    // Set by readJournal when the first header has an impossible page or sector size; settle turns
    // it into SQLITE_CORRUPT.
    bool corrupt = false;

    // Can be called twice in a row: `fd` goes back to -1, so a second call does not close a
    // descriptor number that has since been reused.
    void clear()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        size = 0;
        pageSize = 0;
        pages.clear();
        corrupt = false;
    }
};

// The pages a hot rollback journal would put back, as SQLite's rollback reads them.
void readJournal(int fd, Overlay& overlay)
{
    const qint64 journalSize = fileSize(fd);
    // A zero first byte marks a journal whose header was wiped once its transaction ended, as
    // SQLite's persist mode does. Returning here leaves the overlay without pages or size, which
    // settle reads as nothing to put back.
    unsigned char first = 0;
    if (journalSize <= 0 || !readAt(fd, &first, 1, 0) || first == 0)
        return;
    // A journal naming a super-journal that is gone belongs to a committed transaction.
    if (journalSize >= 16) {
        // The journal's end holds the name, then its length, its checksum and the magic, so it is
        // read backwards: the last 16 bytes first, then the `length` bytes before them.
        unsigned char tail[16];
        if (readAt(fd, tail, 16, journalSize - 16) && std::memcmp(tail + 8, kJournalMagic, 8) == 0) {
            const quint32 length = be32(tail);
            quint32 sum = be32(tail + 4);
            // The length comes from the file, so it is bounded before it sizes a buffer, and it
            // must fit in front of the 16 byte tail or the read offset would be negative.
            if (length > 0 && length < 4096 && qint64(length) <= journalSize - 16) {
                QByteArray name(int(length), '\0');
                if (readAt(fd, name.data(), length, journalSize - 16 - length)) {
                    // Taking each byte off the stored sum leaves 0 for an intact name: "ab" with a
                    // stored 195 gives 195 - 97 - 98 = 0.
                    for (const char c : std::as_const(name))
                        sum -= quint32(static_cast<unsigned char>(c));
                    if (sum == 0) {
                        // Cutting at the first NUL makes the isEmpty test look at the same text
                        // access() will see.
                        const int end = name.indexOf('\0');
                        const QByteArray super = end < 0 ? name : name.left(end);
                        if (!super.isEmpty() && ::access(super.constData(), F_OK) != 0)
                            return;
                    }
                }
            }
        }
    }
    qint64 offset = 0;
    qint64 sector = 0;
    bool firstHeader = true;
    while (true) {
        // Rounds up to a sector boundary, where the next header must start. With 512 byte sectors
        // an offset of 1033 becomes 1536, while 1024 stays 1024.
        if (!firstHeader)
            offset = ((offset - 1) / sector + 1) * sector;
        unsigned char header[28];
        // No further header is the normal end of the journal, so what was collected from earlier
        // segments stands.
        if (offset + 28 > journalSize || !readAt(fd, header, 28, offset) ||
            std::memcmp(header, kJournalMagic, 8) != 0)
            return;
        quint32 records = be32(header + 8);
        const quint32 checksumStart = be32(header + 12);
        const quint32 originalPages = be32(header + 16);
        if (firstHeader) {
            const quint32 sectorSize = be32(header + 20);
            quint32 pageSize = be32(header + 24);
            // A header without a page size falls back on the one settle read from the database
            // file itself.
            if (pageSize == 0)
                pageSize = quint32(overlay.pageSize);
            // These limits also protect the arithmetic that follows: a zero sector would divide by
            // zero in the rounding step, and a zero page size in the lock page calculation.
            if (pageSize < 512 || pageSize > 65536 || !isPowerOfTwo(pageSize) || sectorSize < 32 ||
                sectorSize > 65536 || !isPowerOfTwo(sectorSize)) {
                overlay.corrupt = true;
                return;
            }
            sector = sectorSize;
            overlay.pageSize = pageSize;
        }
        const qint64 pageSize = overlay.pageSize;
        if (offset + sector > journalSize)
            return;
        // This value means the record count was never filled in, so it is worked out from the
        // file's length. A journal of 8720 bytes with a 512 byte sector and 4096 byte pages gives
        // 8208 / 4104 = 2 records.
        if (records == 0xffffffffu)
            records = quint32((journalSize - sector) / (pageSize + 8));
        offset += sector;
        if (firstHeader) {
            // Taken from the first header alone, which tells how long the file was when the
            // transaction began.
            overlay.size = qint64(originalPages) * pageSize;
            firstHeader = false;
        }
        // Page numbers start at 1: with 4096 byte pages, 1073741824 / 4096 + 1 = 262145.
        const quint32 lockPage = quint32(kPendingByte / pageSize + 1);
        QByteArray page(int(pageSize), '\0');
        for (quint32 n = 0; n < records; ++n) {
            unsigned char number[4];
            unsigned char sum[4];
            // A record is a page number, the page and a checksum, so `pageSize + 8` bytes. One cut
            // short ends the playback, and the records before it are kept.
            if (offset + pageSize + 8 > journalSize || !readAt(fd, number, 4, offset) ||
                !readAt(fd, page.data(), pageSize, offset + 4) || !readAt(fd, sum, 4, offset + 4 + pageSize))
                return;
            const quint32 pageNumber = be32(number);
            if (pageNumber == 0 || pageNumber == lockPage)
                return;
            quint32 checksum = checksumStart;
            // The checksum samples one byte in 200, counted from the end of the page. For 1024
            // byte pages that is bytes 824, 624, 424, 224 and 24.
            for (qint64 i = pageSize - 200; i > 0; i -= 200)
                checksum += quint32(static_cast<unsigned char>(page.at(int(i))));
            if (checksum != be32(sum))
                return;
            // Pages beyond the original size are skipped, since the rollback would cut them off.
            // The 4 steps over the page number to the page's bytes, and a page met twice keeps the
            // later offset.
            if (qint64(pageNumber) * pageSize <= overlay.size)
                overlay.pages[pageNumber] = offset + 4;
            offset += pageSize + 8;
        }
    }
}

// `s1` and `s2` go in and come out, so one call carries on from the last. Starting at 0 and 0, the
// words 1 and 2 give s1 = 1 and s2 = 3; the words 3 and 4 then give 7 and 14. Bytes after the last
// full group of 8 are not counted.
void walChecksum(bool bigEndian, const unsigned char* data, qint64 size, quint32& s1, quint32& s2)
{
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        quint32 x0, x1;
        if (bigEndian) {
            x0 = be32(data + i);
            x1 = be32(data + i + 4);
        } else {
            x0 = quint32(data[i]) | (quint32(data[i + 1]) << 8) | (quint32(data[i + 2]) << 16) |
                 (quint32(data[i + 3]) << 24);
            x1 = quint32(data[i + 4]) | (quint32(data[i + 5]) << 8) | (quint32(data[i + 6]) << 16) |
                 (quint32(data[i + 7]) << 24);
        }
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
}

// The pages of a write-ahead log up to its last sound commit.
void readWal(int fd, qint64 fileBytes, Overlay& overlay)
{
    const qint64 walSize = fileSize(fd);
    unsigned char header[32];
    if (walSize < 32 || !readAt(fd, header, 32, 0))
        return;
    const quint32 magic = be32(header);
    // The lowest bit is masked off because it selects the byte order of the checksum words. The
    // header fields themselves are read as big-endian either way.
    if ((magic & 0xfffffffeu) != 0x377f0682u || be32(header + 4) != 3007000u)
        return;
    const bool bigEndian = (magic & 1) != 0;
    quint32 pageSize = be32(header + 8);
    // 1 is read as 65536, as settle does for the page size in the database header.
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || !isPowerOfTwo(pageSize))
        return;
    quint32 s1 = 0, s2 = 0;
    // The sums run on from the header into the frames, so each frame's checksum depends on all
    // that came before it. Frames must be read in order, and nothing after a bad one can be
    // checked.
    walChecksum(bigEndian, header, 24, s1, s2);
    if (s1 != be32(header + 24) || s2 != be32(header + 28))
        return;
    // Frames wait in `pending` until a commit frame arrives, so the pages of an unfinished
    // transaction at the end of the log stay out of the overlay.
    std::map<quint32, qint64> pending;
    std::map<quint32, qint64> committed;
    qint64 committedSize = -1;
    QByteArray frame(int(24 + pageSize), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
    for (qint64 offset = 32; offset + 24 + pageSize <= walSize; offset += 24 + pageSize) {
        if (!readAt(fd, bytes, 24 + pageSize, offset))
            break;
        const quint32 pageNumber = be32(bytes);
        // A frame must carry the header's two salt values. Frames left from an earlier use of the
        // same log file carry others and mark the end of the current content.
        if (pageNumber == 0 || std::memcmp(bytes + 8, header + 16, 8) != 0)
            break;
        // Only the first 8 bytes of the frame header and the page are summed; the salts and the
        // stored checksum between them are left out.
        walChecksum(bigEndian, bytes, 8, s1, s2);
        walChecksum(bigEndian, bytes + 24, pageSize, s1, s2);
        if (s1 != be32(bytes + 16) || s2 != be32(bytes + 20))
            break;
        pending[pageNumber] = offset + 24;
        // A nonzero value marks a commit and gives the database size in pages. With frames for
        // page 3, page 5 (commit) and page 3 again, the first two are kept and the last one stays
        // pending.
        if (const quint32 pagesAfter = be32(bytes + 4); pagesAfter != 0) {
            for (const auto& [number, at] : pending)
                committed[number] = at;
            pending.clear();
            committedSize = qint64(pagesAfter) * pageSize;
        }
    }
    // Without a commit the overlay's size stays 0, and settle falls back on the plain file.
    if (committedSize < 0)
        return;
    overlay.pageSize = pageSize;
    overlay.size = committedSize;
    Q_UNUSED(fileBytes);
    for (const auto& [number, at] : committed) {
        // A later commit may have shrunk the database, so pages past its final size are left out.
        if (qint64(number) * pageSize <= committedSize)
            overlay.pages[number] = at;
    }
}

// SQLite provides the raw memory and passes it around as sqlite3_file*, so `base` must stay the
// first member for the cast in settled(). SQLite runs no C++ constructors either: settledOpen
// builds the object in place and settledClose destroys it by hand.
struct SettledFile {
    sqlite3_file base;
    // The system layer's own handle, allocated in settledOpen and freed in settledClose.
    sqlite3_file* real;
    QByteArray journal;
    QByteArray wal;
    // The level last granted; settledLock needs it to recognise the step from no lock to a shared
    // one.
    int lock;
    Overlay overlay;
};

SettledFile* settled(sqlite3_file* file)
{
    return reinterpret_cast<SettledFile*>(file);
}

// nullptr asks for the default VFS. registerSettledVfs does not make its own layer the default, so
// this cannot come back to the functions below.
sqlite3_vfs* systemVfs()
{
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// Reads the journal or log that lies beside the file once the file is held for reading.
int settle(SettledFile* file)
{
    // Starts afresh, because the file and its sidecars may have changed since the last shared
    // lock.
    file->overlay.clear();
    unsigned char pageSizeBytes[2] = {0, 0};
    if (file->real->pMethods->xRead(file->real, pageSizeBytes, 2, 16) == SQLITE_OK) {
        const quint32 size = (quint32(pageSizeBytes[0]) << 8) | pageSizeBytes[1];
        // 65536 does not fit in the two bytes and is stored as 1. The bytes 10 00 give 4096, and
        // 00 01 give 65536.
        file->overlay.pageSize = size == 1 ? 65536 : size;
    }
    const int journal = ::open(file->journal.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (journal >= 0) {
        // A journal is hot only while no connection holds the file for writing.
        int reserved = 0;
        if (file->real->pMethods->xCheckReservedLock(file->real, &reserved) != SQLITE_OK || reserved) {
            ::close(journal);
        } else {
            // From here the overlay owns the descriptor, and clear() closes it on the paths that
            // give the journal up.
            file->overlay.fd = journal;
            readJournal(journal, file->overlay);
            if (file->overlay.corrupt) {
                file->overlay.clear();
                return SQLITE_CORRUPT;
            }
            // A journal that yields a size or pages settles the matter; the log is looked at only
            // when it yields neither.
            if (file->overlay.size > 0 || !file->overlay.pages.empty())
                return SQLITE_OK;
            file->overlay.clear();
        }
    }
    const int wal = ::open(file->wal.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (wal >= 0) {
        sqlite3_int64 bytes = 0;
        file->real->pMethods->xFileSize(file->real, &bytes);
        file->overlay.fd = wal;
        readWal(wal, bytes, file->overlay);
        if (file->overlay.size > 0)
            return SQLITE_OK;
        file->overlay.clear();
    }
    return SQLITE_OK;
}

bool overlaid(const SettledFile* file)
{
    return file->overlay.fd >= 0 && file->overlay.pageSize > 0;
}

// Closes the real handle, frees its memory, closes the overlay's descriptor and then runs the
// destructor. The block holding the SettledFile belongs to SQLite and is not freed here.
int settledClose(sqlite3_file* file)
{
    SettledFile* f = settled(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    sqlite3_free(f->real);
    f->overlay.clear();
    f->~SettledFile();
    return rc;
}

// Reads the real file first, then overwrites the parts that recovered pages cover. A short read is
// not final at that point, because the settled database can be longer than the file on disk.
int settledRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    SettledFile* f = settled(file);
    int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    auto* out = static_cast<unsigned char*>(buffer);
    const qint64 end = offset + amount;
    if (overlaid(f)) {
        const qint64 pageSize = f->overlay.pageSize;
        // Visits each page the range touches. With 4096 byte pages, 200 bytes from offset 4000
        // touch index 0 (bytes 4000 to 4095) and index 1 (4096 to 4199), which are page numbers 1
        // and 2.
        for (qint64 index = offset / pageSize; index * pageSize < end; ++index) {
            const auto it = f->overlay.pages.find(quint32(index + 1));
            if (it == f->overlay.pages.end())
                continue;
            const qint64 from = std::max<qint64>(offset, index * pageSize);
            const qint64 to = std::min<qint64>(end, (index + 1) * pageSize);
            if (!readAt(f->overlay.fd, out + (from - offset), to - from, it->second + (from - index * pageSize)))
                return SQLITE_IOERR_READ;
        }
        const qint64 size = f->overlay.size;
        if (end > size) {
            const qint64 from = std::max<qint64>(offset, size);
            // The real file may still have bytes past the settled end. They are zeroed and
            // reported as a short read, which is what SQLite expects at the end of a file.
            std::memset(out + (from - offset), 0, size_t(end - from));
            rc = SQLITE_IOERR_SHORT_READ;
        } else {
            // The real read may have come up short where the overlay supplied the page, so its
            // result is replaced.
            rc = SQLITE_OK;
        }
    }
    // Read and write versions of 2 mean a write-ahead log, which this view never opens: the pages
    // of the log are already laid over the file.
    for (const qint64 at : {qint64(18), qint64(19)}) {
        // Done with or without an overlay, so a file marked for a log that has none beside it is
        // read the same way. The range test is there because a read may cover both bytes, one or
        // neither.
        if (at >= offset && at < end && out[at - offset] == 2)
            out[at - offset] = 1;
    }
    return rc;
}

int settledWrite(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int settledTruncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_READONLY;
}

// Nothing is written through this layer, so there is nothing to flush.
int settledSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

// Has to agree with settledRead, since SQLite works out the number of pages from this size.
int settledFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    SettledFile* f = settled(file);
    if (overlaid(f)) {
        *size = f->overlay.size;
        return SQLITE_OK;
    }
    return f->real->pMethods->xFileSize(f->real, size);
}

// The real lock comes first, so the file is held while settle reads what lies beside it. The
// overlay is built only on the step from no lock to shared. If that fails the real lock is given
// back, because SQLite takes an error to mean that no lock was gained.
int settledLock(sqlite3_file* file, int level)
{
    SettledFile* f = settled(file);
    const int rc = f->real->pMethods->xLock(f->real, level);
    if (rc != SQLITE_OK)
        return rc;
    if (level == SQLITE_LOCK_SHARED && f->lock == SQLITE_LOCK_NONE) {
        const int settledRc = settle(f);
        if (settledRc != SQLITE_OK) {
            f->real->pMethods->xUnlock(f->real, SQLITE_LOCK_NONE);
            return settledRc;
        }
    }
    // Asking again for a lower level than the one held must not lower the record.
    f->lock = std::max(f->lock, level);
    return SQLITE_OK;
}

int settledUnlock(sqlite3_file* file, int level)
{
    SettledFile* f = settled(file);
    const int rc = f->real->pMethods->xUnlock(f->real, level);
    // Dropping to a shared lock keeps the overlay, as the same read is still going on.
    if (level == SQLITE_LOCK_NONE)
        f->overlay.clear();
    f->lock = level;
    return rc;
}

int settledCheckReservedLock(sqlite3_file* file, int* out)
{
    SettledFile* f = settled(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int settledFileControl(sqlite3_file* file, int op, void* arg)
{
    SettledFile* f = settled(file);
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int settledSectorSize(sqlite3_file* file)
{
    SettledFile* f = settled(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int settledDeviceCharacteristics(sqlite3_file* file)
{
    SettledFile* f = settled(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

// Version 1 tells SQLite to use the methods up to settledDeviceCharacteristics and leave the null
// entries alone. Without memory mapping, reads of the file come through settledRead, where the
// pages are laid over.
const sqlite3_io_methods kSettledMethods = {
    1,
    settledClose,
    settledRead,
    settledWrite,
    settledTruncate,
    settledSync,
    settledFileSize,
    settledLock,
    settledUnlock,
    settledCheckReservedLock,
    settledFileControl,
    settledSectorSize,
    settledDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int settledOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* system = systemVfs();
    if (!(flags & SQLITE_OPEN_MAIN_DB)) {
        // Nothing beside the file is ever opened; SQLite's own temporary files are its own.
        if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL))
            return SQLITE_CANTOPEN;
        // The system layer builds its own handle directly in SQLite's buffer here, so szOsFile
        // must be large enough for that handle too.
        return system->xOpen(system, name, file, flags, outFlags);
    }
    auto* f = new (file) SettledFile{};
    // Stays null until the open has succeeded. SQLite calls xClose only when this is set, so the
    // failure paths below clean up for themselves.
    f->base.pMethods = nullptr;
    f->lock = SQLITE_LOCK_NONE;
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(system->szOsFile));
    if (!f->real) {
        f->~SettledFile();
        return SQLITE_NOMEM;
    }
    // Zeroed so that pMethods is null if xOpen fails before setting it, which the test in the
    // failure path relies on.
    std::memset(f->real, 0, size_t(system->szOsFile));
    // The access flags exclude one another, so read-write and create are taken out before
    // read-only is put in.
    const int readOnly = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                                    SQLITE_OPEN_EXCLUSIVE)) |
                         SQLITE_OPEN_READONLY;
    const int rc = system->xOpen(system, name, f->real, readOnly, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sqlite3_free(f->real);
        f->~SettledFile();
        return rc;
    }
    f->journal = QByteArray(name) + "-journal";
    f->wal = QByteArray(name) + "-wal";
    f->base.pMethods = &kSettledMethods;
    return SQLITE_OK;
}

// Judged by the ending alone, whatever the file holds.
bool isSidecarName(const char* name)
{
    const QByteArray path(name);
    return path.endsWith("-journal") || path.endsWith("-wal") || path.endsWith("-shm");
}

// Nothing is ever removed. A journal or log is not there in this view, so removing one is done.
int settledDelete(sqlite3_vfs*, const char* name, int)
{
    return isSidecarName(name) ? SQLITE_OK : SQLITE_IOERR_DELETE;
}

// Reports sidecars as absent, so SQLite does not try to play a journal back or open a log whose
// pages the overlay already supplies.
int settledAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    if (isSidecarName(name)) {
        *out = 0;
        return SQLITE_OK;
    }
    sqlite3_vfs* system = systemVfs();
    return system->xAccess(system, name, flags, out);
}

int settledFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_vfs* system = systemVfs();
    return system->xFullPathname(system, name, size, out);
}

// This and the functions that follow hand their calls on with the system VFS as first argument,
// since its functions expect their own object and not this one.
void* settledDlOpen(sqlite3_vfs*, const char* name)
{
    return systemVfs()->xDlOpen(systemVfs(), name);
}

void settledDlError(sqlite3_vfs*, int size, char* out)
{
    systemVfs()->xDlError(systemVfs(), size, out);
}

void (*settledDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return systemVfs()->xDlSym(systemVfs(), handle, symbol);
}

void settledDlClose(sqlite3_vfs*, void* handle)
{
    systemVfs()->xDlClose(systemVfs(), handle);
}

int settledRandomness(sqlite3_vfs*, int size, char* out)
{
    return systemVfs()->xRandomness(systemVfs(), size, out);
}

int settledSleep(sqlite3_vfs*, int microseconds)
{
    return systemVfs()->xSleep(systemVfs(), microseconds);
}

int settledCurrentTime(sqlite3_vfs*, double* out)
{
    return systemVfs()->xCurrentTime(systemVfs(), out);
}

int settledGetLastError(sqlite3_vfs*, int size, char* out)
{
    // A VFS may leave this entry null; 0 is answered then.
    return systemVfs()->xGetLastError ? systemVfs()->xGetLastError(systemVfs(), size, out) : 0;
}

int settledCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return systemVfs()->xCurrentTimeInt64(systemVfs(), out);
}

// Runs once per process, even with several threads calling readSettled. The structure is static
// because SQLite keeps the pointer and not a copy.
void registerSettledVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* system = systemVfs();
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        // The buffer holds either a SettledFile or, for temporary files, the system's own handle,
        // so it takes the larger size.
        vfs.szOsFile = int(std::max<size_t>(sizeof(SettledFile), size_t(system->szOsFile)));
        vfs.mxPathname = system->mxPathname;
        vfs.zName = kSettledVfs;
        vfs.xOpen = settledOpen;
        vfs.xDelete = settledDelete;
        vfs.xAccess = settledAccess;
        vfs.xFullPathname = settledFullPathname;
        vfs.xDlOpen = settledDlOpen;
        vfs.xDlError = settledDlError;
        vfs.xDlSym = settledDlSym;
        vfs.xDlClose = settledDlClose;
        vfs.xRandomness = settledRandomness;
        vfs.xSleep = settledSleep;
        vfs.xCurrentTime = settledCurrentTime;
        vfs.xGetLastError = settledGetLastError;
        vfs.xCurrentTimeInt64 = settledCurrentTimeInt64;
        // 0 means not the default: other connections keep the system layer, and one that wants
        // this view must name it, as readSettled does in its URI.
        sqlite3_vfs_register(&vfs, 0);
    });
}

// Opens `path` on a connection of its own and hands it to `use`; the connection is gone after.
template <typename F> void withConnection(const QString& path, const QString& options, F use)
{
    // Qt keeps connections by name for the whole process, and adding a name twice replaces the
    // first connection.
    const QString name = QStringLiteral("tavelo-file-") + uniqueSuffix();
    // An exception is held here until the connection is removed. removeDatabase needs every
    // QSqlDatabase for that name to be gone, so `db` lives in the inner block and the rethrow
    // waits until after it.
    std::exception_ptr failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            failure = std::make_exception_ptr(DatabaseError(DatabaseErrors::userText(error.nativeErrorCode().toInt()),
                                                            error.text(), error.nativeErrorCode().toInt()));
        } else {
            try {
                use(db);
            } catch (...) {
                failure = std::current_exception();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

namespace DatabaseFiles {

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

QString walOf(const QString& path)
{
    return path + QStringLiteral("-wal");
}

bool hasPendingSidecar(const QString& path)
{
    return sizeOf(journalOf(path)) > 0 || sizeOf(walOf(path)) > 0;
}

QString temporaryName(const QString& path, Temporary kind)
{
    // These marks must stay in step with the patterns in isOwnTemporaryName, or files left behind
    // are no longer recognised as the program's own.
    const char* mark = kind == Temporary::Partial ? ".partial-" : kind == Temporary::Part ? ".part-" : ".restore-";
    return path + QLatin1String(mark) + uniqueSuffix();
}

bool isOwnTemporaryName(const QString& name, Folder folder)
{
    // The live database's copies and restores; backups being written under a backup's own name
    // (velmora_backup_<date>_<time>[_<label>].db). The mark ends in the 32 hex digits it is given.
    // Anchored to the whole name: "$" alone would also match before a final line feed.
    static const QRegularExpression data(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(tavelo_database\.db\.(part|restore)-[0-9a-f]{32}(-journal|-wal|-shm)?)")));
    static const QRegularExpression backups(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(velmora_backup_[0-9]{8}_[0-9]{6}(_[\p{L}\p{N}_-]+)?\.db\.partial-[0-9a-f]{32}(-journal|-wal|-shm)?)")));
    return (folder == Folder::Data ? data : backups).match(name).hasMatch();
}

void copySettled(const QString& from, const QString& to)
{
    const bool sidecars = hasPendingSidecar(from);
    const QList<std::pair<QString, QString>> files{
        {from, to},
        {journalOf(from), journalOf(to)},
        {walOf(from), walOf(to)},
    };
    for (const auto& [source, target] : files) {
        // The main file is copied even when empty; a sidecar only when it holds something.
        if (source != from && sizeOf(source) == 0)
            continue;
        const int error = copyBytes(source, target);
        if (error != 0) {
            removeWithSidecars(to);
            throw DatabaseError(QStringLiteral("No se pudo copiar %1: %2.")
                                    .arg(QFileInfo(source).fileName(), DatabaseErrors::fileErrorText(error)),
                                QString::fromLocal8Bit(::strerror(error)), DatabaseErrors::codeOfErrno(error));
        }
    }
    if (!sidecars)
        return;
    // One read on a connection that may write plays the journal back (or the log in); closing it
    // leaves the copy as one plain file.
    try {
        withConnection(to, QString(), [](const QSqlDatabase& db) {
            // Opening alone does not touch the file's pages. A real query is what makes SQLite
            // look for a journal or log and apply it.
            Sql::exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        });
    } catch (...) {
        removeWithSidecars(to);
        throw;
    }
    // Clears what may be left of the journal and the shared memory. The log is not in this list:
    // SQLite itself removes it when the last connection has written it back and closes.
    QFile::remove(journalOf(to));
    QFile::remove(to + QStringLiteral("-shm"));
}

void readSettled(const QString& path, const QString& connectOptions,
                 const std::function<void(const QSqlDatabase&)>& look)
{
    // Must come before the open, because SQLite looks the VFS up by name at that moment.
    registerSettledVfs();
    QString options = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    if (!connectOptions.isEmpty())
        options += QLatin1Char(';') + connectOptions;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Encoding keeps characters such as ? and # in a path from being read as parts of the URI:
    // a?b.db becomes a%3Fb.db. The slashes are left as they are.
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
                        QStringLiteral("?vfs=") + QLatin1String(kSettledVfs);
    withConnection(uri, options, look);
}

} // namespace DatabaseFiles
