#pragma once

#include <cmath>

/** Head arithmetic shared by the phrase loop, the grains and the voices. */
namespace PlaybackMath
{
    /** Brings a head position into [0, length); length must be above 0. */
    inline float wrapPosition (float position, int length) noexcept
    {
        const auto size = (float) length;

        if (position < 0.0f)
            position += size;
        if (position >= size)
            position -= size;

        // Only a step longer than the donor gets here.
        if (position < 0.0f || position >= size)
        {
            position = std::fmod (position, size);
            if (position < 0.0f)
                position += size;
            if (position >= size)   // a tiny negative value rounds up to size
                position = 0.0f;
        }

        return position;
    }

    /** A scatter jump's or grain offset's range: a quarter of the donor times scatter, truncated. */
    inline int jumpRange (int length, float scatter) noexcept
    {
        return (int) ((float) length * scatter * 0.25f);
    }

    /** Where a fractional position of a looped buffer reads: the two samples either
        side and the weight of the second. */
    struct LoopedIndex
    {
        int before, after;
        float fraction;
    };

    /** The read of a fractional position of a looped buffer of length (above 0); the
        last sample leans towards the first. A position outside [0, length) is
        wrapped into it first. Every channel of one position shares it. */
    inline LoopedIndex locateLooped (int length, float position) noexcept
    {
        int i = (int) position;
        if (! (position >= 0.0f && i < length))
        {
            i %= length;
            if (i < 0)
                i += length;
        }

        return { i, i + 1 < length ? i + 1 : 0, position - std::floor (position) };
    }

    /** locateLooped for a position known to lie in [0, length): there the truncation
        is the floor, so the same read is found without the wrap or the floor. */
    inline LoopedIndex locateInside (int length, float position) noexcept
    {
        const int i = (int) position;
        return { i, i + 1 < length ? i + 1 : 0, position - (float) i };
    }

    /** A head moved by step and brought back into [0, length), exactly as
        wrapPosition (position + step, length) but with the wrap only taken where
        the step leaves the buffer. */
    inline float advanceWrapped (float position, float step, int length) noexcept
    {
        const float next = position + step;
        return next >= 0.0f && next < (float) length ? next : wrapPosition (next, length);
    }

    /** The linearly interpolated sample of data at a located read. */
    inline float readAt (const float* data, LoopedIndex index) noexcept
    {
        return data[index.before] * (1.0f - index.fraction) + data[index.after] * index.fraction;
    }

    /** The sample at a fractional position of a looped buffer of length (above 0). */
    inline float readLooped (const float* data, int length, float position) noexcept
    {
        return readAt (data, locateLooped (length, position));
    }

    /** The playback rate of a transposition. */
    inline float ratioForSemitones (float semitones) noexcept
    {
        return std::exp2 (semitones / 12.0f);
    }
}
