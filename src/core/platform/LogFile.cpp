#include "core/platform/LogFile.h"

#include "core/platform/AppPaths.h"
#include "models/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace LogFile {

namespace {

struct State {
    QMutex mutex;
    QString path;
    std::unique_ptr<QFile> file;
    std::function<QString(const QString&)> mask;
    Options options;
    QtMessageHandler previous = nullptr;
    bool installed = false;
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
    s.file = std::make_unique<QFile>(s.path);
    // A new file is created private; an existing one only ever loses group and other bits.
    const bool existed = s.file->exists();
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        s.file.reset();
        return false;
    }
    if (existed)
        AppPaths::makePrivateFile(s.path);
    return true;
}

QString rotated(const QString& path, int index)
{
    return path + QLatin1Char('.') + QString::number(index);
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
    openFile(s);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    QtMessageHandler previous = nullptr;
    if (isWritten(type)) {
        QMutexLocker lock(&s.mutex);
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
    if (!s.installed) {
        s.installed = true;
        // Under the lock: a message on another thread waits here until `previous` is set.
        s.previous = qInstallMessageHandler(handler);
    }
    return opened;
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
    qInstallMessageHandler(previous);
}

} // namespace LogFile
