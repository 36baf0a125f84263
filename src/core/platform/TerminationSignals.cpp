/*
 * The handler's byte wakes the notifier, and drain() emits requested() once per byte read. The
 * socket pair is file-wide because a signal handler gets no object pointer. The constructor opens
 * it before installing the handlers, and the destructor undoes this in reverse.
 */
#include "core/platform/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
int s_pair[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int number)
{
    // write() can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a pending request: dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(s_pair[1], &byte, 1);
    errno = saved;
}

bool makePair()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_pair) != 0)
        return false;
    // Non-blocking, so a full buffer cannot stall the handler and drain() stops once nothing is
    // left.
    for (const int fd : s_pair) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}
#endif
} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // A second instance stays inactive, and its destructor then leaves the first one's pair alone.
    if (s_pair[0] >= 0 || !makePair())
        return;
    m_notifier = new QSocketNotifier(static_cast<qintptr>(s_pair[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    // Done before the descriptors close, so a late signal cannot write to a closed or reused one.
    for (const int number : kSignals)
        ::signal(number, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_pair[0]);
    ::close(s_pair[1]);
    s_pair[0] = s_pair[1] = -1;
#endif
}

void TerminationSignals::drain()
{
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(s_pair[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT requested(bytes[i]);
    }
#endif
}
