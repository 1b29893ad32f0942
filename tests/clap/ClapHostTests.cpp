// The built Quillvane.clap as a strict host sees it.

#include "ClapPluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include <dlfcn.h>

using namespace clap_test;

namespace
{
    // NaN is the starting value for out-parameters, so a getter that reports success without
    // writing its result leaves NaN behind and the next equality check fails.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // One row per parameter, in the exact order the plugin reports them: row i must match get_info
    // index i. Min, max and default are in plain units, not normalised, and stepped is compared
    // against CLAP_PARAM_IS_STEPPED.
    struct ExpectedParameter
    {
        const char* name;
        double min, max, defaultValue;
        bool stepped;
    };

    // Twenty rows, matching the literal 20 the tests use for the count. Adding, removing or
    // reordering a parameter means changing this table and those counts together.
    const ExpectedParameter expectedParameters[] = {
        { "Morph", 0, 1, 0.5, false },       { "Grain", 0, 1, 0, false },
        { "Formant", 0, 1, 0.5, false },     { "Scatter", 0, 1, 0.3, false },
        { "Dry/Wet", 0, 1, 0.8, false },     { "Record", 0, 1, 0, true },
        { "Engage", 0, 1, 0, true },         { "Pitch", -12, 12, 0, false },
        { "Reverse", 0, 1, 0, true },        { "MIDI Mode", 0, 1, 0, true },
        { "Root Note", 0, 127, 60, true },   { "Rec Length", 1, 5, 5, false },
        { "Auto Engage", 0, 1, 0, true },    { "Latch", 0, 1, 0, true },
        { "Phrase Loop", 0, 1, 0, true },    { "Effect ADSR", 0, 1, 0, true },
        { "Attack", 0.001, 5, 0.01, false }, { "Decay", 0.001, 5, 0.2, false },
        { "Sustain", 0, 1, 1, false },       { "Release", 0.001, 10, 0.5, false },
    };

    /** True when every function pointer of an extension table is set. */
    template <typename Table>
    bool complete (const Table* table)
    {
        // A null table means the extension is absent, which counts as incomplete here.
        if (table == nullptr)
            return false;

        // The table is copied into an array of sizeof (Table) / sizeof (void*) pointer slots, so
        // this only works for tables made purely of pointer-sized function pointers with no other
        // fields. For example, a four-function table on a 64-bit build is 32 bytes, giving four
        // slots. Copying with memcpy avoids reading the struct through a pointer of another type.
        void* pointers[sizeof (Table) / sizeof (void*)];
        std::memcpy (pointers, table, sizeof (Table));
        for (auto* p : pointers)
            if (p == nullptr)
                return false;

        return true;
    }
}

//==============================================================================
// Entry and factory

TEST (ClapEntry, ScanUnloadAndReload)
{
    // Three full load, inspect and unload rounds: the library must come back identical after being
    // unloaded and loaded again.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        PluginLibrary library (pluginPath());

        // The CLAP version the entry reports must be exactly 1.2.7.
        const auto version = library.entry()->clap_version;
        EXPECT_EQ (version.major, 1u);
        EXPECT_EQ (version.minor, 2u);
        EXPECT_EQ (version.revision, 7u);

        ASSERT_NE (library.factory(), nullptr);
        // Preset discovery is not offered, so the entry answers that factory id with null.
        EXPECT_EQ (library.entry()->get_factory ("clap.preset-discovery-factory/2"), nullptr);
        EXPECT_EQ (library.factory()->get_plugin_count (library.factory()), 1u);
        // Index 1 is one past the only plugin, so no descriptor comes back.
        EXPECT_EQ (library.factory()->get_plugin_descriptor (library.factory(), 1), nullptr);

        const auto* d = library.descriptor();
        ASSERT_NE (d, nullptr);
        EXPECT_STREQ (d->id, "audio.orlim.quillvane");
        EXPECT_STREQ (d->name, "QUILLVANE");
        EXPECT_STREQ (d->vendor, "Orlim Audio");
        // The optional strings must be empty rather than null; EXPECT_STREQ treats null and "" as
        // different.
        EXPECT_STREQ (d->url, "");
        EXPECT_STREQ (d->manual_url, "");
        EXPECT_STREQ (d->support_url, "");
        EXPECT_STREQ (d->version, "0.2.23");
        EXPECT_STREQ (d->description, "QUILLVANE");
        // The features list must hold exactly one entry followed by its null terminator.
        ASSERT_NE (d->features, nullptr);
        EXPECT_STREQ (d->features[0], "audio-effect");
        EXPECT_EQ (d->features[1], nullptr);

        // An instance made and gone in each round leaves the host clean.
        TestHost host;
        {
            // The instance lives in its own scope, so it is destroyed before the host's timer and
            // descriptor sets are checked.
            Instance instance (library, host);
            EXPECT_EQ (instance.params->count (instance.plugin), 20u);
        }
        // Destroying the instance must unregister every timer and file descriptor it registered
        // with the host.
        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fds.empty());
    }
}

TEST (ClapEntry, InitIsCountedAndWorksAgainAfterAFullDeinit)
{
    // The entry is driven directly through dlopen, so each init and deinit below is exactly one
    // call. RTLD_NOW resolves all symbols at load time, and RTLD_LOCAL keeps them out of the
    // global symbol scope.
    void* handle = dlopen (pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr);
    const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    ASSERT_NE (entry, nullptr);

    // The factory is asked for again on every check, because whether it exists depends on the
    // current init count.
    const auto factory = [entry] { return entry->get_factory (CLAP_PLUGIN_FACTORY_ID); };
    const auto path = pluginPath();

    // Two inits raise the count to two. After one deinit the factory must still be given; after
    // the second it must be gone.
    ASSERT_TRUE (entry->init (path.c_str()));
    ASSERT_TRUE (entry->init (path.c_str()));
    entry->deinit();
    EXPECT_NE (factory(), nullptr) << "one init is still open";
    entry->deinit();
    EXPECT_EQ (factory(), nullptr);

    // A fresh init after the count has fallen to zero must give back a factory that still creates
    // a working plugin.
    ASSERT_TRUE (entry->init (path.c_str()));
    ASSERT_NE (factory(), nullptr);
    {
        auto* f = static_cast<const clap_plugin_factory_t*> (factory());
        TestHost host;
        auto* plugin = f->create_plugin (f, host.clapHost(), "audio.orlim.quillvane");
        ASSERT_NE (plugin, nullptr);
        // The host is given the plugin pointer before the plugin's init runs.
        host.plugin = plugin;
        EXPECT_TRUE (plugin->init (plugin));
        // The plugin is destroyed before the final deinit, and the library is closed only after
        // that deinit.
        plugin->destroy (plugin);
    }
    entry->deinit();
    dlclose (handle);
}

TEST (ClapEntry, OnlyOurIdCreatesAPlugin)
{
    PluginLibrary library (pluginPath());
    auto* f = library.factory();
    TestHost host;

    // Near misses are all refused: empty, one letter short, an extra suffix, and the display name
    // instead of the id. Only the exact id creates a plugin.
    for (const char* id : { "", "audio.orlim.quillvan", "audio.orlim.quillvane.x", "QUILLVANE" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (f->create_plugin (f, host.clapHost(), id), nullptr);
    }

    // A null id and, on the next line, a null host must each give null rather than a plugin.
    EXPECT_EQ (f->create_plugin (f, host.clapHost(), nullptr), nullptr);
    EXPECT_EQ (f->create_plugin (f, nullptr, "audio.orlim.quillvane"), nullptr);
}

//==============================================================================
// Extensions and threads

TEST_F (ClapPluginTest, EveryExtensionIsCompleteAndOthersAreAbsent)
{
    // A small helper that asks the current instance for an extension by id.
    const auto get = [this] (const char* id) { return instance->plugin->get_extension (instance->plugin, id); };

    // Each extension the plugin offers must come back with every function slot filled.
    EXPECT_TRUE (complete (static_cast<const clap_plugin_params_t*> (get (CLAP_EXT_PARAMS))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_state_t*> (get (CLAP_EXT_STATE))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_audio_ports_t*> (get (CLAP_EXT_AUDIO_PORTS))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_note_ports_t*> (get (CLAP_EXT_NOTE_PORTS))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_latency_t*> (get (CLAP_EXT_LATENCY))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_tail_t*> (get (CLAP_EXT_TAIL))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_render_t*> (get (CLAP_EXT_RENDER))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_track_info_t*> (get (CLAP_EXT_TRACK_INFO))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_timer_support_t*> (get (CLAP_EXT_TIMER_SUPPORT))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_posix_fd_support_t*> (get (CLAP_EXT_POSIX_FD_SUPPORT))));
    EXPECT_TRUE (complete (static_cast<const clap_plugin_gui_t*> (get (CLAP_EXT_GUI))));

    // Ids it does not support, including the empty string, must give null.
    for (const char* id : { "clap.voice-info", "clap.note-name", "clap.preset-load", "" })
        EXPECT_EQ (get (id), nullptr) << id;

    // Both render modes are accepted; track changes are heard and change nothing.
    EXPECT_TRUE (instance->render->set (instance->plugin, CLAP_RENDER_OFFLINE));
    // Offline and realtime are both accepted; 7 is neither mode, so the next call must return
    // false.
    EXPECT_TRUE (instance->render->set (instance->plugin, CLAP_RENDER_REALTIME));
    EXPECT_FALSE (instance->render->set (instance->plugin, 7));
    // The track-info callback has no result to check; it only has to run without failing the test.
    static_cast<const clap_plugin_track_info_t*> (get (CLAP_EXT_TRACK_INFO))->changed (instance->plugin);
}

TEST_F (ClapPluginTest, MainThreadCallsFromAnotherThreadAreRefused)
{
    // The starting values differ from the expected results, so a lambda that never ran would fail
    // both checks.
    uint32_t count = 99;
    bool activated = true;
    // count and activate are main-thread calls in CLAP. Made from the audio thread, they must be
    // refused: count gives 0 and activate gives false.
    host.onAudioThread ([&]
    {
        count = instance->params->count (instance->plugin);
        activated = instance->plugin->activate (instance->plugin, 44100.0, 1, 512);
    });

    EXPECT_EQ (count, 0u);
    EXPECT_FALSE (activated);
    // Exactly two problems are logged, one for each refused call. The log is then cleared so these
    // expected reports do not mix with later ones.
    ASSERT_EQ (host.problems().size(), 2u) << "both calls are reported as the host's fault";
    host.clearLog();
    // The same call made from the main thread works and reports all twenty parameters.
    EXPECT_EQ (instance->params->count (instance->plugin), 20u);
}

TEST (ClapLifecycle, TimerAndDescriptorsAreRegisteredAndAllGoAtDestroy)
{
    PluginLibrary library (pluginPath());
    TestHost host;
    {
        Instance instance (library, host);
        // Creating an instance registers exactly one timer, with a period of 20, plus at least one
        // file descriptor.
        ASSERT_EQ (host.timers.size(), 1u);
        EXPECT_EQ (host.timers.begin()->second, 20u);
        EXPECT_FALSE (host.fds.empty()) << "JUCE's message queue descriptor";

        // The loop must run long enough for the timer to fire at least twice.
        host.runMainLoop (100);
        EXPECT_GE (host.timerCallbacks, 2);
    }
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
}

TEST (ClapLifecycle, AHostOfferingNoExtensionsStillGetsAWorkingPlugin)
{
    PluginLibrary library (pluginPath());
    // This host answers every extension query with nothing, yet the plugin must still activate,
    // process, save and report its latency.
    TestHost host (HostOffers::nothing());
    Instance instance (library, host);

    ASSERT_TRUE (instance.activate (44100.0, 1, 256));
    // Two input channels, two output channels, 256 frames, and separate input and output buffers
    // rather than in place.
    AudioBlock block (2, 2, 256, false);
    // The phase carries over between blocks, so the filled test signal continues smoothly across
    // block boundaries.
    double phase = 0.0;
    host.onAudioThread ([&]
    {
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        for (int i = 0; i < 20; ++i)
        {
            block.fill (256, phase);
            // No input events and no output event list are passed.
            const auto process = block.process (256, nullptr, nullptr);
            ASSERT_NE (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_ERROR);
            ASSERT_TRUE (block.outputsFinite (256));
        }
        instance.plugin->stop_processing (instance.plugin);
    });

    MemoryStreams streams;
    auto writer = streams.writer();
    EXPECT_TRUE (instance.state->save (instance.plugin, &writer));
    // The reported latency is 2048 frames even without any host extensions.
    EXPECT_EQ (instance.latency->get (instance.plugin), 2048u);
}

//==============================================================================
// Parameters

TEST_F (ClapPluginTest, TwentyParametersInLayoutOrderWithTheirRangesDefaultsAndSteps)
{
    ASSERT_EQ (instance->params->count (instance->plugin), 20u);
    std::set<clap_id> ids;

    for (uint32_t i = 0; i < 20; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);

        // The info struct is zeroed, so any field the plugin leaves unset reads as empty or zero.
        clap_param_info_t info {};
        ASSERT_TRUE (instance->params->get_info (instance->plugin, i, &info));
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_STREQ (info.module, "");
        EXPECT_NEAR (info.min_value, expected.min, 1e-6);   // the framework's ranges are single precision
        EXPECT_NEAR (info.max_value, expected.max, 1e-6);
        // The framework puts a float's default on its 0.01 grid counted from the minimum.
        EXPECT_NEAR (info.default_value, expected.defaultValue, 0.0011);
        // Every parameter must be automatable, and its stepped flag must match the table exactly.
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        // The grid rounding explains the 0.0011 tolerance on the default above. For example,
        // Attack has a minimum of 0.001 and a default of 0.01; on a 0.01 grid counted from 0.001
        // that default lands at 0.011, which is 0.001 away.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, expected.stepped);
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        ids.insert (info.id);

        // The value starts as NaN, so get_value must actually write it before the exact comparison
        // below.
        double value = notANumber;
        ASSERT_TRUE (instance->params->get_value (instance->plugin, info.id, &value));
        EXPECT_DOUBLE_EQ (value, info.default_value) << "a fresh instance sits at its defaults";
    }

    // Twenty distinct ids in the set means no two parameters share one.
    EXPECT_EQ (ids.size(), 20u) << "ids are unique";

    clap_param_info_t info {};
    // Index 20 is one past the last parameter, and CLAP_INVALID_ID names no parameter, so both
    // lookups must fail.
    EXPECT_FALSE (instance->params->get_info (instance->plugin, 20, &info));
    double value = 0;
    EXPECT_FALSE (instance->params->get_value (instance->plugin, CLAP_INVALID_ID, &value));
}

TEST_F (ClapPluginTest, ParameterIdsComeFromTheIdStringsAlone)
{
    // Saved automation refers to these numbers: they must never move.
    EXPECT_EQ (instance->parameterId ("Morph"), 0x546a1a85u);
    EXPECT_EQ (instance->parameterId ("Record"), 0x3ad504efu);
    EXPECT_EQ (instance->parameterId ("Engage"), 0x8ae6ed2eu);
    EXPECT_EQ (instance->parameterId ("Release"), 0x9553addau);

    // A second instance under its own host reports the same id for every name. The ids therefore
    // depend neither on the instance nor on the order instances are created.
    TestHost otherHost;
    Instance other (library, otherHost);
    for (auto& expected : expectedParameters)
        EXPECT_EQ (other.parameterId (expected.name), instance->parameterId (expected.name)) << expected.name;
}

TEST_F (ClapPluginTest, ValuesRoundTripThroughTheParametersOwnText)
{
    for (auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        const auto id = instance->parameterId (expected.name);

        // Each parameter is tried at three values: its minimum, its default and its maximum.
        for (double value : { expected.min, expected.defaultValue, expected.max })
        {
            char text[256] {};
            ASSERT_TRUE (instance->params->value_to_text (instance->plugin, id, value, text, sizeof text));
            EXPECT_GT (std::strlen (text), 0u);

            double back = notANumber;
            ASSERT_TRUE (instance->params->text_to_value (instance->plugin, id, text, &back)) << text;
            // The tolerance is 0.51% of the range, allowing for rounding in the displayed text.
            // For Pitch, whose range is 24, that is 0.1224; for Root Note, whose range is 127, it
            // is 0.6477.
            EXPECT_NEAR (back, value, (expected.max - expected.min) * 0.0051) << text;

            char again[256] {};
            ASSERT_TRUE (instance->params->value_to_text (instance->plugin, id, back, again, sizeof again));
            // Converting the parsed value back to text must reproduce the same text exactly, so
            // the text is a fixed point of the round trip.
            EXPECT_STREQ (again, text);
        }
    }

    const auto morph = instance->parameterId ("Morph");
    // The three bytes start as 'x', so a missing terminator in the last byte shows up as a
    // leftover 'x'.
    char small[3] { 'x', 'x', 'x' };
    ASSERT_TRUE (instance->params->value_to_text (instance->plugin, morph, 0.123, small, sizeof small));
    EXPECT_EQ (small[2], '\0') << "cut to the host's buffer and terminated";

    char text[64] {};
    // A NaN value is refused, and so is an unknown id, in both value-to-text and text-to-value
    // directions.
    EXPECT_FALSE (instance->params->value_to_text (instance->plugin, morph, notANumber, text, sizeof text));
    EXPECT_FALSE (instance->params->value_to_text (instance->plugin, CLAP_INVALID_ID, 0.5, text, sizeof text));
    double value = 0;
    EXPECT_FALSE (instance->params->text_to_value (instance->plugin, CLAP_INVALID_ID, "0.5", &value));
}

TEST_F (ClapPluginTest, FlushWhileInactiveAppliesFiniteValuesOnly)
{
    // These values are flushed while the instance is not activated. Pitch is given 30, beyond its
    // maximum of 12, and must be held at 12.
    flushParameters ({ { "Morph", 0.25 }, { "Root Note", 40 }, { "Pitch", 30 } });
    EXPECT_NEAR (instance->parameterValue ("Morph"), 0.25, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Root Note"), 40, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Pitch"), 12, 1e-6) << "held to its range";

    // NaN and both infinities are dropped without effect, so the values set by the previous flush
    // stay in place.
    flushParameters ({ { "Morph", notANumber }, { "Morph", infinity }, { "Morph", -infinity }, { "Root Note", notANumber } });
    EXPECT_NEAR (instance->parameterValue ("Morph"), 0.25, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Root Note"), 40, 1e-6);
}

//==============================================================================
// Ports, latency and tail

TEST_F (ClapPluginTest, OneStereoPairInPlaceAndOneNoteInput)
{
    // There is exactly one audio input port and one audio output port.
    ASSERT_EQ (instance->audioPorts->count (instance->plugin, true), 1u);
    ASSERT_EQ (instance->audioPorts->count (instance->plugin, false), 1u);

    clap_audio_port_info_t in {}, out {};
    ASSERT_TRUE (instance->audioPorts->get (instance->plugin, 0, true, &in));
    ASSERT_TRUE (instance->audioPorts->get (instance->plugin, 0, false, &out));
    // Index 1 is past the only input port, so that query fails.
    EXPECT_FALSE (instance->audioPorts->get (instance->plugin, 1, true, &in));

    EXPECT_STREQ (in.name, "Input");
    EXPECT_STREQ (out.name, "Output");
    for (auto* port : { &in, &out })
    {
        EXPECT_EQ (port->channel_count, 2u);
        EXPECT_STREQ (port->port_type, "stereo");
        EXPECT_NE (port->flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
    // Each port names the other as its in-place pair, so the host may process with one shared
    // buffer.
    EXPECT_EQ (in.in_place_pair, out.id);
    EXPECT_EQ (out.in_place_pair, in.id);

    ASSERT_EQ (instance->notePorts->count (instance->plugin, true), 1u);
    EXPECT_EQ (instance->notePorts->count (instance->plugin, false), 0u);
    clap_note_port_info_t notes {};
    ASSERT_TRUE (instance->notePorts->get (instance->plugin, 0, true, &notes));
    // The note input accepts both the CLAP and MIDI dialects and prefers CLAP.
    EXPECT_EQ (notes.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ (notes.preferred_dialect, CLAP_NOTE_DIALECT_CLAP);
}

TEST_F (ClapPluginTest, RecordedDonorGivesAThirtySecondTail)
{
    ASSERT_TRUE (instance->activate (44100.0, 1, 512));
    // With nothing recorded yet, the tail is zero.
    EXPECT_EQ (instance->tail->get (instance->plugin), 0u);

    startProcessing();
    AudioBlock block (2, 2, 512, false);
    InputEvents record;
    // The record length is set in the same event list just before Record is switched on.
    record.addParameter (instance->parameterId ("Rec Length"), 1.0);
    record.addParameter (instance->parameterId ("Record"), 1.0);
    // 4096 frames are processed in blocks of at most 512.
    processFrames (block, 4096, 512, &record);

    // 30 seconds at 44100 Hz is 1,323,000 frames.
    EXPECT_EQ (instance->tail->get (instance->plugin), 30u * 44100u);
    // The host must have been told at least once that the tail changed.
    EXPECT_GE (host.tailChanges.load(), 1);
    stopProcessing();
}

//==============================================================================
// Processing

struct ProcessingCase
{
    // The sample rate, the minimum and maximum frame counts given to activate, and whether the
    // block processes in place.
    double sampleRate;
    uint32_t minFrames, maxFrames;
    bool inPlace;
};

// The same test body runs once for each ProcessingCase listed in the instantiation below.
class ClapProcessing : public ClapPluginTest, public testing::WithParamInterface<ProcessingCase> {};

TEST_P (ClapProcessing, OddBlocksWithNotesAndParametersWriteEveryOutputSample)
{
    const auto config = GetParam();
    ASSERT_TRUE (instance->activate (config.sampleRate, config.minFrames, config.maxFrames));
    EXPECT_EQ (instance->latency->get (instance->plugin), 2048u);
    // Latency may only change during activation; no change may be reported to the host at any
    // other time.
    EXPECT_EQ (host.latencyChangesOutsideActivation, 0);

    startProcessing();
    AudioBlock block (2, 2, config.maxFrames, config.inPlace);
    double phase = 0.0;
    const auto morph = instance->parameterId ("Morph");
    const auto midiMode = instance->parameterId ("MIDI Mode");

    host.onAudioThread ([&]
    {
        // Block sizes mix the minimum, odd sizes, the maximum, 1 and one less than the maximum.
        // For the 1 to 512 case they stay as written; for 32 to 2048, the sizes 7, 31 and 1 are
        // clamped up to 32 and the last is 2047.
        const uint32_t sizes[] = { config.minFrames, 7, 31, 128, 333, config.maxFrames, 1, config.maxFrames - 1 };
        for (int round = 0; round < 20; ++round)
        {
            // Twenty rounds cycle through the eight sizes; for example, round 9 uses sizes[1].
            const uint32_t n = std::clamp (sizes[(size_t) round % std::size (sizes)], config.minFrames, config.maxFrames);
            InputEvents events;
            // Morph steps through 0, 0.1, up to 0.9, then repeats.
            events.addParameter (morph, 0.1 * (round % 10));
            // MIDI Mode is off for rounds 0 to 9 and on for rounds 10 to 19.
            events.addParameter (midiMode, round >= 10 ? 1.0 : 0.0);
            // Note keys run from 48 to 67, one per round. The note-on is at frame 0, the MIDI
            // note-on at n / 2, and both offs at n - 1. With n = 1, every event falls on frame 0.
            events.addNote (CLAP_EVENT_NOTE_ON, (int16_t) (48 + round), 0.8, 0);
            events.addMidi (0x90, 60, 100, n / 2);
            events.addNote (CLAP_EVENT_NOTE_OFF, (int16_t) (48 + round), 0.0, n - 1);
            events.addMidi (0x80, 60, 0, n - 1);
            // Key 200 lies outside 0 to 127 and must not disturb processing.
            events.addNote (CLAP_EVENT_NOTE_ON, 200, 0.5, 0);   // out of range: ignored

            block.fill (n, phase);
            OutputEvents out;
            const auto process = block.process (n, &events, &out);
            ASSERT_NE (instance->plugin->process (instance->plugin, &process), CLAP_PROCESS_ERROR);
            ASSERT_TRUE (block.outputsFinite (n)) << "block " << round << " of " << n;
        }
    });

    stopProcessing();
    instance->deactivate();

    // Again, at another rate: activation prepares afresh.
    ASSERT_TRUE (instance->activate (config.sampleRate == 44100.0 ? 48000.0 : 44100.0, 1, config.maxFrames));
    startProcessing();
    // 4 × max + 3 frames, so unless the last piece is merged, processing ends with a 3-frame
    // block.
    processFrames (block, 4 * config.maxFrames + 3, config.maxFrames);
    stopProcessing();
    EXPECT_EQ (host.latencyChangesOutsideActivation, 0);
}

INSTANTIATE_TEST_SUITE_P (Configurations, ClapProcessing,
                          testing::Values (ProcessingCase { 44100.0, 1, 512, false },
                                           ProcessingCase { 48000.0, 32, 2048, true }));

TEST_F (ClapPluginTest, ShortMissingAndConstantInputsStillFillBothOutputs)
{
    ASSERT_TRUE (instance->activate (44100.0, 1, 256));
    startProcessing();

    // The number of input channels, and whether the inputs are flagged as constant.
    struct InputCase { const char* name; uint32_t inputChannels; bool constant; };
    // Missing input first: the output is the input delayed by the latency, so a
    // case after another one starts with that one's last samples.
    for (auto& inputCase : { InputCase { "no input", 0, false },
                             InputCase { "mono input", 1, false },
                             InputCase { "constant input", 2, true } })
    {
        SCOPED_TRACE (inputCase.name);
        // The block is built with 0, 1 or 2 input channels but always 2 outputs.
        AudioBlock block (inputCase.inputChannels, 2, 256, false);

        host.onAudioThread ([&]
        {
            double phase = 0.0;
            for (int i = 0; i < 8; ++i)
            {
                block.fill (256, phase);
                if (inputCase.constant)
                {
                    // Only the first sample of a constant channel counts; the rest is noise to ignore.
                    block.inputBuffer.constant_mask = 0b11;
                    // constant_mask 0b11 marks channels 0 and 1 as constant. Filling everything
                    // after sample 0 with NaN means any read past the first sample would make the
                    // outputs non-finite.
                    for (auto& channel : block.inputs)
                        std::fill (channel.begin() + 1, channel.end(), std::numeric_limits<float>::quiet_NaN());
                }

                const auto process = block.process (256, nullptr, nullptr);
                ASSERT_NE (instance->plugin->process (instance->plugin, &process), CLAP_PROCESS_ERROR);
                ASSERT_TRUE (block.outputsFinite (256));
            }
        });

        // With no input at all, every output sample of both channels must be exactly zero.
        if (inputCase.inputChannels == 0)
            for (auto& channel : block.outputs)
                for (float sample : channel)
                    EXPECT_EQ (sample, 0.0f);

        // With one input channel, the two output channels must hold identical samples.
        if (inputCase.inputChannels == 1)
            EXPECT_EQ (block.outputs[0], block.outputs[1]) << "one input feeds both sides";
    }

    stopProcessing();
}

TEST_F (ClapPluginTest, ABlockLongerThanPromisedIsSilencedNotOverrun)
{
    // The plugin is activated promising at most 64 frames per block, and is then handed a
    // 128-frame block.
    ASSERT_TRUE (instance->activate (44100.0, 1, 64));
    startProcessing();

    AudioBlock block (2, 2, 128, false);
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    host.onAudioThread ([&]
    {
        double phase = 0.0;
        block.fill (128, phase);
        const auto process = block.process (128, nullptr, nullptr);
        status = instance->plugin->process (instance->plugin, &process);
    });

    // The oversized block is rejected with an error, but the whole 128-frame output must still be
    // finite.
    EXPECT_EQ (status, CLAP_PROCESS_ERROR);
    EXPECT_TRUE (block.outputsFinite (128));
    stopProcessing();
}

TEST_F (ClapPluginTest, RecordingADonorSendsEngageBackToTheHost)
{
    ASSERT_TRUE (instance->activate (44100.0, 1, 512));
    startProcessing();

    AudioBlock block (2, 2, 512, false);
    InputEvents start;
    start.addParameter (instance->parameterId ("Rec Length"), 1.0);
    start.addParameter (instance->parameterId ("Record"), 1.0);
    // 22050 frames is half a second at 44100 Hz of recording.
    processFrames (block, 44100 / 2, 512, &start);

    InputEvents stop;
    stop.addParameter (instance->parameterId ("Record"), 0.0);
    // Record goes back to 0, ending the recording.
    processFrames (block, 1024, 512, &stop);

    // The engage is posted to the message thread, which the host's loop runs;
    // the next blocks carry it to the host.
    host.runMainLoop (100);
    // This output list collects what the plugin sends back during the blocks after the message
    // loop has run.
    OutputEvents out;
    processFrames (block, 1024, 512, nullptr, &out);

    const auto engage = instance->parameterId ("Engage");
    bool engaged = false;
    // The check looks for a parameter-value event on Engage with value 1.0.
    for (auto& event : out.events)
        engaged = engaged || (event.type == CLAP_EVENT_PARAM_VALUE && event.parameter == engage && event.value == 1.0);

    EXPECT_TRUE (engaged);
    // The plugin's own value for Engage must also read 1.
    EXPECT_NEAR (instance->parameterValue ("Engage"), 1.0, 1e-9);
    stopProcessing();
}

//==============================================================================
// State

TEST_F (ClapPluginTest, StateRoundTripsThroughSmallReadsAndWrites)
{
    flushParameters ({ { "Morph", 0.25 }, { "Root Note", 40 }, { "Reverse", 1 }, { "Release", 2.5 } });
    // The blob saved through 100-byte writes is compared below with one saved using the default
    // chunk size.
    const auto saved = saveState (100);
    ASSERT_FALSE (saved.empty());
    EXPECT_EQ (saveState(), saved) << "the blob does not depend on the host's chunk size";

    // Every saved parameter is changed, so the load must visibly restore each one.
    flushParameters ({ { "Morph", 0.9 }, { "Root Note", 90 }, { "Reverse", 0 }, { "Release", 0.1 } });

    MemoryStreams streams;
    streams.bytes = saved;
    // Reads arrive at most 7 bytes at a time, forcing the loader to assemble the blob from many
    // partial reads.
    streams.chunk = 7;
    auto reader = streams.reader();
    ASSERT_TRUE (instance->state->load (instance->plugin, &reader));
    // The load must consume the blob exactly, with no bytes left unread.
    EXPECT_EQ (streams.readPosition, saved.size());

    EXPECT_NEAR (instance->parameterValue ("Morph"), 0.25, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Root Note"), 40, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Reverse"), 1, 1e-6);
    EXPECT_NEAR (instance->parameterValue ("Release"), 2.5, 0.011);
    // The rescans counter is atomic, so it is read with load.
    EXPECT_GE (host.rescans.load(), 1) << "the host learns of the new values";
}

TEST_F (ClapPluginTest, ASecondInstanceRestoresTheFirstOnesState)
{
    flushParameters ({ { "Scatter", 0.7 }, { "Pitch", -5 }, { "MIDI Mode", 1 } });
    const auto saved = saveState();

    TestHost otherHost;
    Instance other (library, otherHost);
    MemoryStreams streams;
    streams.bytes = saved;
    auto reader = streams.reader();
    ASSERT_TRUE (other.state->load (other.plugin, &reader));

    // Morph is never set here, so its default must carry over as well.
    for (auto* name : { "Scatter", "Pitch", "MIDI Mode", "Morph" })
        EXPECT_NEAR (other.parameterValue (name), instance->parameterValue (name), 1e-6) << name;

    MemoryStreams again;
    auto writer = again.writer();
    ASSERT_TRUE (other.state->save (other.plugin, &writer));
    // Saving the restored instance must give back the same bytes that were loaded.
    EXPECT_EQ (again.bytes, saved);
}

TEST_F (ClapPluginTest, ShortRecordingsPlayAgainInAFreshInstance)
{
    // A quick tap of REC, and a save that falls early in a recording over an
    // earlier one: each slot comes back, filled and playing, in a new instance.
    struct Case
    {
        uint32_t frames;
        bool savedWhileRecording;
    };

    // Cases: a 512-frame take, a 1792-frame take, and a 512-frame take saved mid-recording on top
    // of an earlier 4096-frame one.
    for (const auto c : { Case { 512, false }, Case { 1792, false }, Case { 512, true } })
    {
        SCOPED_TRACE (std::to_string (c.frames) + (c.savedWhileRecording ? " frames, saved while recording" : " frames"));
        TestHost recordingHost;
        Instance recorder (library, recordingHost);
        ASSERT_TRUE (recorder.activate (44100.0, 1, 256));
        recordingHost.onAudioThread ([&] { recorder.plugin->start_processing (recorder.plugin); });

        AudioBlock block (2, 2, 256, false);
        // REC goes on at done == 0 and off only when done equals frames, so frames must be a
        // multiple of 256. With release the loop runs one extra block to send the stop: 512 frames
        // gives blocks at 0, 256 and 512. Without release, Record is never switched off, so the
        // save happens while recording.
        const auto record = [&] (uint32_t frames, bool release)
        {
            InputEvents start;
            start.addParameter (recorder.parameterId ("Record"), 1.0);
            InputEvents stop;
            stop.addParameter (recorder.parameterId ("Record"), 0.0);

            recordingHost.onAudioThread ([&]
            {
                double phase = 0.0;
                for (uint32_t done = 0; done < frames + (release ? 256 : 0); done += 256)
                {
                    block.fill (256, phase);
                    const auto process = block.process (256, done == 0 ? &start : done == frames ? &stop : nullptr, nullptr);
                    recorder.plugin->process (recorder.plugin, &process);
                }
            });
        };

        // A complete 4096-frame take comes first, so the shorter unreleased take records over an
        // earlier one.
        if (c.savedWhileRecording)
            record (4096, true);
        record (c.frames, ! c.savedWhileRecording);

        MemoryStreams saved;
        auto writer = saved.writer();
        ASSERT_TRUE (recorder.state->save (recorder.plugin, &writer));
        recordingHost.onAudioThread ([&] { recorder.plugin->stop_processing (recorder.plugin); });

        // Loaded into a fresh instance, which the host then activates.
        TestHost otherHost;
        Instance other (library, otherHost);
        auto reader = saved.reader();
        ASSERT_TRUE (other.state->load (other.plugin, &reader));
        // The fresh instance is activated only after the state has been loaded.
        ASSERT_TRUE (other.activate (44100.0, 1, 256));
        otherHost.onAudioThread ([&] { other.plugin->start_processing (other.plugin); });

        // The phrase loop alone, fully wet, over silence: only the donor can sound.
        InputEvents play;
        play.addParameter (other.parameterId ("Phrase Loop"), 1.0);
        play.addParameter (other.parameterId ("Dry/Wet"), 1.0);
        float peak = 0.0f;
        otherHost.onAudioThread ([&]
        {
            double phase = 0.0;
            // 8192 frames in 256-frame blocks is 32 blocks. Only the second half, from frame 4096,
            // counts toward the peak.
            for (uint32_t done = 0; done < 8192; done += 256)
            {
                block.fill (256, phase);
                // The inputs are zeroed after fill, so any output can only come from the restored
                // recording.
                for (auto& input : block.inputs)
                    std::fill (input.begin(), input.end(), 0.0f);
                const auto process = block.process (256, done == 0 ? &play : nullptr, nullptr);
                other.plugin->process (other.plugin, &process);
                if (done >= 4096)
                    for (auto* output : block.outputPointers)
                        for (uint32_t i = 0; i < 256; ++i)
                            peak = std::max (peak, std::abs (output[i]));
            }
        });
        EXPECT_GT (peak, 0.05f) << "the restored recording does not play";

        // Saved again, the slots are the same: the restore kept the slot filled.
        MemoryStreams again;
        auto againWriter = again.writer();
        ASSERT_TRUE (other.state->save (other.plugin, &againWriter));
        const auto slotsOf = [] (const std::vector<uint8_t>& blob)
        {
            // The blob begins with a four-byte little-endian length of a text section. The slots
            // are everything after the 4 + length bytes. For example, leading bytes 10 0 0 0 put
            // the slots at byte 14.
            const auto textLength = (size_t) blob[0] | (size_t) blob[1] << 8 | (size_t) blob[2] << 16 | (size_t) blob[3] << 24;
            return std::vector<uint8_t> (blob.begin() + (std::ptrdiff_t) (4 + textLength), blob.end());
        };
        // Only the slot bytes are compared, because the play events changed Phrase Loop and
        // Dry/Wet and so the text section differs.
        EXPECT_EQ (slotsOf (again.bytes), slotsOf (saved.bytes));
        otherHost.onAudioThread ([&] { other.plugin->stop_processing (other.plugin); });
    }
}

TEST_F (ClapPluginTest, StreamErrorsFailAndBadStatesLeaveThePluginWorking)
{
    flushParameters ({ { "Morph", 0.3 } });
    const auto good = saveState();

    // A stream that fails part-way makes save and load report false.
    {
        MemoryStreams failing;
        // The write stream is set to fail from the start.
        failing.failAfter = 0;
        auto writer = failing.writer();
        // Saving is only expected to fail when the real state is non-empty, since writing nothing
        // never touches the stream.
        if (! good.empty())
            EXPECT_FALSE (instance->state->save (instance->plugin, &writer));

        failing.bytes = std::vector<uint8_t> (1000, 0x41);
        // 1000 bytes of the same filler, with the read stream set to fail after 10, so the load
        // must return false.
        failing.failAfter = 10;
        auto reader = failing.reader();
        EXPECT_FALSE (instance->state->load (instance->plugin, &reader));
    }

    std::vector<std::pair<const char*, std::vector<uint8_t>>> badStates;
    badStates.push_back ({ "empty", {} });
    badStates.push_back ({ "garbage", std::vector<uint8_t> (5000, 0xa7) });
    // The first four bytes claim a length far beyond the six bytes actually present.
    badStates.push_back ({ "huge length", { 0xff, 0xff, 0xff, 0x7f, '<', '?' } });
    if (good.size() > 8)
    {
        // The first half of a real blob.
        badStates.push_back ({ "truncated", std::vector<uint8_t> (good.begin(), good.begin() + (long) good.size() / 2) });
        auto flipped = good;
        // One bit is flipped in every 13th byte, at bit i % 8: byte 0 bit 0, byte 13 bit 5, byte
        // 26 bit 2.
        for (size_t i = 0; i < flipped.size(); i += 13)
            flipped[i] ^= (uint8_t) (1u << (i % 8));
        badStates.push_back ({ "bit-flipped", flipped });
    }

    // The bad loads happen while audio is running, so each one is followed by processing.
    ASSERT_TRUE (instance->activate (44100.0, 1, 512));
    startProcessing();
    for (auto& [name, bytes] : badStates)
    {
        SCOPED_TRACE (name);
        MemoryStreams streams;
        streams.bytes = bytes;
        streams.chunk = 7;
        auto reader = streams.reader();
        instance->state->load (instance->plugin, &reader);   // may refuse; must not break anything

        for (auto& expected : expectedParameters)
        {
            const double value = instance->parameterValue (expected.name);
            // Whether or not a load was refused, every parameter must remain within its table
            // range.
            EXPECT_TRUE (value >= expected.min && value <= expected.max) << expected.name << " = " << value;
        }

        AudioBlock block (2, 2, 512, false);
        // Processing must carry on after each bad load.
        processFrames (block, 2048, 512);
    }
    stopProcessing();

    MemoryStreams streams;
    streams.bytes = good;
    auto reader = streams.reader();
    // After all the bad loads, the real state must still load successfully.
    EXPECT_TRUE (instance->state->load (instance->plugin, &reader));
}

TEST_F (ClapPluginTest, StateAndParametersOnTheMainThreadWhileAudioRuns)
{
    flushParameters ({ { "Morph", 0.4 }, { "Grain", 0.5 } });
    const auto saved = saveState();

    // The state was saved before activation and is reloaded below while the audio thread is
    // processing.
    ASSERT_TRUE (instance->activate (48000.0, 1, 256));
    startProcessing();

    AudioBlock block (2, 2, 256, false);
    double phase = 0.0;
    bool allFinite = true;
    int blocks = 0;
    const auto drywet = instance->parameterId ("Dry/Wet");

    // The first callback processes one block at a time; the second loads, reads and saves state 40
    // times on the main thread meanwhile.
    host.whileAudioRuns (
        [&]
        {
            InputEvents events;
            // Dry/Wet is automated every block, stepping from 0 to 0.9, to overlap with the
            // parameter changes made by each load.
            events.addParameter (drywet, (blocks % 10) * 0.1);
            block.fill (256, phase);
            const auto process = block.process (256, &events, nullptr);
            // Once any block fails or produces a non-finite sample, allFinite stays false.
            allFinite = instance->plugin->process (instance->plugin, &process) != CLAP_PROCESS_ERROR
                        && block.outputsFinite (256) && allFinite;
            ++blocks;
        },
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                MemoryStreams streams;
                streams.bytes = saved;
                auto reader = streams.reader();
                EXPECT_TRUE (instance->state->load (instance->plugin, &reader));

                for (auto& expected : expectedParameters)
                    EXPECT_TRUE (std::isfinite (instance->parameterValue (expected.name)));

                saveState();
                // Running the main loop briefly between rounds lets messages posted by the plugin
                // be handled while audio continues.
                host.runMainLoop (2);
            }
        });

    EXPECT_TRUE (allFinite);
    // The audio callback must have run at least once, or the checks above would prove nothing.
    EXPECT_GT (blocks, 0);
    stopProcessing();
}
