#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace juce { struct LinuxEventLoopInternal; }

/** Runs JUCE's message loop on the host's main thread for one plug-in instance.

    JUCE's message thread is the host's main thread. Nothing here starts a
    thread: the loop is pumped every 20 ms from a host timer, when the host
    offers timer support, and JUCE's own event file descriptors (its message
    queue, the X display) are handed to the host's fd support, when offered, so
    that messages are delivered as soon as they arrive. Every timer and file
    descriptor registered with the host is unregistered by `detach` or the
    destructor. Main thread only. */
class HostMessageLoop
{
public:
    explicit HostMessageLoop (const clap_host_t& host);
    ~HostMessageLoop();

    /** Registers the timer and JUCE's current file descriptors with the host. */
    void attach();
    /** Unregisters everything registered with the host; safe to call twice. */
    void detach();

    /** Host timer callback: pumps the loop when the timer is ours. */
    void onTimer (clap_id timerId);
    /** Host fd callback: lets JUCE serve the descriptor, then pumps. */
    void onFd (int fd);

    /** Delivers every pending JUCE message and fd event, up to a bound. */
    static void pump();

    /** True while this loop holds a host timer. */
    bool hasTimer() const noexcept               { return timerId != CLAP_INVALID_ID; }
    /** The descriptors currently registered with the host. */
    const std::vector<int>& registeredFds() const noexcept    { return hostFds; }

    static constexpr uint32_t periodMs = 20;

private:
    /** Brings the host's set of our descriptors in line with JUCE's. */
    void syncFds();

    struct FdListener;

    const clap_host_t& host;
    const clap_host_timer_support_t* timerSupport = nullptr;
    const clap_host_posix_fd_support_t* fdSupport = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> hostFds;
    std::unique_ptr<FdListener> fdListener;
};
