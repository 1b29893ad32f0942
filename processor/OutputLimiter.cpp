#include "OutputLimiter.h"

#include <cmath>

namespace
{
    // Stretches of this many samples are worked in stack scratch, whatever the block size.
    constexpr int chunkSize = 256;

    /** The pole of a one-pole envelope with the given time constant; below a
        microsecond the envelope follows at once. */
    float envelopeCoefficient (float timeMs, double sampleRate)
    {
        const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
    }
}

void OutputLimiter::Stage::set (float thresholdDb, float ratio, float attackMs, float releaseMs, double rate)
{
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    gainExponent = 1.0f / ratio - 1.0f;
    attackCoefficient = envelopeCoefficient (attackMs, rate);
    releaseCoefficient = envelopeCoefficient (releaseMs, rate);
}

void OutputLimiter::Stage::process (float* const* channels, float* channelEnvelopes, int numChannels, int numSamples) const noexcept
{
    jassert (numChannels >= 1 && numChannels <= maxLanes);

    // The envelope is a recursion whose every step waits on the last, so two
    // channels' envelopes run side by side to overlap their waits; the gains
    // then run as flat loops.
    float levels[maxLanes][chunkSize];
    float y[maxLanes] = {};
    for (int c = 0; c < numChannels; ++c)
        y[c] = channelEnvelopes[c];

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < maxLanes; ++c)
        {
            if (c == numChannels)
                break;

            const float x = std::abs (channels[c][i]);
            const float pole = x > y[c] ? attackCoefficient : releaseCoefficient;
            y[c] = x + pole * (y[c] - x);
            levels[c][i] = y[c];
        }

    for (int c = 0; c < numChannels; ++c)
    {
        channelEnvelopes[c] = y[c];

        // Written as the framework's test, so a level that is not a number meets the curve as there.
        float* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
            if (! (levels[c][i] < threshold))
                samples[i] *= std::pow (levels[c][i] * thresholdInverse, gainExponent);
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

            gentle.process (lanePointers, gentle.envelopes.data() + first, lanes, count);
            brickWall.process (lanePointers, brickWall.envelopes.data() + first, lanes, count);
        }

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            float* samples = block.getChannelPointer (channel) + start;

            if (ramping)
                for (int i = 0; i < count; ++i)
                    samples[i] *= ramp[i];
            else
                for (int i = 0; i < count; ++i)
                    samples[i] *= steadyGain;

            juce::FloatVectorOperations::clip (samples, samples, -1.0f, 1.0f, count);
        }
    }
}
