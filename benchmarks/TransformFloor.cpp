#include "TransformFloor.h"

#include "processor/AlignedFloats.h"
#include "processor/RealFFT.h"
#include "processor/engine/SpectralConstants.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// The floor runs the engine's own transforms (the same measured plans, the fast
// out-of-place pair on aligned arrays): nothing in a hop can do these for less.
namespace
{
    using Clock = std::chrono::steady_clock;

    // Per hop: a channel frame and a phrase frame for each of two channels.
    constexpr int transformPairsPerHop = 4;

    struct FloorRun
    {
        benchmark::IterationCount iterations;
        double microsecondsPerHop;
    };

    // Every call of the floor, including the library's short calls that size a
    // repetition; only the repetitions (the longest calls) make the floor.
    std::vector<FloorRun> floorRuns;

    struct TransformBuffers
    {
        AlignedFloats frame { (size_t) SpectralConstants::fftSize };
        AlignedFloats bins { (size_t) SpectralConstants::fftSize + 2 };
        AlignedFloats output { (size_t) SpectralConstants::fftSize };
    };
}

double transform_floor::microsecondsPerHop()
{
    if (floorRuns.empty())
        return 0.0;

    benchmark::IterationCount longest = 0;
    for (const auto& run : floorRuns)
        longest = std::max (longest, run.iterations);

    std::vector<double> runs;
    for (const auto& run : floorRuns)
        if (run.iterations == longest)
            runs.push_back (run.microsecondsPerHop);

    const auto middle = runs.begin() + (std::ptrdiff_t) (runs.size() / 2);
    std::nth_element (runs.begin(), middle, runs.end());
    return *middle;
}

double transform_floor::hopsPerBlock (int blockSize)
{
    return (double) blockSize / (double) SpectralConstants::hopSize;
}

void transform_floor::reportRatio (benchmark::State& state, double microsecondsPerIteration, double hopsPerIteration)
{
    const double floor = microsecondsPerHop() * hopsPerIteration;
    if (floor <= 0.0)
        return;

    state.counters["floor_us"] = floor;
    state.counters["over_floor"] = microsecondsPerIteration / floor;
}

static void TransformFloor (benchmark::State& state)
{
    const RealFFT fft (SpectralConstants::fftOrder);
    std::vector<TransformBuffers> pairs (transformPairsPerHop);

    for (auto& pair : pairs)
        for (int i = 0; i < SpectralConstants::fftSize; ++i)
            pair.frame[(size_t) i] = 0.3f * std::sin (0.0279f * (float) i) + 0.1f * std::sin (0.441f * (float) i);

    const auto start = Clock::now();
    for (auto _ : state)
    {
        for (auto& pair : pairs)
        {
            fft.forward (pair.frame.get(), pair.bins.get());
            fft.inverseUnscaled (pair.bins.get(), pair.output.get());
        }
        benchmark::DoNotOptimize (pairs.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;

    if (state.iterations() > 0)
    {
        floorRuns.push_back ({ state.iterations(), elapsed.count() / (double) state.iterations() });
        state.counters["floor_us"] = floorRuns.back().microsecondsPerHop;
    }
}
BENCHMARK (TransformFloor)->Unit (benchmark::kMicrosecond);
