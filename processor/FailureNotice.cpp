/*
 * Routes failure reports: each one is written to stderr, then passed to the installed sink if one
 * is set, and otherwise shown in an asynchronous alert box when a message manager and a primary
 * display exist. ScopedSink swaps its sink into the one shared slot and puts the previous sink
 * back when destroyed, so nested scopes unwind in reverse order.
 */
#include "FailureNotice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // Message thread only, like every report.
    FailureNotice::Sink& installedSink()
    {
        // The sink is empty until a ScopedSink sets it.
        static FailureNotice::Sink sink;
        return sink;
    }

    bool hasDisplay()
    {
        // Checking without creating keeps a headless process from starting a message manager here.
        return juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

namespace FailureNotice
{
    void report (const juce::String& title, const juce::String& message)
    {
        std::cerr << "Quillvane: " << title << ": " << message << std::endl;

        // A std::function tests true only while it holds a target.
        if (auto& sink = installedSink())
        {
            sink (title, message);
            return;
        }

        if (hasDisplay())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }

    ScopedSink::ScopedSink (Sink sink)
        : previous (std::exchange (installedSink(), std::move (sink)))
    {
    }

    ScopedSink::~ScopedSink()
    {
        installedSink() = std::move (previous);
    }
}
