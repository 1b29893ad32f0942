// Every note ends, as a host drives the plug-in: its reset, its panic messages
// in either note dialect, and blocks crowded with MIDI.

#include "ClapPluginFixture.h"
#include "ClapStateBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace clap_test;

namespace
{
    constexpr double rate = 44100.0;
    // Every due time below is an event's sample plus this value, and start checks that the plug-in
    // reports exactly it.
    constexpr int64_t latency = 2048;

    float donorAt (int i)   { return 0.5f * std::sin (0.05f * (float) i); }

    /** MIDI mode with the voices alone on the output: no morph, all wet, no grains. */
    std::string voiceParameters (double releaseSeconds, bool latch)
    {
        // With latch at 1.0 a note-off leaves its voice sounding, so only the other endings can
        // stop it; std::to_string writes 0.05 as "0.050000".
        return "<PARAM id=\"midiMode\" value=\"1.0\"/><PARAM id=\"morph\" value=\"0.0\"/>"
               "<PARAM id=\"drywet\" value=\"1.0\"/><PARAM id=\"grain\" value=\"0.0\"/>"
               "<PARAM id=\"adsrAttack\" value=\"0.001\"/><PARAM id=\"adsrSustain\" value=\"1.0\"/>"
               "<PARAM id=\"adsrRelease\" value=\"" + std::to_string (releaseSeconds) + "\"/>"
               "<PARAM id=\"latch\" value=\"" + (latch ? "1.0" : "0.0") + "\"/>";
    }

    class ClapNotes : public ClapPluginTest
    {
    protected:
        /** Loads the parameters with a tone donor, activates for blocks of up to maxFrames and starts processing. */
        void start (const std::string& parameters, uint32_t maxFrames)
        {
            // The state is loaded before activation, so the voices, donor and latency are set when
            // activate runs; processing starts last, on the audio thread.
            MemoryStreams streams;
            streams.bytes = stateWithDonor (parameters, 22050, donorAt);
            auto reader = streams.reader();
            ASSERT_TRUE (instance->state->load (instance->plugin, &reader));
            ASSERT_TRUE (instance->activate (rate, 1, maxFrames));
            ASSERT_EQ ((int64_t) instance->latency->get (instance->plugin), latency);
            startProcessing();
        }

        /** Processes frames in blocks, the input given by inputAt (time since the
            call), the events of a block by its start time; appends channel 0's
            output to `output` and checks that channel 1 matches it. */
        void play (int64_t frames, uint32_t blockSize, const std::map<int64_t, InputEvents>& events,
                   const std::function<float (int64_t)>& inputAt, std::vector<float>& output)
        {
            // Every block is a full blockSize, so frames should be a multiple of it; each call
            // here uses such a pair, for example 4096 in blocks of 512.
            AudioBlock block (2, 2, blockSize, false);

            host.onAudioThread ([&]
            {
                for (int64_t t = 0; t < frames; t += blockSize)
                {
                    for (auto& input : block.inputs)
                        for (uint32_t i = 0; i < blockSize; ++i)
                            input[i] = inputAt (t + i);

                    // Events are keyed by block start, so a key that is not a multiple of
                    // blockSize is never delivered; times inside an InputEvents are offsets within
                    // that block.
                    const auto found = events.find (t);
                    const auto process = block.process (blockSize, found != events.end() ? &found->second : nullptr, nullptr);
                    ASSERT_NE (instance->plugin->process (instance->plugin, &process), CLAP_PROCESS_ERROR);
                    // The two channels must match sample for sample, so only channel 0 is kept.
                    ASSERT_EQ (block.outputs[0], block.outputs[1]);
                    // Only the first blockSize samples are appended, so index t in output is
                    // sample t since the call.
                    output.insert (output.end(), block.outputs[0].begin(), block.outputs[0].begin() + blockSize);
                }
            });
        }

        // With silent input, any output comes from the voices.
        static float silence (int64_t)      { return 0.0f; }

        /** The largest magnitude of output over [from, to). */
        static float peak (const std::vector<float>& output, int64_t from, int64_t to)
        {
            float largest = 0.0f;
            // The end is clamped to the output's size, so a range past it, or an empty one, yields
            // 0.
            for (auto t = from; t < std::min<int64_t> (to, (int64_t) output.size()); ++t)
                largest = std::max (largest, std::abs (output[(size_t) t]));
            return largest;
        }
    };
}

TEST_F (ClapNotes, ResetEndsHeldLatchedAndQueuedNotesAndEmptiesTheDryDelay)
{
    // A two-second release keeps the voices sounding well past the reset unless the reset itself
    // ends them.
    start (voiceParameters (2.0, true), 512);

    // A held note, a latched one (its note-off ignored) and one still waiting
    // out the latency when the host resets; the dry delay full of old input.
    std::map<int64_t, InputEvents> events;
    events[0].addNote (CLAP_EVENT_NOTE_ON, 60, 1.0, 0);
    events[0].addNote (CLAP_EVENT_NOTE_ON, 64, 1.0, 10);
    events[0].addNote (CLAP_EVENT_NOTE_OFF, 64, 0.0, 20);
    // At offset 500 in block 3584 this note-on is at sample 4084, due at 4084 + 2048 = 6132, so it
    // is still waiting when the reset comes at 4096.
    events[3584].addNote (CLAP_EVENT_NOTE_ON, 67, 1.0, 500);

    const auto oldInput = [] (int64_t t) { return 0.5f * (float) std::sin (0.011 * (double) t); };
    std::vector<float> before;
    play (4096, 512, events, oldInput, before);
    // The notes from sample 0 are due at 2048, so they already sound in [3584, 4096).
    ASSERT_GT (peak (before, 3584, 4096), 0.1f) << "the voices sound before the reset";

    host.onAudioThread ([&] { instance->plugin->reset (instance->plugin); });

    // After it: silence for the latency, then the new input alone, bit for bit.
    const auto newInput = [] (int64_t t) { return 0.25f * (float) std::sin (0.037 * (double) t) + 1.0e-3f; };
    std::vector<float> after;
    play (6144, 512, {}, newInput, after);

    for (int64_t t = 0; t < (int64_t) after.size(); ++t)
        ASSERT_EQ (after[(size_t) t], t < latency ? 0.0f : newInput (t - latency)) << "sample " << t << " after the reset";
}

TEST_F (ClapNotes, WildcardsChokesAndAllNotesOrSoundOffEndLatchedVoicesInEitherDialect)
{
    struct Case
    {
        const char* name;
        bool midiDialect;
        std::function<void (InputEvents&, uint32_t)> addEnding;
        bool releases;   // a release tail, rather than silence at once
    };

    // The endings name channels 9, 1 (status 0xb1) or 0 while the notes sit on channels 0 and 3,
    // yet every case expects both voices to end.
    const Case cases[] = {
        { "note-off, key and channel -1", false, [] (InputEvents& e, uint32_t t) { e.addNote (CLAP_EVENT_NOTE_OFF, -1, 0.0, t, -1); }, true },
        { "note-off, key -1 on another channel", false, [] (InputEvents& e, uint32_t t) { e.addNote (CLAP_EVENT_NOTE_OFF, -1, 0.0, t, 9); }, true },
        { "choke, key and channel -1", false, [] (InputEvents& e, uint32_t t) { e.addNote (CLAP_EVENT_NOTE_CHOKE, -1, 0.0, t, -1); }, false },
        { "a choke of each key", false, [] (InputEvents& e, uint32_t t)
          {
              e.addNote (CLAP_EVENT_NOTE_CHOKE, 60, 0.0, t, 0);
              e.addNote (CLAP_EVENT_NOTE_CHOKE, 64, 0.0, t, -1);
          }, false },
        { "CC 123, all notes off", true, [] (InputEvents& e, uint32_t t) { e.addMidi (0xb1, 123, 0, t); }, true },
        { "CC 120, all sound off", true, [] (InputEvents& e, uint32_t t) { e.addMidi (0xb0, 120, 0, t); }, false },
    };

    constexpr double releaseSeconds = 0.05;
    // 0.05 s at 44,100 Hz is 2,205 samples.
    const auto releaseSamples = (int64_t) (releaseSeconds * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        instance.reset();   // the old instance goes first: it clears the host's plug-in pointer
        instance = std::make_unique<Instance> (library, host);
        start (voiceParameters (releaseSeconds, true), 512);

        std::map<int64_t, InputEvents> events;
        if (c.midiDialect)
        {
            // Status 0x90 and 0x93 put the notes on channels 0 and 3, as the note-event branch
            // does.
            events[0].addMidi (0x90, 60, 127, 0);
            events[0].addMidi (0x93, 64, 127, 0);
        }
        else
        {
            events[0].addNote (CLAP_EVENT_NOTE_ON, 60, 1.0, 0, 0);
            events[0].addNote (CLAP_EVENT_NOTE_ON, 64, 1.0, 0, 3);
        }
        // Offset 100 in block 4096 is sample 4196, so due is 4196 + 2048 = 6244.
        c.addEnding (events[4096], 100);
        const int64_t due = 4096 + 100 + latency;

        std::vector<float> output;
        play (12288, 512, events, silence, output);

        // Starting at 2048 + 512 = 2560 leaves the 0.001 s attack time to finish.
        EXPECT_GT (peak (output, latency + 512, due), 0.1f) << "both voices sound until the message is due";
        if (c.releases)
        {
            // Within the 64 samples after due, a released voice is still above 0.01.
            EXPECT_GT (peak (output, due, due + 64), 0.01f) << "released, not cut";
            // After due + 2205 + 512 = 8961, the release has ended and the output is exactly zero.
            EXPECT_EQ (peak (output, due + releaseSamples + 512, (int64_t) output.size()), 0.0f);
        }
        else
        {
            // A choke or sound-off has no tail: exact zeros from sample 6244 on.
            EXPECT_EQ (peak (output, due, (int64_t) output.size()), 0.0f) << "silent from the due sample on";
        }

        // Processing stops and the instance deactivates before the next case destroys it.
        stopProcessing();
        instance->deactivate();
    }
}

TEST_F (ClapNotes, AnEndingThatNamesANoteIdAloneEndsThatNoteOnly)
{
    // Latch is off here and the endings are chokes, so release time plays no part.
    start (voiceParameters (0.05, false), 512);

    std::map<int64_t, InputEvents> events;
    events[0].addNote (CLAP_EVENT_NOTE_ON, 60, 1.0, 0, 0, 7);
    events[0].addNote (CLAP_EVENT_NOTE_ON, 64, 1.0, 0, 0, 8);
    // Key and channel are wildcards, so only the note id (7, then 8) chooses the voice.
    events[4096].addNote (CLAP_EVENT_NOTE_CHOKE, -1, 0.0, 0, -1, 7);
    events[8192].addNote (CLAP_EVENT_NOTE_CHOKE, -1, 0.0, 0, -1, 8);

    std::vector<float> output;
    play (12288, 512, events, silence, output);

    // The first choke is due at 4096 + 2048 = 6144; until the second is due at 10240, note id 8
    // must still sound.
    EXPECT_GT (peak (output, 4096 + latency, 8192 + latency), 0.1f) << "the other note sounds on";
    EXPECT_EQ (peak (output, 8192 + latency, (int64_t) output.size()), 0.0f) << "until its own id ends it";
}

namespace
{
    /** 1,100 notes of 24 samples, one starting every 3 samples: eight overlap, all in one 4,096-frame block. */
    void addOverlappingNotes (InputEvents& events, bool midiDialect)
    {
        struct Note { uint32_t time; bool on; uint8_t key; };
        std::vector<Note> notes;
        for (uint32_t i = 0; i < 1100; ++i)
        {
            // Keys cycle through 48 values, so a key returns every 144 samples, long after its
            // 24-sample note has ended.
            const auto key = (uint8_t) (36 + i % 48);
            notes.push_back ({ i * 3, true, key });
            // The last note-off is at 1099 × 3 + 24 = 3321, inside the 4,096-frame block.
            notes.push_back ({ i * 3 + 24, false, key });
        }
        // At equal times the stable sort keeps push order, so note i's note-off at 3i + 24 comes
        // before note i + 8's note-on at the same sample.
        std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.time < b.time; });

        for (const auto& note : notes)
        {
            // MIDI note-offs are 0x80 with velocity 0; note events use velocity 0.8 against MIDI's
            // 100.
            if (midiDialect)
                events.addMidi (note.on ? 0x90 : 0x80, note.key, note.on ? 100 : 0, note.time);
            else
                events.addNote (note.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, note.key, note.on ? 0.8 : 0.0, note.time);
        }
    }
}

TEST_F (ClapNotes, FloodsOfMidiLoseNoNoteOff)
{
    struct Case
    {
        const char* name;
        std::function<void (InputEvents&)> addEvents;
    };

    // Each in one block of 4,096 frames, every note ended inside it.
    const Case cases[] = {
        { "2,000 CC 1 messages", [] (InputEvents& e)
          {
              e.addMidi (0x90, 60, 100, 0);
              // Controller changes fall on every second sample from 1 to 3999, all before the
              // note-off at 4095.
              for (uint32_t i = 0; i < 2000; ++i)
                  e.addMidi (0xb0, 1, (uint8_t) (i % 128), 1 + i * 2);
              e.addMidi (0x80, 60, 0, 4095);
          } },
        { "2,000 pitch bends", [] (InputEvents& e)
          {
              e.addNote (CLAP_EVENT_NOTE_ON, 60, 0.8, 0);
              for (uint32_t i = 0; i < 2000; ++i)
                  e.addMidi (0xe0, (uint8_t) (i % 128), 64, 1 + i * 2);
              e.addNote (CLAP_EVENT_NOTE_OFF, 60, 0.0, 4095);
          } },
        { "1,100 notes, note events", [] (InputEvents& e) { addOverlappingNotes (e, false); } },
        { "1,100 notes, MIDI", [] (InputEvents& e) { addOverlappingNotes (e, true); } },
        { "7,300 note-ons, more than the block's MIDI and the note queue hold, then eight note-offs", [] (InputEvents& e)
          {
              // Two note-ons per sample on key 30, at times 0 to 3649, then eight note-offs at
              // 4000 to 4007.
              for (uint32_t i = 0; i < 7300; ++i)
                  e.addNote (CLAP_EVENT_NOTE_ON, 30, 0.8, i / 2);
              for (uint32_t i = 0; i < 8; ++i)
                  e.addNote (CLAP_EVENT_NOTE_OFF, 30, 0.0, 4000 + i);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        instance.reset();   // the old instance goes first: it clears the host's plug-in pointer
        instance = std::make_unique<Instance> (library, host);
        // Blocks of 4096 put each case's events in the first block; the 0.01 s release is 441
        // samples.
        start (voiceParameters (0.01, false), 4096);

        std::map<int64_t, InputEvents> events;
        c.addEvents (events[0]);

        std::vector<float> output;
        play (16384, 4096, events, silence, output);

        // Notes from samples 0 onward are due in [2048, 6144).
        EXPECT_GT (peak (output, latency, 4096 + latency), 0.01f) << "the notes sound";
        // The last note-off, at 4095, is due at 6143; with 441 samples of release every voice is
        // silent well before 8192.
        EXPECT_EQ (peak (output, 8192, (int64_t) output.size()), 0.0f) << "and every one has ended";

        stopProcessing();
        instance->deactivate();
    }
}
