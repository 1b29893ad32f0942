#pragma once

#include "TestHelpers.h"

#include <cmath>
#include <string>
#include <vector>

namespace testing_support
{
    /** A processor taken through most of what it can do: a recording, the effect
        with the phrase loop, formant, grains and the freeze fading in, a loud
        stretch for the limiter, the effect envelope and reverse, then MIDI mode
        with notes inside blocks. Its continuous parameters are set before the
        first block and have settled long before the effect starts, switches and
        notes land on fixed samples, and scatter stays at 0 (its jumps land at
        random), so the output depends on nothing but the processor's code.
    */
    struct ProcessorScenario
    {
        static constexpr int totalSamples = 60000;

        struct Change { int sample; const char* id; float value; };
        struct Note { int sample; juce::MidiMessage message; };

        /** Runs a new processor through the scenario in blocks of the given sizes in
            turn (cut where a switch changes) and returns its whole stereo output. The
            grains (at grain, 0 for none) start from where the phrase head stands at
            the start of a block, so with them the output depends on the blocks. */
        static juce::AudioBuffer<float> render (const std::vector<int>& blockSizes, float grain)
        {
            auto processor = makePreparedProcessor (44100.0, 512, Timing::host);
            for (const auto& [id, value] : { std::pair { "scatter", 0.0f }, { "grain", grain }, { "formant", 0.6f },
                                             { "morph", 0.4f }, { "drywet", 0.8f }, { "pitch", 3.5f },
                                             { "phraseEngage", 1.0f }, { "recTrigger", 1.0f } })
                setParameter (*processor, id, value);

            // The switch follows the automatic engage after the recording, which a
            // test's missing message loop would otherwise leave it behind.
            const Change changes[] = { { 30000, "recTrigger", 0.0f }, { 30000, "engage", 1.0f },
                                       { 36000, "engage", 0.0f }, { 40000, "engage", 1.0f },
                                       { 44000, "effectAdsr", 1.0f }, { 44000, "reverse", 1.0f },
                                       { 50000, "midiMode", 1.0f } };
            const Note notes[] = { { 50003, juce::MidiMessage::noteOn (1, 84, 0.9f) },
                                   { 50100, juce::MidiMessage::noteOn (1, 55, 0.5f) },
                                   { 51400, juce::MidiMessage::noteOn (1, 61, 1.0f) },
                                   { 55555, juce::MidiMessage::noteOff (1, 55) } };

            juce::AudioBuffer<float> output (2, totalSamples);
            size_t nextSize = 0;
            for (int done = 0; done < totalSamples;)
            {
                int size = std::min (blockSizes[nextSize++ % blockSizes.size()], totalSamples - done);
                for (const auto& change : changes)
                {
                    if (change.sample == done)
                        setParameter (*processor, change.id, change.value);
                    else if (change.sample > done)
                        size = std::min (size, change.sample - done);
                }

                juce::AudioBuffer<float> block (2, size);
                juce::MidiBuffer midi;
                for (int i = 0; i < size; ++i)
                    for (int c = 0; c < 2; ++c)
                        block.setSample (c, i, inputAt (done + i, c));
                for (const auto& note : notes)
                    if (note.sample >= done && note.sample < done + size)
                        midi.addEvent (note.message, note.sample - done);

                processor->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    output.copyFrom (c, done, block, c, 0, size);
                done += size;
            }

            return output;
        }

        /** The input: a tone under a slow swell, three times louder for the limiter's stretch. */
        static float inputAt (int sample, int channel)
        {
            const float level = sample >= 38000 && sample < 44000 ? 3.0f : 0.5f;
            return level * std::sin (0.0123f * (float) sample * (float) (channel + 2)) * std::sin (0.0007f * (float) sample);
        }
    };
}
