#include "PhraseLoop.h"
#include "DonorStore.h"
#include "PlaybackMath.h"
#include "processor/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int stretch = 256;   // samples whose reads are located together

    /** Where a stretch of positions reads, as PlaybackMath::locateLooped has it. */
    struct Reads
    {
        int before[stretch], after[stretch];
        float fraction[stretch];
    };

    /** Locates count positions of a looped buffer of length (above 0), in a loop
        that vectorises; the rare position outside the buffer goes the long way. */
    QUILLVANE_WIDE_VECTORS
    void locateRun (int length, const float* positions, Reads& reads, int count) noexcept
    {
        int outside = 0;
        for (int k = 0; k < count; ++k)
        {
            // Located as inside the buffer first; the few that are not are redone below.
            const float position = positions[k];
            const auto at = PlaybackMath::locateInside (length, position);
            reads.before[k] = at.before;
            reads.after[k] = at.after;
            reads.fraction[k] = at.fraction;
            outside += position >= 0.0f && at.before < length ? 0 : 1;
        }

        for (int k = 0; k < count && outside > 0; ++k)
            if (! (positions[k] >= 0.0f && reads.before[k] < length))
            {
                const auto at = PlaybackMath::locateLooped (length, positions[k]);
                reads.before[k] = at.before;
                reads.after[k] = at.after;
                reads.fraction[k] = at.fraction;
                --outside;
            }
    }

    /** True when every head + k * step, for k up to count, is a float exactly and
        lies inside [0, length). Then each step's sum rounds to itself, and the
        running sum equals adding k steps at once. That holds while the heads stay
        within one octave of the float scale, from 1 up, whose spacing divides the
        step: as it divides a step of one sample (untransposed), or of a half or two. */
    bool stepsAreExact (float head, float step, int length, int count) noexcept
    {
        const double end = (double) head + (double) count * (double) step;
        if (! (head >= 1.0f && end >= 1.0 && end < (double) length))   // false for not a number, too
            return false;

        int headOctave = 0, endOctave = 0;
        std::frexp (head, &headOctave);
        std::frexp (end, &endOctave);
        if (headOctave != endOctave)
            return false;

        // The octave [2^(n-1), 2^n) holds floats 2^(n-24) apart.
        const double spacings = std::ldexp ((double) step, 24 - headOctave);
        return spacings == std::trunc (spacings);
    }

    /** Writes a head's next count positions, each a step after the last as
        PlaybackMath::advanceWrapped takes it, and returns the head after them.
        Each position waits on the last, unless the sums are exact, when each is
        worked out on its own (the same bits, in a loop that vectorises). */
    QUILLVANE_WIDE_VECTORS
    float stepHead (float head, float step, int length, float* positions, int count) noexcept
    {
        if (stepsAreExact (head, step, length, count))
        {
            for (int k = 0; k < count; ++k)
                positions[k] = head + (float) k * step;
            return head + (float) count * step;
        }

        for (int k = 0; k < count; ++k)
        {
            positions[k] = head;
            head = PlaybackMath::advanceWrapped (head, step, length);
        }
        return head;
    }

    /** The located reads of the channels, which share each location. */
    template <int numChannels>
    QUILLVANE_WIDE_VECTORS
    void readRun (const float* const* data, const Reads& reads, float* const* out, int count) noexcept
    {
        const float* in[(size_t) numChannels];
        float* to[(size_t) numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            in[c] = data[c];
            to[c] = out[c];
        }

        for (int k = 0; k < count; ++k)
        {
            const PlaybackMath::LoopedIndex at { reads.before[k], reads.after[k], reads.fraction[k] };
            for (int c = 0; c < numChannels; ++c)
                to[c][k] = PlaybackMath::readAt (in[c], at);
        }
    }

    /** The located reads of one or two channels. */
    void readRun (int numChannels, const float* const* data, const Reads& reads, float* const* out, int count) noexcept
    {
        if (numChannels == 2)
            readRun<2> (data, reads, out, count);
        else
            readRun<1> (data, reads, out, count);
    }

    /** Reads count samples of each channel for a head that moves a step after
        each, as PlaybackMath::advanceWrapped moves it, and returns the head after them. */
    QUILLVANE_WIDE_VECTORS
    float readHead (const float* const* data, int numChannels, float head, float step, int length,
                    float* const* out, int count) noexcept
    {
        if (count <= 0)
            return head;

        // Untransposed and summing exactly, the head reads consecutive samples at
        // one fraction, and ends inside the buffer, so none wraps: readAt's
        // arithmetic with nothing to locate.
        if (step == 1.0f && stepsAreExact (head, step, length, count))
        {
            const int first = (int) head;
            const float fraction = head - (float) first;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* from = data[c] + first;
                for (int k = 0; k < count; ++k)
                    out[c][k] = from[k] * (1.0f - fraction) + from[k + 1] * fraction;
            }
            return head + (float) count;
        }

        float positions[stretch];
        head = stepHead (head, step, length, positions, count);

        Reads reads;
        locateRun (length, positions, reads, count);
        readRun (numChannels, data, reads, out, count);
        return head;
    }
}

void PhraseLoop::reset() noexcept
{
    prevPlayPos = 0.0f;
    crossfadeRemaining = 0;
}

float PhraseLoop::phraseSample (const DonorStore& donor, int channel) const noexcept
{
    const float x = donor.readInterpolated (channel, playPos);
    return crossfadeRemaining > 0 ? crossfade (x, donor.readInterpolated (channel, prevPlayPos)) : x;
}

float PhraseLoop::crossfade (float current, float old) const noexcept
{
    return crossfadeAt (crossfadeRemaining, current, old);
}

float PhraseLoop::crossfadeAt (int remaining, float current, float old) noexcept
{
    const float fade = (float) remaining / (float) crossfadeLength;
    return current * (1.0f - fade) + old * fade;
}

void PhraseLoop::advancePhrase (float step, int length) noexcept
{
    if (length <= 0)
        return;

    playPos = PlaybackMath::wrapPosition (playPos + step, length);

    // The old head plays on in parallel until its crossfade is over.
    if (crossfadeRemaining > 0)
    {
        prevPlayPos = PlaybackMath::wrapPosition (prevPlayPos + step, length);
        --crossfadeRemaining;
    }
}

QUILLVANE_WIDE_VECTORS
void PhraseLoop::renderPhrase (const DonorStore& donor, int numChannels, float* const* dest, int count, float step) noexcept
{
    const int length = donor.getLength();
    if (length <= 0)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (dest[c], dest[c] + count, 0.0f);
        return;
    }

    const float* data[2] = { donor.getBuffer().getReadPointer (0), donor.getBuffer().getReadPointer (1) };

    // Each head's position is a running sum, a step after another, so each run's
    // positions are taken first in a tight loop; the reads then run over them
    // without waiting on one another.
    float head = playPos, oldHead = prevPlayPos;

    for (int done = 0; done < count;)
    {
        const int n = juce::jmin (stretch, count - done);
        const int fading = juce::jmin (n, crossfadeRemaining);
        const int remaining = crossfadeRemaining;
        crossfadeRemaining -= fading;

        float* out[2] = { dest[0] + done, numChannels > 1 ? dest[1] + done : nullptr };
        head = readHead (data, numChannels, head, step, length, out, n);

        // The old head plays on in parallel until its crossfade is over.
        if (fading > 0)
        {
            float oldSamples[2][stretch];
            float* old[2] = { oldSamples[0], oldSamples[1] };
            oldHead = readHead (data, numChannels, oldHead, step, length, old, fading);

            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < fading; ++k)
                    out[c][k] = crossfadeAt (remaining - k, out[c][k], old[c][k]);
        }

        done += n;
    }

    playPos = head;
    prevPlayPos = oldHead;
}

void PhraseLoop::scatterJump (int length, float scatter) noexcept
{
    if (length <= 0 || scatter <= 0.0f)
        return;

    const int range = PlaybackMath::jumpRange (length, scatter);
    if (range < 1)
        return;

    prevPlayPos = playPos;
    crossfadeRemaining = crossfadeLength;

    const float r = random.nextFloat();
    playPos = PlaybackMath::wrapPosition (playPos + (float) range * (2.0f * r - 1.0f), length);
}
