// The output limiter against the framework's limiter it replaces, on a stereo
// 512-sample block at 0.2 (below both thresholds) and at 1.5 (both stages
// compressing most of the time): the argument is the level in hundredths.

#include <benchmark/benchmark.h>

#include "processor/OutputLimiter.h"

#include <cmath>

namespace
{
    template <typename Limiter>
    void runLimiter (benchmark::State& state)
    {
        Limiter limiter;
        limiter.setThreshold (-1.0f);
        limiter.setRelease (50.0f);
        limiter.prepare ({ 44100.0, 4096, 2 });

        juce::AudioBuffer<float> source (2, 512), buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                source.setSample (c, i, 0.01f * (float) state.range (0) * std::sin (0.031f * (float) i + (float) c));

        // The copy (a fraction of a microsecond) costs less to time than pausing the clock.
        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            juce::dsp::AudioBlock<float> block (buffer);
            limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
}

static void Limiter_Framework (benchmark::State& state) { runLimiter<juce::dsp::Limiter<float>> (state); }
static void Limiter_Output (benchmark::State& state) { runLimiter<OutputLimiter> (state); }

BENCHMARK (Limiter_Framework)->Arg (20)->Arg (150);
BENCHMARK (Limiter_Output)->Arg (20)->Arg (150);
