#include "VoiceBank.h"
#include "DonorStore.h"
#include "PlaybackMath.h"
#include "processor/WideVectors.h"

#include <algorithm>
#include <cstring>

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

void VoiceBank::releaseAllNotes()
{
    for (auto& voice : voices)
    {
        if (voice.active && voice.midiNote >= 0)
        {
            voice.adsr.noteOff();
            voice.midiNote = -1;
        }
    }
}

void VoiceBank::chokeMidiNote (int note)
{
    for (auto& voice : voices)
    {
        if (voice.midiNote == note)
        {
            voice.adsr.reset();
            voice.active = false;
            voice.midiNote = -1;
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

namespace
{
    /** Adds gain times the read at each position onto each channel's sum, for
        any position (one wraps into the donor) and skipping silent samples. */
    QUILLVANE_WIDE_VECTORS
    void addLoopedReads (const float* const* data, int length, int numChannels, float* const* voiceSums,
                         const float* gains, const float* positions, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            if (gains[k] == 0.0f)   // a silent sample neither sounds nor has a position
                continue;

            const auto index = PlaybackMath::locateLooped (length, positions[k]);
            for (int c = 0; c < numChannels; ++c)
                voiceSums[c][k] += gains[k] * PlaybackMath::readAt (data[c], index);
        }
    }

    /** addLoopedReads for positions inside the donor and no silent sample: the
        reads are located, fetched and weighed in separate passes, so that the
        locating and the weighing run four samples at a time. The arithmetic is
        PlaybackMath::locateInside's and readAt's, in the same order. */
    template <size_t maxCount>
    QUILLVANE_WIDE_VECTORS
    void addInsideReads (const float* const* data, int length, int numChannels, float* const* voiceSums,
                         const float* gains, const float* positions, int count) noexcept
    {
        jassert ((size_t) count <= maxCount);
        alignas (16) int before[maxCount], after[maxCount];
        alignas (16) float fraction[maxCount], first[2][maxCount], second[2][maxCount];

        for (int k = 0; k < count; ++k)
        {
            const auto index = PlaybackMath::locateInside (length, positions[k]);
            before[k] = index.before;
            after[k] = index.after;
            fraction[k] = index.fraction;
        }

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            const float* channel = data[c];
            for (int k = 0; k < count; ++k)
            {
                first[c][k] = channel[before[k]];
                second[c][k] = channel[after[k]];
            }
        }

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            float* sum = voiceSums[c];
            const float* a = first[c];
            const float* b = second[c];
            for (int k = 0; k < count; ++k)
                sum[k] += gains[k] * (a[k] * (1.0f - fraction[k]) + b[k] * fraction[k]);
        }
    }
}

void VoiceBank::renderVoices (const DonorStore& donor, int numChannels, float* const* voiceSums, float* largestGains,
                              int count, bool reverse) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::fill (voiceSums[c], voiceSums[c] + count, 0.0f);
    std::fill (largestGains, largestGains + count, 0.0f);

    const int length = donor.getLength();
    const float* data[2] = { donor.getBuffer().getReadPointer (0), donor.getBuffer().getReadPointer (1) };

    for (int done = 0; done < count; done += chunkSize)
    {
        float* sums[2] = { voiceSums[0] + done, numChannels > 1 ? voiceSums[1] + done : nullptr };
        renderChunk (data, length, numChannels, sums, largestGains + done, juce::jmin (chunkSize, count - done), reverse);
    }
}

QUILLVANE_WIDE_VECTORS
void VoiceBank::renderChunk (const float* const* data, int length, int numChannels, float* const* voiceSums,
                             float* largestGains, int count, bool reverse) noexcept
{
    // The envelopes first: each voice's gains for the chunk, and whether its head
    // moves in every sample (a silent sample neither sounds nor moves).
    Flags sounds {}, movesThroughout {};

    for (size_t v = 0; v < voices.size(); ++v)
    {
        auto& voice = voices[v];
        if (! voice.active && ! voice.adsr.isActive())
            continue;

        float* gains = chunkGains[v].data();
        voice.adsr.fillRun (gains, count);
        if (! voice.adsr.isActive())
            voice.active = false;   // its release has ended (from then on the levels are 0)

        int silent = 0;
        for (int k = 0; k < count; ++k)
        {
            gains[k] *= voice.velocity;
            largestGains[k] = juce::jmax (largestGains[k], gains[k]);
            silent += gains[k] == 0.0f ? 1 : 0;
        }

        sounds[v] = silent < count;
        movesThroughout[v] = silent == 0;
    }

    if (length <= 0)
        return;

    // Then the heads: the voices that move throughout all together (that writes
    // every voice's positions), then the others sample by sample.
    auto staysInside = movesThroughout;
    advanceHeads (staysInside, count, length, reverse);

    for (size_t v = 0; v < voices.size(); ++v)
    {
        if (sounds[v] && ! movesThroughout[v])
        {
            auto& voice = voices[v];
            const float* gains = chunkGains[v].data();
            float* positions = chunkPositions[v].data();
            for (int k = 0; k < count; ++k)
            {
                if (gains[k] != 0.0f)
                {
                    positions[k] = voice.position;
                    moveHead (voice, length, reverse);
                }
            }
        }
    }

    // Last the reads, voice after voice, so each sample's sums add the voices in their order.
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const float* gains = chunkGains[v].data();
        const float* positions = chunkPositions[v].data();

        if (staysInside[v])
        {
            // Every moved head lies inside the donor: only the chunk's first read may need the wrap.
            float* rest[2] = { voiceSums[0] + 1, numChannels > 1 ? voiceSums[1] + 1 : nullptr };
            addLoopedReads (data, length, numChannels, voiceSums, gains, positions, 1);
            addInsideReads<(size_t) chunkSize> (data, length, numChannels, rest, gains + 1, positions + 1, count - 1);
        }
        else if (sounds[v])
        {
            addLoopedReads (data, length, numChannels, voiceSums, gains, positions, count);
        }
    }
}

namespace
{
    using Lanes = float __attribute__ ((vector_size (16)));
    using Masks = int __attribute__ ((vector_size (16)));
    constexpr size_t laneCount = 4;

    /** Four samples of four heads, one vector per sample, stored as four samples
        of each head (a 4 x 4 transpose). */
    void storeTransposed (const Lanes* samples, float* const* heads, size_t k) noexcept
    {
        const Lanes low01 = __builtin_shufflevector (samples[0], samples[1], 0, 4, 1, 5);
        const Lanes low23 = __builtin_shufflevector (samples[2], samples[3], 0, 4, 1, 5);
        const Lanes high01 = __builtin_shufflevector (samples[0], samples[1], 2, 6, 3, 7);
        const Lanes high23 = __builtin_shufflevector (samples[2], samples[3], 2, 6, 3, 7);
        const Lanes head[laneCount] { __builtin_shufflevector (low01, low23, 0, 1, 4, 5),
                                      __builtin_shufflevector (low01, low23, 2, 3, 6, 7),
                                      __builtin_shufflevector (high01, high23, 0, 1, 4, 5),
                                      __builtin_shufflevector (high01, high23, 2, 3, 6, 7) };

        for (size_t j = 0; j < laneCount; ++j)
            std::memcpy (heads[j] + k, &head[j], sizeof (Lanes));
    }
}

QUILLVANE_WIDE_VECTORS
void VoiceBank::advanceHeads (Flags& moving, int count, int length, bool reverse) noexcept
{
    // All eight heads step side by side, four to a vector (a still voice's lane
    // steps by 0 and its entries go unread), so their serial chains of adds run
    // together; each lane notes whether it left the donor. A head that did so in
    // this chunk is stepped again with the wrap where it falls: without a wrap
    // each step is the same single add, so the positions are the same bits.
    constexpr size_t vectors = (size_t) numVoices / laneCount;
    static_assert (numVoices % laneCount == 0);

    const float size = (float) length;
    alignas (16) float start[numVoices] {}, step[numVoices] {};

    for (size_t v = 0; v < voices.size(); ++v)
    {
        if (moving[v])
        {
            start[v] = voices[v].position;
            step[v] = reverse ? -voices[v].pitchRatio : voices[v].pitchRatio;
        }
    }

    Lanes position[vectors], stride[vectors];
    Masks left[vectors] {};
    float* heads[numVoices];
    for (size_t i = 0; i < vectors; ++i)
    {
        std::memcpy (&position[i], start + i * laneCount, sizeof (Lanes));
        std::memcpy (&stride[i], step + i * laneCount, sizeof (Lanes));
    }
    for (size_t v = 0; v < voices.size(); ++v)
        heads[v] = chunkPositions[v].data();

    const auto stepAll = [&] (Lanes* at)
    {
        for (size_t i = 0; i < vectors; ++i)
        {
            at[i] = position[i];
            position[i] += stride[i];
            left[i] |= (position[i] < 0.0f) | (position[i] >= size);
        }
    };

    const size_t whole = (size_t) count / laneCount * laneCount;
    for (size_t k = 0; k < whole; k += laneCount)
    {
        Lanes samples[laneCount][vectors];
        for (size_t m = 0; m < laneCount; ++m)
            stepAll (samples[m]);

        for (size_t i = 0; i < vectors; ++i)
        {
            const Lanes group[laneCount] { samples[0][i], samples[1][i], samples[2][i], samples[3][i] };
            storeTransposed (group, heads + i * laneCount, k);
        }
    }

    for (size_t k = whole; k < (size_t) count; ++k)
    {
        Lanes at[vectors];
        stepAll (at);
        for (size_t v = 0; v < voices.size(); ++v)
            heads[v][k] = at[v / laneCount][v % laneCount];
    }

    for (size_t v = 0; v < voices.size(); ++v)
    {
        if (! moving[v])
            continue;

        if (left[v / laneCount][v % laneCount] == 0)
        {
            voices[v].position = position[v / laneCount][v % laneCount];
            continue;
        }

        float head = voices[v].position;
        for (int k = 0; k < count; ++k)
        {
            heads[v][k] = head;
            head = PlaybackMath::advanceWrapped (head, step[v], length);
        }
        voices[v].position = head;
        moving[v] = false;
    }
}

bool VoiceBank::anySounding() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& voice) { return voice.adsr.isActive(); });
}
