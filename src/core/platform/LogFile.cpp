#include "core/platform/LogFile.h"

#include "core/platform/AppPaths.h"
#include "models/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace LogFile {

namespace {

struct State {
    QMutex mutex;
    QString path;
    std::unique_ptr<QFile> file;
    std::function<QString(const QString&)> mask;
    Options options;
    QtMessageHandler previous = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    // Categories whose warnings, or criticals, the rules turn off: those still reach the file,
    // and only the file.
    QSet<QByteArray> quietWarnings;
    QSet<QByteArray> quietCriticals;
    bool installed = false;
    // Why the file could not be opened, or empty.
    QString openError;
};

State& state()
{
    static State instance;
    return instance;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    case QtInfoMsg:
        return "info";
    case QtDebugMsg:
        break;
    }
    return "debug";
}

bool isWritten(QtMsgType type)
{
    return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

// Called with the mutex held.
bool openFile(State& s)
{
    // Never through a symbolic link: a link put at the log's name would have the program append to
    // (and take the rights of) a file elsewhere. A new file is created private; an existing one
    // only ever loses group and other bits.
    s.openError.clear();
    const int fd = ::open(QFile::encodeName(s.path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP && ::lstat(QFile::encodeName(s.path).constData(), &link) == 0 && S_ISLNK(link.st_mode))
            s.openError = QStringLiteral("es un enlace simbólico, que no se sigue");
        else if (error == EISDIR)
            s.openError = QStringLiteral("es una carpeta, no un archivo");
        else
            s.openError = QString::fromLocal8Bit(::strerror(error));
        s.file.reset();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        s.openError = QStringLiteral("no es un archivo normal");
        s.file.reset();
        return false;
    }
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    s.file = std::make_unique<QFile>();
    if (!s.file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        s.file.reset();
        return false;
    }
    return true;
}

QString rotated(const QString& path, int index)
{
    return path + QLatin1Char('.') + QString::number(index);
}

// The older logs too: those of an installation from before this rule lose group and other rights.
void makeRotatedPrivate(const State& s)
{
    for (int i = 1; i <= qMax(0, s.options.keptFiles); ++i) {
        const QFileInfo file(rotated(s.path, i));
        if (file.exists() && !file.isSymLink())
            AppPaths::makePrivateFile(file.filePath());
    }
}

// Runs under the logging registry's lock whenever a category is made or the rules change. The
// rules decide what reaches the console; the file keeps every warning whatever they say.
void filter(QLoggingCategory* category)
{
    State& s = state();
    QLoggingCategory::CategoryFilter previous = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        previous = s.previousFilter;
    }
    if (previous)
        previous(category);
    const QByteArray name(category->categoryName());
    {
        QMutexLocker lock(&s.mutex);
        if (category->isWarningEnabled())
            s.quietWarnings.remove(name);
        else
            s.quietWarnings.insert(name);
        if (category->isCriticalEnabled())
            s.quietCriticals.remove(name);
        else
            s.quietCriticals.insert(name);
    }
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

// Called with the mutex held.
void rotate(State& s)
{
    s.file.reset();
    const int kept = qMax(0, s.options.keptFiles);
    if (kept == 0) {
        QFile::remove(s.path);
    } else {
        QFile::remove(rotated(s.path, kept));
        for (int i = kept - 1; i >= 1; --i) {
            if (QFileInfo::exists(rotated(s.path, i)))
                QFile::rename(rotated(s.path, i), rotated(s.path, i + 1));
        }
        QFile::rename(s.path, rotated(s.path, 1));
    }
    makeRotatedPrivate(s);
    openFile(s);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    QtMessageHandler previous = nullptr;
    if (isWritten(type)) {
        QMutexLocker lock(&s.mutex);
        const QByteArray category(context.category ? context.category : "default");
        const bool quiet = (type == QtWarningMsg && s.quietWarnings.contains(category)) ||
                           (type == QtCriticalMsg && s.quietCriticals.contains(category));
        if (!quiet)
            previous = s.previous;
        if (s.file) {
            QString line = Clock::isoOf(Clock::now()) + QLatin1Char(' ') + QLatin1String(levelName(type)) +
                           QLatin1Char(' ') + QLatin1String(context.category ? context.category : "default") +
                           QStringLiteral(": ") + message;
            if (s.mask)
                line = s.mask(line);
            line.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
            const QByteArray bytes = line.toUtf8() + '\n';
            if (s.file->size() > 0 && s.file->size() + bytes.size() > s.options.maxBytes)
                rotate(s);
            if (s.file) {
                s.file->write(bytes);
                s.file->flush();
            }
        }
    } else {
        QMutexLocker lock(&s.mutex);
        previous = s.previous;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

bool install(const QString& path, std::function<QString(const QString&)> mask, Options options)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.path = path;
    s.mask = std::move(mask);
    s.options = options;
    const bool opened = openFile(s);
    makeRotatedPrivate(s);
    if (!s.installed) {
        s.installed = true;
        // Under the lock: a message on another thread waits here until `previous` is set.
        s.previous = qInstallMessageHandler(handler);
        lock.unlock();
        // Outside it: installing runs the filter over every category at once. Their levels then
        // still show what the rules made of them, so this first pass needs no previous filter.
        QLoggingCategory::CategoryFilter previousFilter = QLoggingCategory::installFilter(filter);
        lock.relock();
        s.previousFilter = previousFilter;
    }
    return opened;
}

QString openError()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.openError;
}

void uninstall()
{
    State& s = state();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.installed)
            return;
        s.installed = false;
        s.file.reset();
        s.mask = {};
        previous = s.previous;
    }
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        previousFilter = std::exchange(s.previousFilter, nullptr);
        s.quietWarnings.clear();
        s.quietCriticals.clear();
    }
    // The rules alone decide the levels again.
    QLoggingCategory::installFilter(previousFilter);
    qInstallMessageHandler(previous);
}

} // namespace LogFile
