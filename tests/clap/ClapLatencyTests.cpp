// The latency the plug-in reports, as a compensating host relies on it: every
// part of the output must come out exactly that late.

#include "ClapPluginFixture.h"
#include "ClapStateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace clap_test;

namespace
{
    constexpr double rate = 44100.0;
    constexpr uint32_t blockSize = 500;

    float inputAt (int64_t t)
    {
        return (float) (0.3 * std::sin (0.0123 * (double) t) + 0.1 * std::sin (0.217 * (double) t));
    }

    class ClapLatency : public ClapPluginTest
    {
    protected:
        /** Processes `frames` samples of the test input, calling `check` with each
            block's outputs and the time of its first sample. */
        void processInput (int64_t frames, const InputEvents* firstEvents,
                           const std::function<void (const AudioBlock&, int64_t)>& check)
        {
            AudioBlock block (2, 2, blockSize, false);

            host.onAudioThread ([&]
            {
                ASSERT_TRUE (instance->plugin->start_processing (instance->plugin));

                for (int64_t t = 0; t < frames; t += blockSize)
                {
                    for (auto& input : block.inputs)
                        for (uint32_t i = 0; i < blockSize; ++i)
                            input[i] = inputAt (t + i);

                    const auto process = block.process (blockSize, t == 0 ? firstEvents : nullptr, nullptr);
                    ASSERT_NE (instance->plugin->process (instance->plugin, &process), CLAP_PROCESS_ERROR);
                    check (block, t);
                }

                instance->plugin->stop_processing (instance->plugin);
            });
        }
    };
}

TEST_F (ClapLatency, EffectOffOutputIsTheInputDelayedByTheReportedLatency)
{
    ASSERT_TRUE (instance->activate (rate, 1, blockSize));
    const auto latency = (int64_t) instance->latency->get (instance->plugin);
    ASSERT_EQ (latency, 2048);

    processInput (4 * latency, nullptr, [&] (const AudioBlock& block, int64_t t)
    {
        for (size_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                const auto source = t + i - latency;
                ASSERT_EQ (block.outputs[c][i], source < 0 ? 0.0f : inputAt (source)) << "sample " << t + i;
            }
    });
}

TEST_F (ClapLatency, SpectralPathComesOutAtTheSameLatency)
{
    // MIDI mode, a silent donor, "Morph" at 0.5, full wet and one voice at full
    // velocity: the output is the spectral path alone, the input's own frames
    // at a fixed gain (the limiter's make-up included). Fitted with that one
    // gain, the input delayed by the latency must match within 0.1 %.
    const auto state = stateWithDonor ("<PARAM id=\"midiMode\" value=\"1.0\"/><PARAM id=\"morph\" value=\"0.5\"/>"
                                             "<PARAM id=\"formant\" value=\"0.0\"/><PARAM id=\"drywet\" value=\"1.0\"/>"
                                             "<PARAM id=\"adsrAttack\" value=\"0.001\"/><PARAM id=\"adsrSustain\" value=\"1.0\"/>",
                                             8192);
    MemoryStreams streams;
    streams.bytes = state;
    auto reader = streams.reader();
    ASSERT_TRUE (instance->state->load (instance->plugin, &reader));

    ASSERT_TRUE (instance->activate (rate, 1, blockSize));
    const auto latency = (int64_t) instance->latency->get (instance->plugin);

    InputEvents note;
    note.addNote (CLAP_EVENT_NOTE_ON, 60, 1.0, 0);

    double crossed = 0.0, expectedEnergy = 0.0, outputEnergy = 0.0;
    processInput (12 * latency, &note, [&] (const AudioBlock& block, int64_t t)
    {
        if (t < 4 * latency)
            return;   // the voice's attack and the analysis settle first

        for (size_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                const double expected = inputAt (t + i - latency), output = block.outputs[c][i];
                crossed += expected * output;
                expectedEnergy += expected * expected;
                outputEnergy += output * output;
            }
    });

    ASSERT_GT (expectedEnergy, 0.0);
    const double gain = crossed / expectedEnergy;
    const double residual = outputEnergy - 2.0 * gain * crossed + gain * gain * expectedEnergy;
    EXPECT_GT (gain, 0.1);
    EXPECT_LT (std::sqrt (std::max (0.0, residual) / (gain * gain * expectedEnergy)), 1.0e-3);
}
