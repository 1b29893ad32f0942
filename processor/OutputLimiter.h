#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The output limiter: the same sound as juce::dsp::Limiter<float> (a gentle
    compressor into a brick-wall one, make-up gain, then a clip at 0 dBFS),
    with the same calls, computed a channel and a stretch of samples at a time.

    The framework's limiter runs each sample through two compressors' generic
    per-sample paths. Here each stage's constants are worked out when a setting
    changes, and the envelopes run in tight loops, the brick wall's a stretch
    behind the gentle stage's so that the two recursions overlap. The envelopes
    go through the same float operations in the same order as the framework's.
    The gain curve is evaluated only in stretches that reach a stage's
    threshold, by log2 and exp2 polynomials in loops the compiler vectorises,
    within a few units in the last place of the framework's std::pow.

    Like the framework's, its envelope keeps a NaN for good: feed it finite samples.
    Nothing allocates after prepare().
*/
class OutputLimiter
{
public:
    OutputLimiter();

    /** The brick-wall stage's threshold, in dBFS; the make-up gain restores it to 0 dBFS. */
    void setThreshold (float newThresholdDb);

    /** The brick-wall stage's release time, in milliseconds. */
    void setRelease (float newReleaseMs);

    /** Sizes the envelopes for the channels it gives and resets them. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Clears the envelopes and jumps the make-up gain to its target. */
    void reset();

    /** Limits the block in place; it may have any length and up to the prepared channels. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    /** One compressor's constants and its per-channel peak envelopes. */
    struct Stage
    {
        float threshold = 1.0f;          // linear gain where compression starts
        float thresholdInverse = 1.0f;
        float gainExponent = 0.0f;       // 1 / ratio - 1
        bool threeQuarterCurve = false;  // a ratio of 4: the curve is x^-3/4
        float attackCoefficient = 0.0f;  // envelope pole while the level rises, 0 .. 1
        float releaseCoefficient = 0.0f; // envelope pole while the level falls, 0 .. 1
        std::vector<float> envelopes;    // one per channel

        static constexpr int maxLanes = 2;  // channels worked side by side

        void set (float thresholdDb, float ratio, float attackMs, float releaseMs, double sampleRate);

        /** The envelope after a sample of magnitude x, from envelope y. */
        float follow (float x, float y) const noexcept
        {
            const float pole = x > y ? attackCoefficient : releaseCoefficient;
            return x + pole * (y - x);
        }

        /** Scales a stretch of samples by the gain curve at their envelope levels. */
        void applyGains (float* samples, const float* levels, int numSamples) const noexcept;
    };

    /** Both stages over up to maxLanes channels' stretch of samples, in place. */
    template <int lanes>
    void compress (float* const* channels, size_t firstChannel, int numSamples) noexcept;

    void update();

    Stage gentle, brickWall;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeUpGain;
    double sampleRate = 44100.0;
    float thresholdDb = -10.0f, releaseMs = 100.0f;
};
