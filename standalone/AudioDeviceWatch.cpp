/*
 * Keeps the standalone program's audio device playing, all from the message thread. The
 * constructor swaps the framework's ALSA type for the guarded one, then a 500 ms timer sorts the
 * device into playing, lost or missing on each tick. enter tells the user once per outage and
 * clears the notice on recovery. A lost device is closed, so the next tick finds it missing, and
 * while it is missing the saved set-up is opened again on every second tick.
 */
#include "AudioDeviceWatch.h"

#include "GuardedAlsaDevice.h"
#include "processor/FailureNotice.h"

#include <iostream>

namespace
{
    constexpr int tickMilliseconds = 500;
    // With 500 ms ticks, this gives one attempt to open the device again each second.
    constexpr int ticksBetweenAttempts = 2;

    // A new list of devices keeps a framework type for the rest of the run
    // (GuardedAlsaDeviceType), so a device that stays away is looked for seldom.
    constexpr int attemptsBetweenScans = 10;
}

AudioDeviceWatch::AudioDeviceWatch (juce::StandalonePluginHolder& holderIn, std::function<void (const juce::String&)> show)
    : holder (holderIn), devices (holderIn.deviceManager), showNotice (std::move (show))
{
    // Guarding comes first so that the first findCondition already sees a wrapped device that can
    // report the time since its last block.
    guardAlsaDevices();
    enter (findCondition());
    startTimer (tickMilliseconds);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
}

void AudioDeviceWatch::guardAlsaDevices()
{
    juce::AudioIODeviceType* frameworkType = nullptr;

    // If several unguarded ALSA types are listed, the last one found is the one replaced.
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "ALSA" && dynamic_cast<GuardedAlsaDeviceType*> (type) == nullptr)
            frameworkType = type;

    if (frameworkType == nullptr)
        return;

    // The device opened by the shell is healthy yet, so closing it is safe.
    const bool wasOpen = devices.getCurrentAudioDevice() != nullptr;
    // The set-up is read before closing, so the same devices, rate and buffer size open again
    // through the guarded type.
    const auto setup = devices.getAudioDeviceSetup();

    devices.closeAudioDevice();
    devices.removeAudioDeviceType (frameworkType);
    devices.addAudioDeviceType (std::make_unique<GuardedAlsaDeviceType>());

    if (wasOpen)
        devices.setAudioDeviceSetup (setup, false);
}

juce::String AudioDeviceWatch::chosenDeviceName() const
{
    // The saved state still names the chosen device while it fails to open; the live set-up is
    // used only when no state is saved.
    if (auto xml = devices.createStateXml())
        return xml->getStringAttribute ("audioOutputDeviceName", xml->getStringAttribute ("audioInputDeviceName"));

    const auto setup = devices.getAudioDeviceSetup();
    return setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
}

AudioDeviceWatch::Condition AudioDeviceWatch::findCondition()
{
    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr)
    {
        // "<< none >>" chosen in the settings is no trouble.
        auto xml = devices.createStateXml();
        const bool noneChosen = xml != nullptr
                             && xml->getStringAttribute ("audioOutputDeviceName").isEmpty()
                             && xml->getStringAttribute ("audioInputDeviceName").isEmpty();
        return noneChosen ? Condition::playing : Condition::missing;
    }

    if (auto* guarded = dynamic_cast<GuardedAudioDevice*> (device))
        if (guarded->millisecondsSinceLastBlock() >= lostAfterMilliseconds)
            return Condition::lost;

    return Condition::playing;
}

void AudioDeviceWatch::timerCallback()
{
    const auto now = findCondition();
    enter (now);

    if (now == Condition::lost)
        devices.closeAudioDevice();   // through the guard: a blocked device is left open
    else if (now == Condition::missing && ++ticksInTrouble % ticksBetweenAttempts == 0)
    {
        openAgain();
        // The condition is taken again at once, so a successful opening clears the notice without
        // waiting for another tick.
        enter (findCondition());
    }
}

void AudioDeviceWatch::openAgain()
{
    auto chosen = devices.createStateXml();

    // A device that came back after the list was made needs a new list.
    if (auto* type = devices.getCurrentDeviceTypeObject())
    {
        const auto name = chosenDeviceName();
        const bool listed = type->getDeviceNames (false).contains (name) || type->getDeviceNames (true).contains (name);

        // attemptsUnlisted is never zeroed here, so it counts across the whole run: the first
        // unlisted attempt rescans, then every tenth one (at counts 0, 10, 20).
        if (name.isNotEmpty() && ! listed && attemptsUnlisted++ % attemptsBetweenScans == 0)
            type->scanForDevices();
    }

    // Passing the saved state makes initialise open the chosen devices; true lets it fall back to
    // a default device when they fail.
    devices.initialise (holder.getNumInputChannels(), holder.getNumOutputChannels(), chosen.get(), true);
}

void AudioDeviceWatch::enter (Condition condition)
{
    if (condition == Condition::playing)
    {
        if (inTrouble)
        {
            std::cerr << "Quillvane: the audio device runs again" << std::endl;
            // An empty string takes the notice away.
            showNotice ({});
        }

        inTrouble = false;
        return;
    }

    // One message each time the sound stops, not one for each attempt.
    if (inTrouble)
        return;

    inTrouble = true;
    // Restarts the tick count so the attempts are spaced from this moment.
    ticksInTrouble = 0;

    const auto name = chosenDeviceName();
    const auto device = name.isEmpty() ? juce::String ("the audio device") : "the audio device \"" + name + "\"";
    const auto whatNow = juce::String ("QUILLVANE keeps the session and opens it again as soon as it can; "
                                       "another device can be chosen under Options, Audio/MIDI Settings.");

    if (condition == Condition::lost)
    {
        FailureNotice::report ("Audio device lost", "The sound stopped: " + device + " went away. " + whatNow);
        showNotice ("No sound: " + device + " went away. Trying again...");
    }
    else
    {
        FailureNotice::report ("No audio device", "Could not open " + device + ". " + whatNow);
        showNotice ("No sound: could not open " + device + ". Trying again...");
    }
}
