#include "TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    volatile int writeEnd = -1;   // the only thing the handler touches

    void onSignal (int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] auto n = write (writeEnd, &byte, 1);
        errno = savedErrno;
    }
}

TerminationSignals::TerminationSignals()
{
    // A sound server that dies leaves its client library writing into a closed
    // socket; that write must fail, not end the program before it stores.
    signal (SIGPIPE, SIG_IGN);

    // Nothing of the framework here: it does not exist yet.
    if (pipe2 (fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    writeEnd = fds[1];
    install();
}

void TerminationSignals::install()
{
    if (writeEnd < 0)
        return;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signal, &action, nullptr);
}

void TerminationSignals::listen (std::function<void()> onRequest)
{
    if (fds[0] < 0)
        return;

    install();

    juce::LinuxEventLoop::registerFdCallback (fds[0], [onRequest] (int fd)
    {
        char drained[16];
        while (read (fd, drained, sizeof (drained)) > 0) {}
        onRequest();
    });
}

void TerminationSignals::stopListening()
{
    if (fds[0] >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
}
