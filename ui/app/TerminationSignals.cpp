/*
 * Turns SIGTERM and SIGINT into a Qt signal through a socket pair. The handler writes one byte per
 * signal, and a notifier on the other end reads those bytes from the event loop and emits
 * Received.
 */
#include "TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

// The handler may only do what is async-signal-safe: it writes the signal number into a socket
// that the event loop watches.
int g_fds[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGINT};

void OnSignal(int signal) {
    // write may change errno while the interrupted code could be reading it, so errno is restored.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Only the first object installs anything; a later one keeps a null notifier, and its
    // destructor leaves the shared sockets alone.
    if (g_fds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier) return;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_fds) {
        ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::Drain() {
    // The read end is non-blocking, so the loop stops when the socket is empty instead of waiting,
    // and every signal queued since the last wake-up is emitted.
    unsigned char byte = 0;
    while (::read(g_fds[0], &byte, 1) == 1) emit Received(byte);
}
