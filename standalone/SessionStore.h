#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** Stores the whole session at once: the processor state, the device set-up and
    the window position go into the settings, and the settings to disk, before
    anything is torn down. The framework's settings file writes a temporary file
    and renames it over the old one, so a failed write leaves the old file whole. */
namespace SessionStore
{
    /** Stores everything; false when the settings file could not be written.
        window is null when the program runs without a display. */
    bool store (juce::StandalonePluginHolder& holder, const juce::Component* window, juce::PropertiesFile& settings);

    /** Tells the user that the settings could not be written, and why as far as
        the system shows it. */
    void reportFailure (const juce::PropertiesFile& settings);
}
