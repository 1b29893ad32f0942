#include "PhraseLoop.h"
#include "DonorStore.h"
#include "PlaybackMath.h"

#include <algorithm>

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
    const float fade = (float) crossfadeRemaining / (float) crossfadeLength;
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

    for (int k = 0; k < count; ++k)
    {
        const auto head = PlaybackMath::locateLooped (length, playPos);

        if (crossfadeRemaining > 0)
        {
            const auto oldHead = PlaybackMath::locateLooped (length, prevPlayPos);

            for (int c = 0; c < numChannels; ++c)
                dest[c][k] = crossfade (PlaybackMath::readAt (data[c], head), PlaybackMath::readAt (data[c], oldHead));
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                dest[c][k] = PlaybackMath::readAt (data[c], head);
        }

        advancePhrase (step, length);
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
