#include "PhraseLoop.h"
#include "DonorStore.h"
#include "PlaybackMath.h"

void PhraseLoop::reset() noexcept
{
    prevPlayPos = 0.0f;
    crossfadeRemaining = 0;
}

float PhraseLoop::phraseSample (const DonorStore& donor, int channel) const noexcept
{
    float x = donor.readInterpolated (channel, playPos);

    if (crossfadeRemaining > 0)
    {
        const float fade = (float) crossfadeRemaining / (float) crossfadeLength;
        x = x * (1.0f - fade) + donor.readInterpolated (channel, prevPlayPos) * fade;
    }

    return x;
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
