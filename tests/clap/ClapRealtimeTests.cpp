// The shell's process call touches no heap: the test program counts every heap
// call the audio thread makes inside it.

#include "ClapTestHost.h"
#include "clap/ClapPlugin.h"
#include "tests/realtime/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace clap_test;

namespace
{
    const char* const features[] = { "audio-effect", nullptr };
    const clap_plugin_descriptor_t descriptor { clapVersion, "audio.orlim.quillvane", "QUILLVANE", "Orlim Audio",
                                                "", "", "", "0.2.23", "QUILLVANE", features };

    /** A shell made directly, initialised for the host; destroyed through its plug-in table. */
    ClapPlugin* makeShell (TestHost& host)
    {
        auto* shell = new ClapPlugin (*host.clapHost(), descriptor);
        host.plugin = shell->clapPlugin();
        return host.plugin->init (host.plugin) ? shell : nullptr;
    }
}

TEST (ClapRealtime, ProcessWithParameterNoteAndOutputEventsAndResetMakesNoHeapCalls)
{
    TestHost host;
    auto* shell = makeShell (host);
    ASSERT_NE (shell, nullptr);
    auto* plugin = shell->clapPlugin();
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, 512));

    const auto morph = ClapPlugin::stableParameterId ("morph");
    const auto midiMode = ClapPlugin::stableParameterId ("midiMode");
    auto* grain = shell->audioProcessor().getParameters()[1];

    // Everything the blocks use is made before counting starts.
    AudioBlock block (2, 2, 512, false);
    std::vector<InputEvents> events (64);
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto n = (uint32_t) (1 + (i * 97) % 512);
        events[i].addParameter (morph, (double) (i % 10) / 10.0);
        events[i].addParameter (midiMode, i >= 32 ? 1.0 : 0.0);
        events[i].addNote (CLAP_EVENT_NOTE_ON, (int16_t) (40 + i % 40), 0.9, 0);
        events[i].addMidi (0x90, 64, 90, n / 2);
        events[i].addNote (CLAP_EVENT_NOTE_OFF, (int16_t) (40 + i % 40), 0.0, n - 1);

        // Every way a host ends notes, now and then.
        if (i % 8 == 3)
        {
            events[i].addNote (CLAP_EVENT_NOTE_CHOKE, (int16_t) (40 + i % 40), 0.0, n - 1);
            events[i].addNote (CLAP_EVENT_NOTE_OFF, -1, 0.0, n - 1, -1);
            events[i].addNote (CLAP_EVENT_NOTE_CHOKE, -1, 0.0, n - 1, -1);
            events[i].addMidi (0xb0, 123, 0, n - 1);
            events[i].addMidi (0xb0, 120, 0, n - 1);
        }
    }
    OutputEvents out;
    out.events.reserve (4096);

    size_t calls = 0;
    double phase = 0.0;
    bool started = false;
    host.onAudioThread ([&] { started = plugin->start_processing (plugin); });
    ASSERT_TRUE (started);

    for (int round = 0; round < 2; ++round)   // the first round warms up, the second counts
    {
        // Changes from the message thread waiting for the host.
        for (int i = 0; i < 8; ++i)
            grain->setValueNotifyingHost ((float) i / 8.0f);

        host.onAudioThread ([&]
        {
            for (size_t i = 0; i < events.size(); ++i)
            {
                const auto n = (uint32_t) (1 + (i * 97) % 512);
                block.fill (n, phase);
                const auto process = block.process (n, &events[i], &out);

                const allocation_counter::ScopedCount counting;
                const auto status = plugin->process (plugin, &process);
                if (i % 16 == 15)
                    plugin->reset (plugin);   // as a host does on a transport jump
                if (round == 1)
                    calls += counting.calls();

                EXPECT_NE (status, CLAP_PROCESS_ERROR);
            }
        });
    }

    EXPECT_EQ (calls, 0u);
    EXPECT_GE (out.events.size(), 16u) << "the queued changes went out";

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

TEST (ClapRealtime, NotingAThreadTheHostDoesNotCallAudioMakesNoHeapCalls)
{
    TestHost host;
    auto* shell = makeShell (host);
    ASSERT_NE (shell, nullptr);
    auto* plugin = shell->clapPlugin();
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, 256));

    AudioBlock block (2, 2, 256, false);
    double phase = 0.0;
    block.fill (256, phase);
    const auto process = block.process (256, nullptr, nullptr);

    // A thread of the host's that its thread-check does not call the audio
    // thread: the first calls there record the fact for the main thread.
    size_t calls = 0;
    bool started = false;
    clap_process_status status = CLAP_PROCESS_ERROR;
    std::thread render ([&]
    {
        const allocation_counter::ScopedCount counting;
        started = plugin->start_processing (plugin);
        status = plugin->process (plugin, &process);
        plugin->stop_processing (plugin);
        calls = counting.calls();
    });
    render.join();

    EXPECT_TRUE (started);
    EXPECT_NE (status, CLAP_PROCESS_ERROR);
    EXPECT_EQ (calls, 0u);
    EXPECT_EQ (host.callbackRequests.load(), 1);

    host.runMainLoop (10);
    EXPECT_EQ (host.problems().size(), 1u) << "logged from the main thread";
    host.clearLog();

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
