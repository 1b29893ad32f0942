// The eight MIDI voices alone: a 512-sample stereo run of eight held notes
// (each envelope in its sustain) reading a 5-second donor at their own rates.

#include <benchmark/benchmark.h>

#include "processor/engine/DonorStore.h"
#include "processor/engine/PlaybackMath.h"
#include "processor/engine/VoiceBank.h"

#include <cmath>

static void Voices_EightHeldNotes (benchmark::State& state)
{
    const int length = 5 * 44100;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.4f * std::sin (0.021f * (float) i * (float) (c + 1)));

    DonorStore donor;
    donor.install (audio, length);

    VoiceBank bank;
    bank.prepare (44100.0);
    for (int v = 0; v < VoiceBank::numVoices; ++v)
        bank.startVoice (52 + 2 * v, PlaybackMath::ratioForSemitones ((float) (2 * v - 8)), 1000.0f * (float) v, 0.9f,
                         { 0.001f, 0.001f, 0.8f, 0.1f });

    constexpr int runLength = 512;
    std::vector<float> left (runLength), right (runLength), largest (runLength);
    float* sums[2] = { left.data(), right.data() };

    for (auto _ : state)
    {
        bank.renderVoices (donor, 2, sums, largest.data(), runLength, false);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}

BENCHMARK (Voices_EightHeldNotes);
