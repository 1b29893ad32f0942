#include "processor/OutputLimiter.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <functional>

// The output limiter must sound as the framework's limiter, set up as the
// processor sets it up, over the signals and block sizes a host gives it.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int length = 3 * 4096 + 77;

    using Signal = std::function<float (int channel, int sample)>;

    struct SignalCase
    {
        const char* name;
        Signal signal;
    };

    const SignalCase signals[] = {
        { "silence", [] (int, int) { return 0.0f; } },
        { "quiet tone", [] (int c, int i) { return 0.2f * std::sin (0.03f * (float) i + (float) c); } },
        { "loud tone", [] (int c, int i) { return 1.8f * std::sin (0.011f * (float) i * (float) (c + 1)); } },
        { "bursts over threshold", [] (int c, int i)
          {
              const bool burst = (i / 700) % 3 == 1;
              return (burst ? 3.0f : 0.1f) * std::sin (0.05f * (float) i + 0.5f * (float) c);
          } },
        { "far over both thresholds", [] (int c, int i)
          {
              // Levels up to the largest a processed block lets through, where the gain curve reaches furthest.
              return 9000.0f * std::sin (0.002f * (float) i + (float) c) * std::sin (0.07f * (float) i);
          } },
        { "noise", [] (int c, int i)
          {
              juce::Random random ((juce::int64) (i * 2 + c + 1));
              return 1.5f * (random.nextFloat() * 2.0f - 1.0f);
          } },
    };

    template <typename Limiter>
    void setUp (Limiter& limiter, double rate, int channels)
    {
        limiter.setThreshold (-1.0f);
        limiter.setRelease (50.0f);
        limiter.prepare ({ rate, 4096, (juce::uint32) channels });
    }

    /** Feeds both limiters the same stretch in blocks of blockSize and expects the same output. */
    void expectSameOutput (OutputLimiter& ours, juce::dsp::Limiter<float>& theirs, const Signal& signal,
                           int channels, int blockSize, int from, int to)
    {
        juce::AudioBuffer<float> a (channels, blockSize), b (channels, blockSize);

        for (int start = from; start < to; start += blockSize)
        {
            const int count = std::min (blockSize, to - start);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    a.setSample (c, i, signal (c, start + i));
            for (int c = 0; c < channels; ++c)
                b.copyFrom (c, 0, a, c, 0, count);

            auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) count);
            auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) count);
            ours.process (juce::dsp::ProcessContextReplacing<float> (blockA));
            theirs.process (juce::dsp::ProcessContextReplacing<float> (blockB));

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-5f)
                        << "channel " << c << ", sample " << start + i;
        }
    }
}

TEST (OutputLimiter, MatchesTheFrameworkLimiterOverSignalsChannelsAndBlockSizes)
{
    for (const auto& signalCase : signals)
        for (const int channels : { 1, 2, 3 })   // three: a pair of channels worked together, then one alone
            for (const int blockSize : { 1, 509, 512, 4096 })
            {
                SCOPED_TRACE (std::string (signalCase.name) + ", " + std::to_string (channels) + " channel(s), blocks of "
                              + std::to_string (blockSize));
                OutputLimiter ours;
                juce::dsp::Limiter<float> theirs;
                setUp (ours, sampleRate, std::max (2, channels));
                setUp (theirs, sampleRate, std::max (2, channels));

                expectSameOutput (ours, theirs, signalCase.signal, channels, blockSize, 0, length);
            }
}

// Mid-stream: a reset, a new threshold (its make-up gain ramps), and a second
// prepare at another rate, each applied to both limiters alike.
TEST (OutputLimiter, MatchesTheFrameworkLimiterThroughResetThresholdChangeAndPreparingAgain)
{
    const auto& signal = signals[3].signal;
    for (const int blockSize : { 1, 509, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        OutputLimiter ours;
        juce::dsp::Limiter<float> theirs;
        setUp (ours, sampleRate, 2);
        setUp (theirs, sampleRate, 2);

        expectSameOutput (ours, theirs, signal, 2, blockSize, 0, 5000);

        ours.reset();
        theirs.reset();
        expectSameOutput (ours, theirs, signal, 2, blockSize, 5000, 9000);

        ours.setThreshold (-6.0f);
        theirs.setThreshold (-6.0f);
        expectSameOutput (ours, theirs, signal, 2, blockSize, 9000, 13000);

        setUp (ours, 48000.0, 2);
        setUp (theirs, 48000.0, 2);
        expectSameOutput (ours, theirs, signal, 2, blockSize, 13000, 18000);
    }
}
