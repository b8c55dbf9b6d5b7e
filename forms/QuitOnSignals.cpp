#include "forms/QuitOnSignals.h"

#include "forms/MessageBox.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read by the notifier on the main thread.
int signalSockets[2] = {-1, -1};

// A signal handler may do next to nothing: it tells the event loop through the socket and
// returns. The socket does not block, so a burst of signals cannot hang the handler; one byte
// waiting is enough to quit.
void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning("No socket for the quit signals: SIGTERM, SIGHUP and SIGINT end Quenlo at once.");
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::signalled);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handled); ++i) {
        // A signal ignored by whoever started us stays ignored: `nohup quenlo` means to outlive
        // the terminal.
        sigaction(handled[i], nullptr, &m_previous[i]);
        if (m_previous[i].sa_handler != SIG_IGN)
            sigaction(handled[i], &action, nullptr);
    }
}

QuitOnSignals::~QuitOnSignals()
{
    if (m_quitAsked)
        MessageBox::setUnattended(false);
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(handled); ++i)
        sigaction(handled[i], &m_previous[i], nullptr);
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void QuitOnSignals::signalled()
{
    char bytes[64];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    m_quitAsked = true;
    // From here to the end every box would wait for someone who has gone: the failures of the
    // final saves (the manual window's message, the common replies) go to standard error.
    MessageBox::setUnattended(true);
    // Not quit(): that first closes every window, and a window may refuse or ask first.
    QCoreApplication::exit(0);
}
