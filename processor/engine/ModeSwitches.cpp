#include "ModeSwitches.h"
#include "SpectralConstants.h"

using SpectralConstants::silentGain;

void ModeSwitches::prepare (double sampleRate)
{
    for (auto* smoother : { &engageSmoother, &phraseSmoother })
        smoother->reset (sampleRate, 0.015);

    switchPathsOff();
    envelope.setSampleRate (sampleRate);
    envelope.reset();
    effectAdsrGate = false;
    midiModeActive = false;
}

void ModeSwitches::switchPathsOff()
{
    engaged = false;
    phraseEngaged = false;
    engageSmoother.setCurrentAndTargetValue (0.0f);
    phraseSmoother.setCurrentAndTargetValue (0.0f);
}

void ModeSwitches::resetPlayback()
{
    // Both paths off at rest; a block whose switch is on fades its path in again.
    switchPathsOff();
    envelope.reset();
    effectAdsrGate = false;
    midiModeActive = false;
}

//==============================================================================
bool ModeSwitches::setEngage (bool on)
{
    // The engage switch takes the envelope settings of this moment, in either direction.
    return switchPath (on, engaged, engageSmoother, phraseEngaged, true);
}

bool ModeSwitches::setPhraseEngage (bool on)
{
    return switchPath (on, phraseEngaged, phraseSmoother, engaged, false);
}

bool ModeSwitches::switchPath (bool on, bool& pathOn, Smoother& gain, bool otherPathOn, bool takesEnvelopeSettings)
{
    if (on == pathOn)
        return false;

    pathOn = on;
    gain.setTargetValue (on ? 1.0f : 0.0f);

    if (effectAdsrEnabled && ! midiModeActive)
    {
        if (takesEnvelopeSettings)
            envelope.setParameters (adsrParams);

        gateEffectEnvelope (on, otherPathOn);
    }

    return true;
}

bool ModeSwitches::engageForNote()
{
    if (engaged)
        return false;

    engaged = true;
    return true;
}

void ModeSwitches::gateEffectEnvelope (bool pathOn, bool otherPathOn)
{
    if (pathOn && ! effectAdsrGate)
    {
        envelope.setParameters (adsrParams);
        envelope.noteOn();
        effectAdsrGate = true;
    }
    else if (! pathOn && effectAdsrGate && ! otherPathOn)
    {
        envelope.noteOff();
        effectAdsrGate = false;
    }
}

bool ModeSwitches::isEffectActive (bool voiceSounding) const
{
    if (midiModeActive)
        return voiceSounding;

    const auto pathActive = [] (bool on, const Smoother& smoother)
    {
        return on || smoother.isSmoothing() || smoother.getCurrentValue() > silentGain;
    };

    return pathActive (engaged, engageSmoother) || pathActive (phraseEngaged, phraseSmoother);
}

bool ModeSwitches::isIdle (bool voiceSounding) const
{
    // MIDI mode: idle once no voice envelope is active and the freeze is not
    // engaged. The engage smoother is not waited for: it stands still in
    // processed MIDI blocks (entering MIDI mode sets it to 1), so waiting for
    // it would keep stale spectral output and grains until MIDI mode is left.
    if (midiModeActive)
        return ! engaged && ! voiceSounding;

    const auto atRest = [] (bool on, const Smoother& smoother)
    {
        return ! on && ! smoother.isSmoothing() && smoother.getCurrentValue() < silentGain;
    };

    return atRest (engaged, engageSmoother) && atRest (phraseEngaged, phraseSmoother);
}

void ModeSwitches::skipPathGains (int numSamples)
{
    engageSmoother.skip (numSamples);
    phraseSmoother.skip (numSamples);
}

//==============================================================================
bool ModeSwitches::setMidiMode (bool enter)
{
    if (enter == midiModeActive)
        return false;

    midiModeActive = enter;

    if (enter)
    {
        engageSmoother.setCurrentAndTargetValue (1.0f);
        return false;
    }

    // Flags are cleared directly: the phrase formant state, the crossfade and
    // the effect envelope gate stay as they are.
    switchPathsOff();
    return true;
}
