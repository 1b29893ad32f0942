#pragma once

#include <functional>

/** Turns SIGTERM, SIGINT and SIGHUP into a quit request on the message thread,
    through a self-pipe.

    The one instance is built with the static objects, before main and so before
    any window or audio device exists: a request that arrives while the program
    is still starting waits in the pipe until the message loop runs, instead of
    killing the program. The handler only writes one byte, which is
    async-signal-safe. It stays installed until the process ends, so a late
    request cannot kill the program while it is storing its settings; the pipe is
    never closed for the same reason (the handler would write into whatever file
    took the descriptor over). SIGPIPE is ignored from the same moment.
*/
class TerminationSignals
{
public:
    TerminationSignals();

    /** From now on every request, also one that came earlier, calls onRequest on
        the message thread. Installs the handlers again: the framework puts its
        own on SIGINT when its message loop starts. */
    void listen (std::function<void()> onRequest);

    void stopListening();

private:
    void install();

    int fds[2] { -1, -1 };
};
