/*
 * Checks that the plugin's processBlock and reset make no heap calls across effect paths, MIDI
 * voice handling, recording, slot switches and a reset that finds the engine lock held. Each test
 * builds a Rig and prepares it outside any counting scope. It then drives the Rig block by block
 * through run, which arms the allocation counter only around processBlock, so setup, input
 * generation and parameter changes are not counted. A first test confirms that the counter sees
 * framework allocations at all, so the zero expectations cannot pass by default.
 */
#include "AllocationCounter.h"
#include "../TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace testing_support;

namespace
{
    /** Everything one block needs, made before counting starts. */
    struct Rig
    {
        // Prepared at 44.1 kHz with 512-sample blocks; the stereo buffer matches that block size,
        // which run relies on.
        Rig()
            : processor (makePreparedProcessor (44100.0, 512)),
              buffer (2, 512)
        {
            // Room for the note events, so adding them never grows the buffer.
            midi.ensureSize (4096);
        }

        // Fills every slot with the same stereo sine donor, with channel 1 at twice the frequency
        // of channel 0. The descending loop leaves slot 0 active, and holding the engine lock
        // keeps any block from running while slots change.
        void installDonor (int length = 44100)
        {
            juce::AudioBuffer<float> donor (2, length);
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    donor.setSample (c, i, 0.5f * std::sin (0.03f * (float) (i * (c + 1))));

            const juce::ScopedLock lock (processor->engine.getEngineLock());
            for (int slot = SpectralEngine::numSlots - 1; slot >= 0; --slot)
            {
                processor->engine.setActiveSlot (slot);
                processor->engine.installDonorInActiveSlot (donor, length);
            }
        }

        /** Runs blocks, counting heap calls inside processBlock only. */
        std::size_t run (int blocks, const std::function<void (int)>& beforeBlock = {})
        {
            std::size_t calls = 0;
            for (int block = 0; block < blocks; ++block)
            {
                if (beforeBlock)
                    beforeBlock (block);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.2f * std::sin (0.01f * (float) (sample + i) + (float) c));
                // sample carries the phase across blocks so the input is one continuous sine; for
                // example, block 2 starts at sample 1024.
                sample += 512;

                {
                    // The scope closes before midi.clear, so clearing is not counted, and events
                    // added by beforeBlock reach exactly one block.
                    const allocation_counter::ScopedCount counting;
                    processor->processBlock (buffer, midi);
                    calls += counting.calls();
                }
                midi.clear();
            }
            return calls;
        }

        std::unique_ptr<PluginProcessor> processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        int sample = 0;
    };

    // Applies the pairs in list order through setParameter, outside any counting scope.
    void set (Rig& rig, std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            setParameter (*rig.processor, id, value);
    }
}

TEST (RealtimeSafety, CounterSeesFrameworkAllocations)
{
    const allocation_counter::ScopedCount counting;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::String text ("a string long enough to need the heap");
    // Two or more calls, from the buffer and the string, prove the replacements are linked in and
    // that arming works; without them every zero expectation below would pass trivially.
    EXPECT_GE (counting.calls(), 2u);
}

TEST (RealtimeSafety, EffectPathsNeverTouchTheHeap)
{
    struct Case
    {
        const char* name;
        bool donor;
        std::initializer_list<std::pair<const char*, float>> parameters;
    };

    // The first case engages with no donor installed, while the rest install one; each case gets a
    // fresh Rig, so parameters never carry over between cases.
    const Case cases[] = {
        { "bypass, no donor", false, { { "engage", 1.0f }, { "grain", 1.0f } } },
        { "bypass with grains", true, { { "grain", 1.0f } } },
        { "freeze", true, { { "engage", 1.0f } } },
        { "phrase with formant and scatter", true, { { "phraseEngage", 1.0f }, { "formant", 1.0f }, { "scatter", 1.0f },
                                                     { "reverse", 1.0f }, { "pitch", 7.0f } } },
        { "both paths, grains, envelope", true, { { "engage", 1.0f }, { "phraseEngage", 1.0f }, { "grain", 1.0f },
                                                  { "formant", 1.0f }, { "effectAdsr", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        if (c.donor)
            rig.installDonor();
        set (rig, c.parameters);
        // 100 blocks of 512 samples is about 1.16 seconds of audio at 44.1 kHz.
        EXPECT_EQ (rig.run (100), 0u);

        // Fading out to the idle clear and the bypass.
        set (rig, { { "engage", 0.0f }, { "phraseEngage", 0.0f } });
        EXPECT_EQ (rig.run (20), 0u);
    }
}

TEST (RealtimeSafety, MidiVoicesNeverTouchTheHeap)
{
    Rig rig;
    rig.installDonor();
    set (rig, { { "midiMode", 1.0f }, { "engage", 1.0f }, { "grain", 0.5f } });

    // A long system-exclusive event rides along every block: it is read in place.
    const juce::uint8 sysexData[32] = {};
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData));

    // Nine notes, pitches 48 to 72 in steps of 3 at sample offsets 0 to 8, start at blocks 0, 40,
    // 80, 120 and 160 and stop at 20, 60 and so on. All-notes-off and all-sound-off arrive at 30,
    // 70 and so on. Events from block 150 onward arrive with MIDI mode off.
    const auto calls = rig.run (200, [&] (int block)
    {
        rig.midi.addEvent (sysex, 0);
        if (block % 40 == 0)
            for (int note = 0; note < 9; ++note)   // nine notes: voice 0 is stolen
                rig.midi.addEvent (juce::MidiMessage::noteOn (1, 48 + note * 3, 0.8f), note);
        if (block % 40 == 20)
            for (int note = 0; note < 9; ++note)
                rig.midi.addEvent (juce::MidiMessage::noteOff (1, 48 + note * 3), note);
        if (block % 40 == 30)
        {
            rig.midi.addEvent (juce::MidiMessage::allNotesOff (1), 10);
            rig.midi.addEvent (juce::MidiMessage::allSoundOff (1), 20);
        }
        if (block == 150)
            setParameter (*rig.processor, "midiMode", 0.0f);   // leaving stops every voice
    });

    EXPECT_EQ (calls, 0u);
}

TEST (RealtimeSafety, ResetNeverTouchesTheHeapHeldOrNot)
{
    Rig rig;
    rig.installDonor();
    set (rig, { { "midiMode", 1.0f }, { "latch", 1.0f }, { "grain", 1.0f } });

    std::size_t calls = 0;
    // Counts each reset in its own scope; because the counter is per thread, running this on
    // another thread counts only that thread's calls.
    const auto countedReset = [&]
    {
        const allocation_counter::ScopedCount counting;
        rig.processor->reset();
        calls += counting.calls();
    };

    // Notes 60, 65, 70 and 75 start at blocks 0, 5, 10 and 15, and a counted reset runs before the
    // processBlock of blocks 4, 9, 14 and 19.
    calls += rig.run (20, [&] (int block)
    {
        if (block % 5 == 0)
            rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, 0.8f), 0);
        if (block % 5 == 4)
            countedReset();
    });

    // Held by the message thread: the reset is finished by the next block that gets the engine.
    {
        const juce::ScopedLock heldByMessageThread (rig.processor->engine.getEngineLock());
        // The thread is created here outside any armed scope, so its setup is not counted, and its
        // reset runs while this scope still holds the engine lock.
        std::thread audio (countedReset);
        audio.join();
    }
    // Five further blocks give the deferred reset the chance to complete before the voices are
    // checked.
    calls += rig.run (5);

    EXPECT_EQ (calls, 0u);
    EXPECT_FALSE (probe (rig.processor->engine).voices().anySounding());
}

TEST (RealtimeSafety, RecordingToItsLimitAndSlotSwitchesNeverTouchTheHeap)
{
    Rig rig;
    rig.installDonor();
    set (rig, { { "recLength", 1.0f }, { "midiMode", 1.0f }, { "recTrigger", 1.0f } });

    // 44100 samples end the recording in block 87 by themselves.
    EXPECT_EQ (rig.run (100), 0u);
    EXPECT_FALSE (rig.processor->engine.getDonor().isRecording());
    // 44100 / 512 = 86.13, so the recording passes its limit partway through the 87th block, and
    // the length is trimmed to exactly 44100 rather than 87 × 512 = 44544.
    EXPECT_EQ (rig.processor->engine.getDonor().getLength(), 44100);

    set (rig, { { "recTrigger", 0.0f }, { "midiMode", 0.0f }, { "engage", 1.0f } });
    // (block / 5) % 3 requests slots 0, 1 and 2 in turn for five blocks each, so 60 blocks cycle
    // through them four times.
    const auto calls = rig.run (60, [&] (int block) { rig.processor->requestedSlot = (block / 5) % 3; });
    EXPECT_EQ (calls, 0u);
}

TEST (RealtimeSafety, PostedEngageCostsAtMostOneGrowthOfTheFrameworkQueue)
{
    // The engage after a recording is posted to the message thread. On Linux
    // the framework's message queue may grow its array for the message (one
    // heap call); processBlock itself adds nothing.
    Rig rig;
    set (rig, { { "recLength", 1.0f }, { "recTrigger", 1.0f } });
    EXPECT_EQ (rig.run (87), 0u);   // the 87th block reaches the limit
    ASSERT_FALSE (rig.processor->engine.getDonor().isRecording());
    ASSERT_TRUE (probe (rig.processor->engine).switches().hasAutoEngageRequest());

    // Dispatching for 20 ms first drains pending messages, so the one heap call allowed next can
    // only come from posting the engage.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // an empty queue
    EXPECT_LE (rig.run (1), 1u);
    EXPECT_TRUE (probe (rig.processor->engine).switches().isEngaged());
    // Later blocks must add nothing, so the allowance covers a single post only.
    EXPECT_EQ (rig.run (10), 0u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The posted message runs during this dispatch, after which the engage parameter itself reads
    // 1.
    EXPECT_EQ (rawParameter (*rig.processor, "engage"), 1.0f);
}
