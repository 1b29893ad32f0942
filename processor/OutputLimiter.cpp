#include "OutputLimiter.h"
#include "WideVectors.h"

#include <cmath>
#include <cstring>

namespace
{
    // Stretches of this many samples are worked in stack scratch, whatever the block size.
    constexpr int chunkSize = 512;

    // The envelopes and gains go in stretches of this many samples: the brick
    // wall's envelope runs one stretch behind the gentle stage's.
    constexpr int stretchLength = 32;

    /** The pole of a one-pole envelope with the given time constant; below a
        microsecond the envelope follows at once. */
    float envelopeCoefficient (float timeMs, double sampleRate)
    {
        const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
    }

    float floatFromBits (uint32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    uint32_t bitsFromFloat (float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** base to the power exponent, for a positive base and an exponent within
        +-1, as 2 ^ (exponent * log2 (base)), within 3 units in the last place
        of std::pow. Branch-free, so that loops over it vectorise; a base that
        is not a number gives not a number, as std::pow does. */
    inline float powerOfPositive (float base, float exponent) noexcept
    {
        // log2 (base) = octave + log2 (mantissa), the mantissa centred on 1.
        const uint32_t bits = bitsFromFloat (base);
        float mantissa = floatFromBits ((bits & 0x007fffffu) | 0x3f800000u);
        int octave = (int) (bits >> 23) - 127;
        const bool high = mantissa > 1.41421356f;
        mantissa = high ? mantissa * 0.5f : mantissa;
        octave += high ? 1 : 0;

        // log2 (m) = 2 / ln 2 * atanh (s), s = (m - 1) / (m + 1), |s| < 0.172.
        const float s = (mantissa - 1.0f) / (mantissa + 1.0f);
        const float z = s * s;
        const float log2Mantissa = s * (2.88539008f + z * (0.961796694f + z * (0.577078016f + z * (0.412198583f + z * 0.320598898f))));

        // The octave's share of the power is split into a whole number and a part
        // within +-0.5 exactly (exponentHigh has few enough bits for that), so that
        // rounding touches only the small remainder.
        constexpr float roundingShift = 12582912.0f;   // 1.5 * 2^23: adding it rounds to a whole number
        const float exponentHigh = floatFromBits (bitsFromFloat (exponent) & 0xfffff000u);
        const float exponentLow = exponent - exponentHigh;
        const float octavePower = (float) octave * exponentHigh;
        const float octaveWhole = (octavePower + roundingShift) - roundingShift;
        const float rest = (octavePower - octaveWhole) + ((float) octave * exponentLow + log2Mantissa * exponent);
        const float restWhole = (rest + roundingShift) - roundingShift;
        const float f = rest - restWhole;

        // 2 ^ power = 2 ^ whole * 2 ^ f, with f within +-0.5.
        float whole = octaveWhole + restWhole;
        whole = whole < -125.0f ? -125.0f : (whole > 125.0f ? 125.0f : whole);
        const float exp2Fraction = 1.0f + f * (0.693147181f + f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f
                                   + f * (0.00133335581f + f * (0.000154035304f + f * 0.0000152527338f))))));
        const float result = floatFromBits (bitsFromFloat (exp2Fraction) + ((uint32_t) (int) whole << 23));

        return result + (base - base);   // 0, or not a number for a base that is not one
    }
}

void OutputLimiter::Stage::set (float thresholdDb, float ratio, float attackMs, float releaseMs, double rate)
{
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    gainExponent = 1.0f / ratio - 1.0f;
    threeQuarterCurve = ratio == 4.0f;
    attackCoefficient = envelopeCoefficient (attackMs, rate);
    releaseCoefficient = envelopeCoefficient (releaseMs, rate);
}

namespace
{
    /** Scales each sample whose level reaches the threshold by curve (level / threshold). */
    template <typename Curve>
    QUILLVANE_WIDE_VECTORS
    void scaleByCurve (float* samples, const float* levels, int numSamples, float threshold, float thresholdInverse,
                       Curve curve) noexcept
    {
        // Written as the framework's test, so a level that is not a number meets the curve as there.
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = curve (levels[i] * thresholdInverse);
            samples[i] *= levels[i] < threshold ? 1.0f : gain;
        }
    }
}

void OutputLimiter::Stage::applyGains (float* samples, const float* levels, int numSamples) const noexcept
{
    int reached = 0;
    for (int i = 0; i < numSamples; ++i)
        reached += levels[i] < threshold ? 0 : 1;

    if (reached == 0)
        return;

    // A ratio of 4 (the gentle stage's) makes the curve x^-3/4: two square roots
    // and a division give it within two units in the last place, for a fraction
    // of the general power's work.
    if (threeQuarterCurve)
        scaleByCurve (samples, levels, numSamples, threshold, thresholdInverse,
                      [] (float x) { const float root = std::sqrt (x); return 1.0f / (root * std::sqrt (root)); });
    else
        scaleByCurve (samples, levels, numSamples, threshold, thresholdInverse,
                      [exponent = gainExponent] (float x) { return powerOfPositive (x, exponent); });
}

namespace
{
    /** Applies the make-up gain, ramped or steady, and clips to +-1 as the
        framework's vector clip does (one that is not a number becomes 1). */
    QUILLVANE_WIDE_VECTORS
    void makeUpAndClip (float* samples, const float* ramp, float steadyGain, int numSamples) noexcept
    {
        const auto clip = [] (float x)
        {
            const float belowTop = x < 1.0f ? x : 1.0f;
            return belowTop > -1.0f ? belowTop : -1.0f;
        };

        if (ramp != nullptr)
            for (int i = 0; i < numSamples; ++i)
                samples[i] = clip (samples[i] * ramp[i]);
        else
            for (int i = 0; i < numSamples; ++i)
                samples[i] = clip (samples[i] * steadyGain);
    }
}

template <int lanes>
void OutputLimiter::compress (float* const* channels, size_t firstChannel, int numSamples) noexcept
{
    // Each envelope is a recursion whose every step waits on the last. The brick
    // wall's input is the gentle stage's output, so its envelope runs a stretch
    // behind: each loop steps both stages' envelopes of every lane side by side,
    // overlapping their waits, and the gains then run as flat loops.
    float gentleLevel[(size_t) lanes], brickLevel[(size_t) lanes];
    for (int c = 0; c < lanes; ++c)
    {
        gentleLevel[c] = gentle.envelopes[firstChannel + (size_t) c];
        brickLevel[c] = brickWall.envelopes[firstChannel + (size_t) c];
    }

    float gentleLevels[(size_t) lanes][stretchLength], brickLevels[(size_t) lanes][stretchLength];

    for (int gentleStart = 0; gentleStart - stretchLength < numSamples; gentleStart += stretchLength)
    {
        const int brickStart = gentleStart - stretchLength;
        const int gentleCount = juce::jlimit (0, stretchLength, numSamples - gentleStart);
        const int brickCount = brickStart < 0 ? 0 : juce::jmin (stretchLength, numSamples - brickStart);
        const int both = juce::jmin (gentleCount, brickCount);

        for (int i = 0; i < both; ++i)
            for (int c = 0; c < lanes; ++c)
            {
                gentleLevel[c] = gentle.follow (std::abs (channels[c][gentleStart + i]), gentleLevel[c]);
                brickLevel[c] = brickWall.follow (std::abs (channels[c][brickStart + i]), brickLevel[c]);
                gentleLevels[c][i] = gentleLevel[c];
                brickLevels[c][i] = brickLevel[c];
            }

        for (int i = both; i < gentleCount; ++i)
            for (int c = 0; c < lanes; ++c)
                gentleLevels[c][i] = gentleLevel[c] = gentle.follow (std::abs (channels[c][gentleStart + i]), gentleLevel[c]);

        for (int i = both; i < brickCount; ++i)
            for (int c = 0; c < lanes; ++c)
                brickLevels[c][i] = brickLevel[c] = brickWall.follow (std::abs (channels[c][brickStart + i]), brickLevel[c]);

        for (int c = 0; c < lanes; ++c)
        {
            if (gentleCount > 0)
                gentle.applyGains (channels[c] + gentleStart, gentleLevels[c], gentleCount);
            if (brickCount > 0)
                brickWall.applyGains (channels[c] + brickStart, brickLevels[c], brickCount);
        }
    }

    for (int c = 0; c < lanes; ++c)
    {
        gentle.envelopes[firstChannel + (size_t) c] = gentleLevel[c];
        brickWall.envelopes[firstChannel + (size_t) c] = brickLevel[c];
    }
}

OutputLimiter::OutputLimiter()
{
    update();
}

void OutputLimiter::setThreshold (float newThresholdDb)
{
    thresholdDb = newThresholdDb;
    update();
}

void OutputLimiter::setRelease (float newReleaseMs)
{
    releaseMs = newReleaseMs;
    update();
}

void OutputLimiter::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    jassert (processSpec.sampleRate > 0 && processSpec.numChannels > 0);

    sampleRate = processSpec.sampleRate;
    gentle.envelopes.assign (processSpec.numChannels, 0.0f);
    brickWall.envelopes.assign (processSpec.numChannels, 0.0f);

    update();
    reset();
}

void OutputLimiter::reset()
{
    std::fill (gentle.envelopes.begin(), gentle.envelopes.end(), 0.0f);
    std::fill (brickWall.envelopes.begin(), brickWall.envelopes.end(), 0.0f);
    makeUpGain.reset (sampleRate, 0.001);
}

void OutputLimiter::update()
{
    gentle.set (-10.0f, 4.0f, 2.0f, 200.0f, sampleRate);
    brickWall.set (thresholdDb, 1000.0f, 0.001f, releaseMs, sampleRate);

    // The gentle stage's gain at 0 dBFS, undone, and the brick wall's threshold lifted to 0 dBFS.
    auto gain = (float) std::pow (10.0, 10.0 * (1.0 - 1.0 / 4.0) / 40.0);
    gain *= juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
    makeUpGain.setTargetValue (gain);
}

void OutputLimiter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();
    jassert (numChannels <= gentle.envelopes.size());

    if (context.isBypassed)
        return;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - start);

        // The make-up gain ramps per sample, shared by the channels, only after a threshold change.
        float ramp[chunkSize];
        const bool ramping = makeUpGain.isSmoothing();
        const float steadyGain = makeUpGain.getTargetValue();
        if (ramping)
            for (int i = 0; i < count; ++i)
                ramp[i] = makeUpGain.getNextValue();

        for (size_t first = 0; first < numChannels; first += Stage::maxLanes)
        {
            const int lanes = (int) std::min ((size_t) Stage::maxLanes, numChannels - first);
            float* lanePointers[Stage::maxLanes] = {};
            for (int c = 0; c < lanes; ++c)
                lanePointers[c] = block.getChannelPointer (first + (size_t) c) + start;

            if (lanes == Stage::maxLanes)
                compress<Stage::maxLanes> (lanePointers, first, count);
            else
                compress<1> (lanePointers, first, count);
        }

        for (size_t channel = 0; channel < numChannels; ++channel)
            makeUpAndClip (block.getChannelPointer (channel) + start, ramping ? ramp : nullptr, steadyGain, count);
    }
}
