// One analysis hop with every stage on, and its ratio to the transform floor
// (TransformFloor.cpp); beside it, the same transforms through the in-place
// layout and on JUCE's built-in engine, for comparison.

#include "TransformFloor.h"

#include "tests/EngineProbe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Per hop: a channel frame and a phrase frame for each of two channels.
    constexpr int transformPairsPerHop = 4;

    juce::AudioBuffer<float> makeNoisyTones (int samples, int seed)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::Random random (seed);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
            {
                const double t = i / 44100.0;
                buffer.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (196.0 + 50.0 * c) * t)
                                                 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t))
                                            + 0.05f * (random.nextFloat() - 0.5f));
            }

        return buffer;
    }

    /** An engine with a ready stereo donor, morph, formant, freeze and the phrase formant all on. */
    std::unique_ptr<SpectralEngine> makeBusyEngine()
    {
        // Morph and formant stand at their defaults, 0.5.
        auto engine = std::make_unique<SpectralEngine>();
        engine->prepare (44100.0, false);
        engine->setDonorData (makeNoisyTones (44100, 11), 44100);
        engine->processHop (0);   // one unfrozen hop measures the donor's phase advance

        engine->setEngage (true);
        probe (*engine).setPhraseEngage (true);

        const auto input = makeNoisyTones (SpectralEngine::fftSize, 12);
        for (int i = 0; i < SpectralEngine::fftSize; ++i)
        {
            probe (*engine).frames().pushInputSample (input, i);
            for (int c = 0; c < 2; ++c)
                probe (*engine).frames().pushPhraseSample (c, 0.7f * input.getSample (1 - c, i));
        }

        return engine;
    }

    double microsecondsPerIteration (Clock::time_point start, benchmark::State& state)
    {
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        return state.iterations() > 0 ? elapsed.count() / (double) state.iterations() : 0.0;
    }
}

/** The forward and inverse transforms one hop needs, on the given transform engine;
    returns the microseconds per hop. */
template <typename Transform>
static double runHopTransforms (benchmark::State& state)
{
    Transform fft (SpectralEngine::fftOrder);
    std::vector<float> data (2 * SpectralEngine::fftSize, 0.0f);
    const auto frame = makeNoisyTones (SpectralEngine::fftSize, 13);

    const auto start = Clock::now();
    for (auto _ : state)
    {
        for (int pair = 0; pair < transformPairsPerHop; ++pair)
        {
            std::copy (frame.getReadPointer (0), frame.getReadPointer (0) + SpectralEngine::fftSize, data.begin());
            fft.performRealOnlyForwardTransform (data.data());
            fft.performRealOnlyInverseTransform (data.data());
        }
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }

    return microsecondsPerIteration (start, state);
}

// The measured plans through the in-place layout, with its copies and mirroring.
static void InPlaceLayoutTransforms (benchmark::State& state)
{
    transform_floor::reportRatio (state, runHopTransforms<RealFFT> (state), 1.0);
}
BENCHMARK (InPlaceLayoutTransforms)->Unit (benchmark::kMicrosecond);

// The same transforms on JUCE's built-in engine, for comparison with FFTW.
static void JuceBuiltInTransforms (benchmark::State& state)
{
    transform_floor::reportRatio (state, runHopTransforms<juce::dsp::FFT> (state), 1.0);
}
BENCHMARK (JuceBuiltInTransforms)->Unit (benchmark::kMicrosecond);

static void StereoHopAllStages (benchmark::State& state)
{
    auto engine = makeBusyEngine();

    const auto start = Clock::now();
    for (auto _ : state)
    {
        engine->processHop (2);
        benchmark::DoNotOptimize (probe (*engine).frames().getChannel (1).phraseOutFifo.data());
        benchmark::ClobberMemory();
    }

    const double hop = microsecondsPerIteration (start, state);
    state.counters["hop_us"] = hop;
    transform_floor::reportRatio (state, hop, 1.0);
}
BENCHMARK (StereoHopAllStages)->Unit (benchmark::kMicrosecond);
