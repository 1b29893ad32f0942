#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** Watches the program's audio device from the message thread.

    When the device cannot be opened, or stops running blocks (its sound server
    went away), the user is told once, a notice stays up while it lasts, and the
    chosen device set-up is opened again every second until it plays; choosing
    another device in the audio settings ends it as well. A device that stopped
    is closed through the guard (GuardedAlsaDevice), which never closes one under
    its blocked thread. The processor, its donors and its state stay as they are
    throughout. Nothing here runs on the audio thread.
*/
class AudioDeviceWatch : private juce::Timer
{
public:
    /** A device that has run no block for this long is lost. */
    static constexpr double lostAfterMilliseconds = 2500.0;

    /** Puts the holder's ALSA devices behind the guard, opening its device again
        through it, and starts watching. showNotice sets the notice text; empty
        takes it away. */
    AudioDeviceWatch (juce::StandalonePluginHolder& holder, std::function<void (const juce::String&)> showNotice);
    ~AudioDeviceWatch() override;

private:
    enum class Condition { playing, lost, missing };

    void guardAlsaDevices();
    void timerCallback() override;
    Condition findCondition();
    void openAgain();
    void enter (Condition condition);
    juce::String chosenDeviceName() const;

    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceManager& devices;
    std::function<void (const juce::String&)> showNotice;
    bool inTrouble = false;   // told the user, notice up, opening again
    int ticksInTrouble = 0;
    int attemptsUnlisted = 0;   // attempts while the chosen device was not in the list
};
