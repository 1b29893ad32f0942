#pragma once

#include <juce_core/juce_core.h>

class DonorStore;

/** The phrase loop's read head over the live donor.

    The head moves by the pitch ratio each sample (backwards in reverse) and wraps
    at the donor's ends. A scatter jump moves it by up to a quarter of the donor
    times scatter, and the old head plays on under a 512-sample crossfade.
*/
class PhraseLoop
{
public:
    static constexpr int crossfadeLength = 512;   // samples of a scatter-jump crossfade

    /** Forgets a crossfade and its old head; the head itself stays where it is. */
    void reset() noexcept;

    /** The head starts from a position of the donor, in samples. */
    void startAt (float position) noexcept              { playPos = position; }
    /** Ends a running crossfade at once. */
    void cancelCrossfade() noexcept                     { crossfadeRemaining = 0; }

    /** This sample of one channel, crossfaded with the old head during a jump. */
    float phraseSample (const DonorStore& donor, int channel) const noexcept;

    /** Moves the head (and a crossfade's old head) by step samples, wrapping at length. */
    void advancePhrase (float step, int length) noexcept;

    /** count samples of the first numChannels (1 or 2) channels into dest, moving
        the head by step after each, as phraseSample and advancePhrase would. */
    void renderPhrase (const DonorStore& donor, int numChannels, float* const* dest, int count, float step) noexcept;

    /** Jumps the head by a random offset within the scatter range; none at scatter 0. */
    void scatterJump (int length, float scatter) noexcept;
    /** Makes the jumps repeatable from here on (they start from the system's randomness). */
    void seedRandomness (juce::int64 seed) noexcept     { random.setSeed (seed); }

    float getPosition() const noexcept                  { return playPos; }
    float getCrossfadeSourcePosition() const noexcept   { return prevPlayPos; }
    int getCrossfadeRemaining() const noexcept          { return crossfadeRemaining; }

private:
    /** The new head's sample against the old head's, by how far the crossfade has run. */
    float crossfade (float current, float old) const noexcept;
    /** The same with remaining samples of the crossfade left. */
    static float crossfadeAt (int remaining, float current, float old) noexcept;

    float playPos = 0.0f;                   // phrase read position, samples
    float prevPlayPos = 0.0f;               // crossfade source position, samples
    int crossfadeRemaining = 0;
    juce::Random random;
};
