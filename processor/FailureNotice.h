#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Tells the user, in one plain message, that an operation on a file failed.

    Message thread only. Every report is written to stderr, and shown in the
    framework's asynchronous message box where a display exists; while a
    ScopedSink lives (tests), reports go to it instead of the box.
*/
namespace FailureNotice
{
    using Sink = std::function<void (const juce::String& title, const juce::String& message)>;

    /** Reports a failure: a short title ("Import failed") and what happened and why. */
    void report (const juce::String& title, const juce::String& message);

    /** Sends every report to a sink of its own while it lives; the previous route
        comes back when it goes. */
    class ScopedSink
    {
    public:
        explicit ScopedSink (Sink sink);
        ~ScopedSink();

    private:
        Sink previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedSink)
    };
}
