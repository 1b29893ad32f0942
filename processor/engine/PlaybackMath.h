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

    /** The playback rate of a transposition. */
    inline float ratioForSemitones (float semitones) noexcept
    {
        return std::exp2 (semitones / 12.0f);
    }
}
