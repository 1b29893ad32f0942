/*
 * Builds a fully prepared PluginProcessor with a five-second synthetic stereo donor, sets the
 * parameters for one of four paths, and times processBlock on 512-sample blocks. runBlocks first
 * runs 64 untimed blocks. Its timed loop then refills the buffer with the library clock paused and
 * also adds up steady_clock time around processBlock alone. That per-iteration average is divided
 * by the transform floor times hopsPerBlock (512). TransformFloor must therefore have run earlier
 * in the same process; otherwise reportRatio adds no floor counters.
 */
#include "TransformFloor.h"

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

// processBlock at 44100 Hz, stereo, 512-sample blocks, for the main paths.
// Each prints its real-time factor, realtime_x (audio seconds per CPU second;
// the library marks it "/s"), and cpu_percent, the share of one core it needs
// at real time (marked "s"), and over_floor, its time over the transform floor
// for the hops in a block, measured earlier in the same run.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    // Takes the value in the parameter's own units and converts it to 0..1 before setting it. The
    // pointer from getParameter is dereferenced directly, so the index must name a parameter that
    // exists in apvts.
    void setParameter (PluginProcessor& processor, ParameterTable::Index index, float value)
    {
        auto* parameter = processor.apvts.getParameter (ParameterTable::id (index));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The rate and block size are set before prepareToPlay, so the processor is prepared for 44100
    // Hz and 512-sample blocks.
    std::unique_ptr<PluginProcessor> makeProcessor()
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        // This is 220500 samples per channel. Channel c has a slow sine at (c + 1) times the base
        // step, so the two channels differ. A shared faster sine is added, keeping the peak within
        // 0.5.
        const int length = 5 * 44100;
        juce::AudioBuffer<float> donor (2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                donor.setSample (c, i, 0.4f * std::sin (0.021f * (float) i * (float) (c + 1))
                                       + 0.1f * std::sin (0.37f * (float) i));

        // The scoped lock stays held through setDonorData and is released when the function
        // returns.
        const juce::ScopedLock lock (processor->engine.getEngineLock());
        processor->engine.setDonorData (donor, length);
        return processor;
    }

    void reportRates (benchmark::State& state)
    {
        // For example, 1000 iterations give 1000 * 512 / 44100 ≈ 11.61 audio seconds. As a rate,
        // that divides by the measured time, giving audio seconds per second.
        const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
        // Dividing by 100 and then inverting the rate gives 100 * time / audioSeconds. For
        // example, a realtime_x of 50 yields a cpu_percent of 2.
        state.counters["cpu_percent"] = benchmark::Counter (audioSeconds / 100.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // firstBlockMidi goes only with the first warm-up block, so its notes start once. Every later
    // block, timed ones included, gets the empty midi buffer.
    void runBlocks (benchmark::State& state, PluginProcessor& processor, juce::MidiBuffer firstBlockMidi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int sample = 0;

        // Each fill continues the sine from the running sample position, so consecutive blocks
        // join up until the position wraps.
        const auto fill = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.2f * std::sin (0.013f * (float) (sample + i) + (float) c));
            // The position wraps at 44100 to keep the sin argument small. Because 44100 is not a
            // multiple of 512, a start of 44032 is followed by 444.
            sample = (sample + blockSize) % 44100;
        };

        // Warm up past the fades and the first hops.
        for (int block = 0; block < 64; ++block)
        {
            fill();
            // The ternary picks firstBlockMidi only for block 0.
            processor.processBlock (buffer, block == 0 ? firstBlockMidi : midi);
        }

        // The ratio times processBlock alone, on the same clock as the floor.
        std::chrono::steady_clock::duration busy {};
        // The library's own timer also runs here, so its time still includes the steady_clock
        // calls. busy covers only the span between them.
        for (auto _ : state)
        {
            // Pausing keeps the refill out of the library's timing, though busy would exclude it
            // anyway.
            state.PauseTiming();
            fill();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            busy += std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRates (state);
        // This guard avoids dividing by zero iterations. The floor is scaled by 512 / hopSize hops
        // to match one block.
        if (state.iterations() > 0)
            transform_floor::reportRatio (state,
                                          std::chrono::duration<double, std::micro> (busy).count() / (double) state.iterations(),
                                          transform_floor::hopsPerBlock (blockSize));
    }
}

// No parameters are set, so this path runs with every parameter at its default.
static void ProcessBlock_Bypass (benchmark::State& state)
{
    auto processor = makeProcessor();
    runBlocks (state, *processor);
}

static void ProcessBlock_FreezeOnly (benchmark::State& state)
{
    auto processor = makeProcessor();
    // Only engage is set; every other parameter keeps its default.
    setParameter (*processor, ParameterTable::engage, 1.0f);
    runBlocks (state, *processor);
}

static void ProcessBlock_FreezePhraseFormantGrains (benchmark::State& state)
{
    // Turns on engage, phrase engage, formant and grain, each set to a plain value of 1.
    auto processor = makeProcessor();
    setParameter (*processor, ParameterTable::engage, 1.0f);
    setParameter (*processor, ParameterTable::phraseEngage, 1.0f);
    setParameter (*processor, ParameterTable::formant, 1.0f);
    setParameter (*processor, ParameterTable::grain, 1.0f);
    runBlocks (state, *processor);
}

static void ProcessBlock_MidiEightVoices (benchmark::State& state)
{
    auto processor = makeProcessor();
    // With MIDI mode and latch on, the notes from the first warm-up block stay held through the
    // timed blocks.
    setParameter (*processor, ParameterTable::midiMode, 1.0f);
    setParameter (*processor, ParameterTable::latch, 1.0f);

    juce::MidiBuffer notes;
    // Eight note-ons on channel 1 at keys 52, 54, ... 66 and velocity 0.9, all at sample offset 0
    // of the first block.
    for (int note = 0; note < 8; ++note)
        notes.addEvent (juce::MidiMessage::noteOn (1, 52 + note * 2, 0.9f), 0);

    runBlocks (state, *processor, notes);
}

// Each case builds its own processor, so no engine state carries over between cases.
BENCHMARK (ProcessBlock_Bypass);
BENCHMARK (ProcessBlock_FreezeOnly);
BENCHMARK (ProcessBlock_FreezePhraseFormantGrains);
BENCHMARK (ProcessBlock_MidiEightVoices);
