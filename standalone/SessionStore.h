#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** Stores the whole session at once: the processor state, the device set-up and
    the window position go into the settings, and the settings to disk, before
    anything is torn down.

    The file is written here, in the framework's XML form of a properties file,
    and not by the properties file itself: the framework's file stream drops a
    short write without a word, so on a nearly full disk it would rename a cut
    file over the user's settings and report success. AtomicFileWriter checks
    every byte, and a failure leaves the old file whole.
*/
namespace SessionStore
{
    /** Stores everything; the reason when the settings file could not be written.
        window is null when the program runs without a display. */
    juce::Result store (juce::StandalonePluginHolder& holder, const juce::Component* window, juce::PropertiesFile& settings);

    /** Tells the user that the settings could not be written, and why. */
    void reportFailure (const juce::PropertiesFile& settings, const juce::Result& failure);
}
