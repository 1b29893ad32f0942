#include "VoiceBank.h"
#include "DonorStore.h"
#include "PlaybackMath.h"

#include <algorithm>

void VoiceBank::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& voice : voices)
        voice.adsr.setSampleRate (sampleRate);
}

void VoiceBank::startVoice (int note, float pitchRatio, float position, float velocity,
                            const juce::ADSR::Parameters& envelope)
{
    // First free voice; with all eight busy, voice 0 is cut off and restarted.
    auto* voice = &voices[0];
    for (auto& candidate : voices)
    {
        if (! candidate.active && ! candidate.adsr.isActive())
        {
            voice = &candidate;
            break;
        }
    }

    voice->midiNote = note;
    voice->pitchRatio = pitchRatio;
    voice->position = position;
    voice->velocity = juce::jlimit (0.0f, 1.0f, velocity);
    voice->active = true;

    // Every note starts from silence with the envelope settings of this moment.
    voice->adsr.setSampleRate (sampleRate);
    voice->adsr.setParameters (envelope);
    voice->adsr.reset();
    voice->adsr.noteOn();
}

void VoiceBank::releaseMidiNote (int note)
{
    for (auto& voice : voices)
    {
        if (voice.active && voice.midiNote == note)
        {
            voice.adsr.noteOff();
            voice.midiNote = -1;
            return;
        }
    }
}

void VoiceBank::stopAllVoices()
{
    for (auto& voice : voices)
    {
        voice.adsr.reset();
        voice.active = false;
        voice.midiNote = -1;
    }
}

float VoiceBank::nextGain (Voice& voice) noexcept
{
    if (! voice.active && ! voice.adsr.isActive())
        return 0.0f;

    const float level = voice.adsr.getNextSample();

    if (! voice.adsr.isActive())
    {
        voice.active = false;   // its release has just ended
        return 0.0f;
    }

    return level * voice.velocity;
}

void VoiceBank::moveHead (Voice& voice, int length, bool reverse) noexcept
{
    const float step = reverse ? -voice.pitchRatio : voice.pitchRatio;
    voice.position = PlaybackMath::wrapPosition (voice.position + step, length);
}

float VoiceBank::nextVoiceGains (float* gains)
{
    float largest = 0.0f;

    for (size_t v = 0; v < voices.size(); ++v)
    {
        gains[v] = nextGain (voices[v]);
        largest = juce::jmax (largest, gains[v]);
    }

    return largest;
}

float VoiceBank::voiceSample (const DonorStore& donor, int channel, const float* gains) const noexcept
{
    float sum = 0.0f;

    for (size_t v = 0; v < voices.size(); ++v)
        if (gains[v] != 0.0f)
            sum += gains[v] * donor.readInterpolated (channel, voices[v].position);

    return sum;
}

void VoiceBank::advanceVoices (const float* gains, int length, bool reverse) noexcept
{
    if (length <= 0)
        return;

    for (size_t v = 0; v < voices.size(); ++v)
        if (gains[v] != 0.0f)
            moveHead (voices[v], length, reverse);
}

void VoiceBank::renderVoices (const DonorStore& donor, int numChannels, float* const* voiceSums, float* largestGains,
                              int count, bool reverse) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::fill (voiceSums[c], voiceSums[c] + count, 0.0f);
    std::fill (largestGains, largestGains + count, 0.0f);

    const int length = donor.getLength();
    const float* data[2] = { donor.getBuffer().getReadPointer (0), donor.getBuffer().getReadPointer (1) };

    // Voice by voice: each sample's sums still add the voices in their order.
    for (auto& voice : voices)
    {
        if (! voice.active && ! voice.adsr.isActive())
            continue;

        for (int k = 0; k < count; ++k)
        {
            const float gain = nextGain (voice);
            largestGains[k] = juce::jmax (largestGains[k], gain);

            // A silent voice neither sounds nor moves.
            if (gain == 0.0f || length <= 0)
                continue;

            const auto index = PlaybackMath::locateLooped (length, voice.position);
            for (int c = 0; c < numChannels; ++c)
                voiceSums[c][k] += gain * PlaybackMath::readAt (data[c], index);

            moveHead (voice, length, reverse);
        }
    }
}

bool VoiceBank::anySounding() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& voice) { return voice.adsr.isActive(); });
}
