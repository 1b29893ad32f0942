#include "HostMessageLoop.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>

namespace juce
{
    // JUCE's own one-step dispatch on Linux: polls its descriptors without
    // waiting and runs the callbacks of the ready ones.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Hears when JUCE adds or removes a descriptor (the X display opens with the
    first window) and re-syncs the host's set on the message thread. */
struct HostMessageLoop::FdListener final : public juce::LinuxEventLoopInternal::Listener
{
    explicit FdListener (HostMessageLoop& o) : owner (o)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~FdListener() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }

    void fdCallbacksChanged() override
    {
        // Host fd calls belong to the main thread; a change from elsewhere is
        // picked up by the next timer tick.
        if (juce::MessageManager::existsAndIsCurrentThread())
            owner.syncFds();
    }

    HostMessageLoop& owner;
};

HostMessageLoop::HostMessageLoop (const clap_host_t& h) : host (h)
{
    if (host.get_extension != nullptr)
    {
        timerSupport = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
        fdSupport = static_cast<const clap_host_posix_fd_support_t*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));
    }

    if (timerSupport != nullptr && (timerSupport->register_timer == nullptr || timerSupport->unregister_timer == nullptr))
        timerSupport = nullptr;

    if (fdSupport != nullptr && (fdSupport->register_fd == nullptr || fdSupport->unregister_fd == nullptr))
        fdSupport = nullptr;
}

HostMessageLoop::~HostMessageLoop()
{
    detach();
}

void HostMessageLoop::attach()
{
    if (timerSupport != nullptr && timerId == CLAP_INVALID_ID)
    {
        clap_id id = CLAP_INVALID_ID;
        if (timerSupport->register_timer (&host, periodMs, &id))
            timerId = id;
    }

    if (fdSupport != nullptr && fdListener == nullptr)
    {
        fdListener = std::make_unique<FdListener> (*this);
        syncFds();
    }
}

void HostMessageLoop::detach()
{
    fdListener.reset();

    if (fdSupport != nullptr)
        for (int fd : hostFds)
            fdSupport->unregister_fd (&host, fd);

    hostFds.clear();

    if (timerSupport != nullptr && timerId != CLAP_INVALID_ID)
        timerSupport->unregister_timer (&host, timerId);

    timerId = CLAP_INVALID_ID;
}

void HostMessageLoop::onTimer (clap_id id)
{
    if (id != timerId || id == CLAP_INVALID_ID)
        return;

    if (fdListener != nullptr)
        syncFds();

    pump();
}

void HostMessageLoop::onFd (int fd)
{
    if (std::find (hostFds.begin(), hostFds.end(), fd) == hostFds.end())
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void HostMessageLoop::pump()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Bounded, so a flood of messages cannot hold the host's main thread.
    for (int i = 0; i < 256; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void HostMessageLoop::syncFds()
{
    if (fdSupport == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    for (auto it = hostFds.begin(); it != hostFds.end();)
    {
        if (! std::binary_search (wanted.begin(), wanted.end(), *it))
        {
            fdSupport->unregister_fd (&host, *it);
            it = hostFds.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (int fd : wanted)
        if (std::find (hostFds.begin(), hostFds.end(), fd) == hostFds.end())
            if (fdSupport->register_fd (&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                hostFds.push_back (fd);
}
