// Prints one hash per scenario of everything the processor gives out over a
// fixed run: the audio of every block, the display blocks and the playhead
// after each. Two builds that print the same lines behave the same bit for bit
// over these scenarios; scripts/golden_dump.sh builds two revisions and
// compares them. Every input is computed, and the scatter jumps and grain
// offsets are seeded, so a run repeats exactly.

#include "tests/EngineProbe.h"
#include "processor/NoteMessages.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Every Run is prepared at this rate with 512-sample maximum blocks; only the reset/midi
    // scenario later re-prepares at 48000. inputSample keeps using this rate for its time base
    // throughout.
    constexpr double rate = 44100.0;
    using Index = ParameterTable::Index;

    /** 64-bit FNV-1a over the exact bits of what it is given. */
    struct Hash
    {
        // Starts from the FNV-1a 64-bit offset basis. Each byte is XORed in and then multiplied by
        // the FNV prime, so both the order and every bit of the input change the result.
        juce::uint64 value = 14695981039346656037ull;

        void bytes (const void* data, size_t size)
        {
            for (size_t i = 0; i < size; ++i)
                value = (value ^ static_cast<const juce::uint8*> (data)[i]) * 1099511628211ull;
        }

        // Hashes the object's raw bytes: sizeof(T) of them, 4 for a float or int. This means 0.0f
        // and -0.0f, or two NaNs with different payloads, hash differently.
        template <typename T>
        void add (T number)   { bytes (&number, sizeof (T)); }
    };

    /** Input that never repeats within a run: two tones and a hashed noise. */
    float inputSample (juce::int64 index, int channel)
    {
        // The index times a constant, plus a channel offset, is shifted right by 7 and truncated
        // to 32 bits. The low 16 bits are then mapped to [-0.5, 0.5). Index 0 on channel 0 gives
        // 0, so noise is -0.5; on channel 1 it gives 40503 >> 7 = 316, so noise ≈ -0.4952.
        const auto noiseBits = (juce::uint32) ((index * 2654435761ll + channel * 40503) >> 7);
        const float noise = (float) (noiseBits & 0xffff) / 65536.0f - 0.5f;
        const double t = (double) index / rate;
        // Channel 0 carries a 220 Hz tone and channel 1 a 330 Hz tone, both with a shared 1375 Hz
        // tone. The tones are summed in double before the cast, and the peak magnitude is at most
        // 0.3 + 0.15 + 0.025 = 0.475.
        return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t)
                        + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t)) + 0.05f * noise;
    }

    // Deterministic donor: channel 1's slow sine runs at twice channel 0's rate per sample. Both
    // channels share a 0.29 rad/sample tone that is amplitude-modulated by a 0.0007 rad/sample
    // sine, keeping the peak at or below 0.7.
    juce::AudioBuffer<float> makeDonor (int length)
    {
        juce::AudioBuffer<float> donor (2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                donor.setSample (c, i, 0.5f * std::sin (0.013f * (float) i * (float) (c + 1))
                                       + 0.2f * std::sin (0.29f * (float) i) * std::sin (0.0007f * (float) i));
        return donor;
    }

    enum class Layout { stereo, monoToStereo, mono };

    /** One scenario's processor, its input position and its hash. */
    struct Run
    {
        // The host flag picks the wrapper type the processor sees when it is built: Undefined for
        // host runs and Standalone for the "program" runs. The type is put back to Undefined
        // straight after, so a later Run, such as the source in state/newInstance, does not
        // inherit Standalone.
        Run (bool host, Layout layout = Layout::stereo)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (host ? juce::AudioProcessor::wrapperType_Undefined
                                                               : juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<PluginProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

            // Stereo keeps the processor's default layout; only the mono-input layouts are set
            // explicitly.
            if (layout != Layout::stereo)
            {
                juce::AudioProcessor::BusesLayout buses;
                buses.inputBuses.add (juce::AudioChannelSet::mono());
                buses.outputBuses.add (layout == Layout::mono ? juce::AudioChannelSet::mono()
                                                              : juce::AudioChannelSet::stereo());
                processor->setBusesLayout (buses);
            }

            // monoToStereo still uses two buffer channels because a JUCE processBlock buffer is as
            // wide as the wider bus. play fills both channels with input.
            numChannels = layout == Layout::mono ? 1 : 2;
            processor->setRateAndBufferSizeDetails (rate, 512);
            processor->prepareToPlay (rate, 512);
            // Seeding comes last in the constructor, after preparation, so every Run starts both
            // generators from the same seeded state.
            probe (processor->engine).phrase().seedRandomness (1234);
            probe (processor->engine).grains().seedRandomness (1235);
        }

        // Takes the value in the parameter's own units and converts it to 0..1 through the
        // parameter's range. setValueNotifyingHost sends it down the same path a host edit takes.
        void set (Index index, float value)
        {
            auto* parameter = processor->apvts.getParameter (ParameterTable::id (index));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // The default length is 3 s, 132300 samples. The engine lock is held while the donor is
        // replaced, so setDonorData does not overlap a block being processed.
        void installDonor (int length = 3 * 44100)
        {
            const juce::ScopedLock lock (processor->engine.getEngineLock());
            processor->engine.setDonorData (makeDonor (length), length);
        }

        /** Runs total samples in blocks whose sizes cycle through sizes; the hook
            may add MIDI to a block or act before it, given the block's first sample. */
        void play (int total, std::vector<int> sizes,
                   const std::function<void (juce::int64, int, juce::MidiBuffer&)>& hook = {})
        {
            // The hook runs before processBlock, so anything it sets affects the block that starts
            // at its position. Sizes cycle, and the last block is cut to what is left. Example:
            // mixed with 12000 total gives 3660 per cycle; after three cycles 10980 are done, then
            // 64, then min(1000, 956) = 956.
            juce::MidiBuffer midi;
            for (int done = 0, block = 0; done < total; ++block)
            {
                const int n = juce::jmin (sizes[(size_t) block % sizes.size()], total - done);
                midi.clear();
                if (hook)
                    hook (position, n, midi);

                // A new buffer of exactly n samples is built per block, so the processor sees each
                // block size. The absolute position keeps the input continuous whatever the
                // pattern.
                juce::AudioBuffer<float> buffer (numChannels, n);
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (c, i, inputSample (position + i, c));

                processor->processBlock (buffer, midi);
                // Hashes the buffer after processBlock, meaning the processor's output written in
                // place.
                hashBlock (buffer);
                position += n;
                done += n;

                // A pattern of just {0} would never advance, so it stops after one empty block. In
                // a longer pattern a zero entry is followed by a nonzero one, and the empty block
                // is processed and hashed like any other.
                if (n == 0 && sizes.size() == 1)
                    break;
            }
        }

        // Output channels go in first, then the playhead, then each display feed only when its
        // read returns true. Whether a feed was readable therefore changes the hash as well as its
        // contents.
        void hashBlock (const juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                hash.bytes (buffer.getReadPointer (c), sizeof (float) * (size_t) buffer.getNumSamples());

            const auto& display = processor->engine.getDisplay();
            hash.add (display.getPlayhead());

            DisplayFeed::SpectrumData spectrum;
            if (display.readSpectrum (spectrum))
            {
                hash.bytes (spectrum.input, sizeof (spectrum.input));
                hash.bytes (spectrum.donor, sizeof (spectrum.donor));
            }

            DisplayFeed::PitchData pitch;
            if (display.readPitch (pitch))
            {
                hash.add (pitch.frequency);
                hash.add (pitch.note);
                hash.add (pitch.cents);
            }

            DisplayFeed::WaveformData waveform;
            if (display.readWaveform (waveform))
            {
                hash.bytes (waveform.peaks, sizeof (waveform.peaks));
                hash.add (waveform.playhead);
            }
        }

        std::unique_ptr<PluginProcessor> processor;
        int numChannels = 2;
        // Absolute sample index of the next block's first sample. It keeps counting across
        // successive play calls on one Run.
        juce::int64 position = 0;
        Hash hash;
    };

    // Velocity 0 becomes a note-off; every note is on MIDI channel 1.
    void addNote (juce::MidiBuffer& midi, int position, int note, int velocity)
    {
        midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity)
                                    : juce::MidiMessage::noteOff (1, note),
                       position);
    }

    /** The switches and amounts of one effect-mode setting. */
    struct Setting
    {
        const char* name;
        std::vector<std::pair<Index, float>> values;
    };

    // Values are applied in listed order through Run::set, in each parameter's own units.
    const std::vector<Setting> effectSettings {
        { "dry", {} },
        { "freeze", { { ParameterTable::engage, 1 } } },
        { "phrase", { { ParameterTable::phraseEngage, 1 } } },
        { "both", { { ParameterTable::engage, 1 }, { ParameterTable::phraseEngage, 1 }, { ParameterTable::morph, 0.3f } } },
        { "reverse", { { ParameterTable::phraseEngage, 1 }, { ParameterTable::reverse, 1 }, { ParameterTable::pitch, 5 } } },
        { "scatter", { { ParameterTable::phraseEngage, 1 }, { ParameterTable::scatter, 0.8f } } },
        { "grains", { { ParameterTable::grain, 0.7f }, { ParameterTable::scatter, 0.5f } } },
        { "grainsFrozen", { { ParameterTable::grain, 0.5f }, { ParameterTable::engage, 1 } } },
        { "formant0", { { ParameterTable::engage, 1 }, { ParameterTable::phraseEngage, 1 }, { ParameterTable::formant, 0 } } },
        { "formant1", { { ParameterTable::engage, 1 }, { ParameterTable::phraseEngage, 1 }, { ParameterTable::formant, 1 },
                        { ParameterTable::drywet, 1 } } },
        { "envelope", { { ParameterTable::effectAdsr, 1 }, { ParameterTable::engage, 1 }, { ParameterTable::adsrAttack, 0.02f },
                        { ParameterTable::adsrRelease, 0.05f } } },
        { "pitchDown", { { ParameterTable::phraseEngage, 1 }, { ParameterTable::pitch, -7 }, { ParameterTable::drywet, 0.4f } } },
    };

    // Sizes just around the prepared 512, single samples, a mixed cycle that includes an empty
    // block, and 4096, which is larger than the prepared block size.
    const std::vector<std::pair<const char*, std::vector<int>>> blockPatterns {
        { "512", { 512 } }, { "511", { 511 } }, { "513", { 513 } }, { "1", { 1 } },
        { "mixed", { 64, 1000, 37, 511, 0, 2048 } }, { "4096", { 4096 } },
    };

    /** Runs a setting, switches every path off at two thirds (fade, idle clear, bypass). */
    void playSetting (Run& run, const Setting& setting, const std::vector<int>& sizes, int total)
    {
        run.installDonor();
        for (auto [index, value] : setting.values)
            run.set (index, value);

        // Switches the paths off in a block whose start lies in [2/3 of total, that plus the first
        // size). With 12000 samples and 512 blocks the window is 8000 to 8511, so the switch-off
        // happens in the block starting at 8192. With 4096 blocks the window is 8000 to 12095, and
        // the block at 8192 again.
        run.play (total, sizes, [&] (juce::int64 start, int, juce::MidiBuffer&)
                  {
                      if (start >= total * 2 / 3 && start < total * 2 / 3 + (juce::int64) sizes.front())
                      {
                          run.set (ParameterTable::engage, 0);
                          run.set (ParameterTable::phraseEngage, 0);
                      }
                  });
    }

    struct Scenario
    {
        std::string name;
        std::function<void (Hash&)> body;
    };

    std::vector<Scenario> makeScenarios()
    {
        std::vector<Scenario> scenarios;
        // Each scenario copies its host flag, layout and body, and builds its own Run only when
        // main calls it. Scenarios filtered out never construct a processor, and no state carries
        // from one scenario to the next.
        const auto add = [&] (std::string name, bool host, Layout layout, std::function<void (Run&)> body)
        {
            scenarios.push_back ({ std::move (name), [=] (Hash& hash)
                                   {
                                       Run run (host, layout);
                                       body (run);
                                       hash = run.hash;
                                   } });
        };

        // Effect mode: each setting at each block pattern.
        for (const auto& setting : effectSettings)
            for (const auto& [patternName, sizes] : blockPatterns)
            {
                // Single-sample patterns run 5000 samples, so they make 5000 blocks rather than
                // 12000.
                const int total = sizes.front() == 1 ? 5000 : 12000;
                add (std::string ("effect/") + setting.name + "/" + patternName, true, Layout::stereo,
                     [setting, sizes = sizes, total] (Run& run) { playSetting (run, setting, sizes, total); });
            }

        // Channel layouts and the program's timing.
        for (const auto& setting : effectSettings)
        {
            // monoToStereo uses host runs with 500-sample blocks; mono uses program runs with
            // 700-sample blocks.
            add (std::string ("monoToStereo/") + setting.name, true, Layout::monoToStereo,
                 [setting] (Run& run) { playSetting (run, setting, { 500 }, 9000); });
            add (std::string ("mono/") + setting.name, false, Layout::mono,
                 [setting] (Run& run) { playSetting (run, setting, { 700 }, 9000); });
        }

        // MIDI mode: notes, releases, the latch, the controllers and the choke.
        for (bool host : { true, false })
            for (const auto& [patternName, sizes] : { std::pair<const char*, std::vector<int>> { "512", { 512 } },
                                                      { "513", { 513 } }, { "1", { 1 } }, { "mixed", { 100, 7, 900, 0 } } })
                for (bool latch : { false, true })
                {
                    // In the 5000-sample single-sample runs, the events from 6000 onward fall
                    // outside the run.
                    const int total = sizes.front() == 1 ? 5000 : 14000;
                    add (std::string ("midi/") + (host ? "host/" : "program/") + patternName + (latch ? "/latch" : ""),
                         host, Layout::stereo,
                         [sizes = sizes, latch, total] (Run& run)
                         {
                             run.installDonor();
                             run.set (ParameterTable::midiMode, 1);
                             run.set (ParameterTable::rootNote, 57);
                             run.set (ParameterTable::latch, latch ? 1.0f : 0.0f);
                             run.set (ParameterTable::adsrAttack, 0.005f);
                             run.set (ParameterTable::adsrRelease, 0.03f);
                             run.set (ParameterTable::morph, 0.25f);

                             // Tests whether an absolute sample falls in this block; local turns
                             // it into the block offset. With 513-sample blocks, sample 3000 lies
                             // in the block starting at 2565, at offset 435.
                             const auto at = [] (juce::int64 start, int n, int when) { return when >= start && when < start + n; };
                             run.play (total, sizes, [&] (juce::int64 start, int n, juce::MidiBuffer& midi)
                                       {
                                           const auto local = [&] (int when) { return (int) (when - start); };
                                           if (at (start, n, 300))   addNote (midi, local (300), 60, 100);
                                           if (at (start, n, 900))   addNote (midi, local (900), 64, 80);
                                           // Velocity 0, so addNote sends the note-off for 60.
                                           if (at (start, n, 2500))  addNote (midi, local (2500), 60, 0);
                                           if (at (start, n, 3000))  addNote (midi, local (3000), 71, 127);
                                           // Controller 123, the standard MIDI all-notes-off
                                           // message.
                                           if (at (start, n, 3500))  midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), local (3500));
                                           if (at (start, n, 4000))  addNote (midi, local (4000), 48, 60);
                                           if (at (start, n, 4200))
                                           {
                                               const auto choke = NoteMessages::chokeMessage (48);
                                               // The choke is added as raw bytes with their size.
                                               midi.addEvent (choke.data(), (int) choke.size(), local (4200));
                                           }
                                           if (at (start, n, 4300))  addNote (midi, local (4300), 52, 90);
                                           // A note-on and its note-off one sample apart: the same
                                           // block in most patterns, two blocks in the
                                           // single-sample pattern.
                                           if (at (start, n, 4301))  addNote (midi, local (4301), 52, 0);
                                           if (at (start, n, 6000))  addNote (midi, local (6000), 67, 100);
                                           // Controller 120, the standard MIDI all-sound-off
                                           // message.
                                           if (at (start, n, 8000))  midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), local (8000));
                                           if (at (start, n, 9000))  addNote (midi, local (9000), 62, 110);
                                           // Both happen in the same hook call, so the engage
                                           // takes effect in the block that carries note 62.
                                           if (at (start, n, 9000))  run.set (ParameterTable::engage, 1);
                                           if (at (start, n, 11000)) run.set (ParameterTable::midiMode, 0);
                                           if (at (start, n, 11000)) run.set (ParameterTable::phraseEngage, 1);
                                       });
                         });
                }

        // Envelope settings changed while a path is on, then the path switched off.
        for (auto path : { ParameterTable::engage, ParameterTable::phraseEngage })
            add (std::string ("envelope/changedWhileOn/") + ParameterTable::id (path), true, Layout::stereo, [path] (Run& run)
                 {
                     run.installDonor();
                     run.set (ParameterTable::effectAdsr, 1);
                     run.set (ParameterTable::adsrRelease, 0.01f);
                     run.set (path, 1);
                     run.play (12000, { 512 }, [&] (juce::int64 start, int, juce::MidiBuffer&)
                               {
                                   if (start == 4096) run.set (ParameterTable::adsrRelease, 0.08f);
                                   if (start == 6144) run.set (path, 0);
                               });
                 });

        // MIDI mode entered and left while the paths run, with the envelope on.
        add ("midi/enterAndLeave", true, Layout::stereo, [] (Run& run)
             {
                 // Every trigger start below is a multiple of 512, and the note lands at offset 10
                 // in the block starting at 3584.
                 run.installDonor();
                 run.set (ParameterTable::engage, 1);
                 run.set (ParameterTable::effectAdsr, 1);
                 run.play (20000, { 512 }, [&] (juce::int64 start, int, juce::MidiBuffer& midi)
                           {
                               if (start == 3072) run.set (ParameterTable::midiMode, 1);
                               if (start == 3584) addNote (midi, 10, 60, 100);
                               if (start == 8192) run.set (ParameterTable::midiMode, 0);
                               if (start == 12288) run.set (ParameterTable::phraseEngage, 1);
                               if (start == 15360) run.set (ParameterTable::engage, 0);
                           });
             });

        // Recordings: ended by the trigger, at the limit, in MIDI mode, and again over a donor.
        for (const auto& [name, midiMode, phrase, stopAt, sizes] :
             { std::tuple ("record/trigger", false, false, 30000, std::vector<int> { 512 }),
               std::tuple ("record/triggerPhrase", false, true, 30000, std::vector<int> { 513 }),
               std::tuple ("record/limit", false, false, 60000, std::vector<int> { 1000 }),
               std::tuple ("record/midi", true, false, 30000, std::vector<int> { 512 }),
               std::tuple ("record/short", false, true, 3000, std::vector<int> { 256 }),
               std::tuple ("record/tiny", false, true, 700, std::vector<int> { 100 }) })
        {
            add (name, true, Layout::stereo, [=, midiMode = midiMode, phrase = phrase, stopAt = stopAt, sizes = sizes] (Run& run)
                 {
                     run.set (ParameterTable::recLength, 1);
                     run.set (ParameterTable::midiMode, midiMode ? 1.0f : 0.0f);
                     run.set (ParameterTable::phraseEngage, phrase ? 1.0f : 0.0f);
                     // Runs 20000 samples past stopAt. The trigger goes on in the first block and
                     // off in the block containing stopAt. For record/trigger that is the block at
                     // 29696, which spans 29696 to 30207. In MIDI mode, note 60 goes at offset 0
                     // of the block containing stopAt + 3000.
                     run.play (stopAt + 20000, sizes, [&] (juce::int64 start, int n, juce::MidiBuffer& midi)
                               {
                                   if (start == 0) run.set (ParameterTable::recTrigger, 1);
                                   if (start <= stopAt && stopAt < start + n) run.set (ParameterTable::recTrigger, 0);
                                   if (midiMode && start <= stopAt + 3000 && stopAt + 3000 < start + n)
                                       addNote (midi, 0, 60, 100);
                               });
                 });
        }

        add ("record/overDonor", true, Layout::monoToStereo, [] (Run& run)
             {
                 run.installDonor();
                 run.set (ParameterTable::engage, 1);
                 run.set (ParameterTable::grain, 0.4f);
                 // 4800 and 14400 are multiples of 480, so both equality checks hit a block start.
                 run.play (30000, { 480 }, [&] (juce::int64 start, int, juce::MidiBuffer&)
                           {
                               if (start == 4800) run.set (ParameterTable::recTrigger, 1);
                               if (start == 14400) run.set (ParameterTable::recTrigger, 0);
                           });
             });

        // Slots: recorded into two, switched while the phrase plays, an empty one chosen.
        for (const auto& [name, sizes] : { std::pair ("slots/512", std::vector<int> { 512 }),
                                           std::pair ("slots/mixed", std::vector<int> { 333, 1, 1024 }) })
            add (name, true, Layout::stereo, [sizes = sizes] (Run& run)
                 {
                     run.set (ParameterTable::phraseEngage, 1);
                     run.set (ParameterTable::scatter, 0.4f);
                     // Each window is 1024 samples wide and no block in either pattern is longer,
                     // so some block start always falls inside. A window can hold several starts;
                     // with 512 blocks the setting is applied twice. requestedSlot is stored
                     // straight into the processor, outside the parameter tree.
                     run.play (40000, sizes, [&] (juce::int64 start, int, juce::MidiBuffer&)
                               {
                                   if (start >= 1000 && start < 1000 + 1024) run.set (ParameterTable::recTrigger, 1);
                                   if (start >= 9000 && start < 9000 + 1024) run.set (ParameterTable::recTrigger, 0);
                                   if (start >= 12000 && start < 12000 + 1024) run.processor->requestedSlot.store (1);
                                   if (start >= 14000 && start < 14000 + 1024) run.set (ParameterTable::recTrigger, 1);
                                   if (start >= 20000 && start < 20000 + 1024) run.set (ParameterTable::recTrigger, 0);
                                   if (start >= 24000 && start < 24000 + 1024) run.processor->requestedSlot.store (0);
                                   if (start >= 28000 && start < 28000 + 1024) run.processor->requestedSlot.store (2);
                                   if (start >= 32000 && start < 32000 + 1024) run.processor->requestedSlot.store (1);
                               });
                 });

        // A state saved and restored mid-run, and one taken over by a new instance.
        add ("state/restoreMidRun", true, Layout::stereo, [] (Run& run)
             {
                 run.installDonor();
                 run.set (ParameterTable::phraseEngage, 1);
                 run.set (ParameterTable::morph, 0.9f);
                 juce::MemoryBlock saved;
                 // State is saved at 4096, changed at 6144 and restored at 12288, all between
                 // blocks on the same thread.
                 run.play (24000, { 512 }, [&] (juce::int64 start, int, juce::MidiBuffer&)
                           {
                               if (start == 4096) run.processor->getStateInformation (saved);
                               if (start == 6144)
                               {
                                   run.set (ParameterTable::morph, 0.1f);
                                   run.set (ParameterTable::pitch, 9);
                                   run.set (ParameterTable::engage, 1);
                                   run.set (ParameterTable::grain, 0.6f);
                               }
                               if (start == 12288) run.processor->setStateInformation (saved.getData(), (int) saved.getSize());
                           });
             });

        add ("state/newInstance", true, Layout::stereo, [] (Run& run)
             {
                 // A second processor is built and played inside this scenario. Its hash is folded
                 // into this run's at the end, so the dump line also covers the source's output.
                 Run source (true);
                 source.installDonor();
                 source.set (ParameterTable::engage, 1);
                 source.set (ParameterTable::formant, 0.8f);
                 source.set (ParameterTable::scatter, 0.6f);
                 source.play (3000, { 512 });
                 juce::MemoryBlock saved;
                 source.processor->getStateInformation (saved);

                 // The state is taken over before this run has processed a single block.
                 run.processor->setStateInformation (saved.getData(), (int) saved.getSize());
                 run.play (12000, { 512 });
                 run.hash.add (source.hash.value);
             });

        // Reset and preparation mid-run.
        for (const auto& [name, midiMode] : { std::pair ("reset/effect", false), std::pair ("reset/midi", true) })
            add (name, true, Layout::stereo, [midiMode = midiMode] (Run& run)
                 {
                     run.installDonor();
                     run.set (ParameterTable::engage, 1);
                     run.set (ParameterTable::phraseEngage, 1);
                     run.set (ParameterTable::grain, 0.3f);
                     run.set (ParameterTable::midiMode, midiMode ? 1.0f : 0.0f);
                     run.play (16000, { 512 }, [&] (juce::int64 start, int, juce::MidiBuffer& midi)
                               {
                                   // Notes go at offset 3 in the blocks at 512 and 8704. Reset
                                   // comes at 6144, and re-preparation at 48000 at 10240 without
                                   // re-seeding.
                                   if (start == 512 || start == 8704) addNote (midi, 3, 60, 100);
                                   if (start == 6144) run.processor->reset();
                                   if (start == 10240) run.processor->prepareToPlay (48000.0, 512);
                               });
                 });

        // No donor: grains asked for, paths switched on; the input passes.
        add ("noDonor", true, Layout::stereo, [] (Run& run)
             {
                 // No installDonor here, unlike the other scenarios.
                 run.set (ParameterTable::grain, 0.8f);
                 run.set (ParameterTable::engage, 1);
                 run.set (ParameterTable::phraseEngage, 1);
                 run.play (6000, { 512 });
             });

        // Input that is not finite, then normal again.
        add ("hostileInput", true, Layout::stereo, [] (Run& run)
             {
                 run.installDonor();
                 run.set (ParameterTable::engage, 1);
                 run.play (4096, { 512 });
                 juce::AudioBuffer<float> buffer (2, 512);
                 // Samples cycle through NaN, 1e30 and negative infinity on both channels.
                 for (int i = 0; i < 512; ++i)
                     for (int c = 0; c < 2; ++c)
                         buffer.setSample (c, i, i % 3 == 0 ? std::nanf ("") : (i % 3 == 1 ? 1.0e30f : -INFINITY));
                 juce::MidiBuffer midi;
                 // This block bypasses play, so position is not advanced, and the next play
                 // continues the input from 4096 for 6000 more samples.
                 run.processor->processBlock (buffer, midi);
                 run.hashBlock (buffer);
                 run.play (6000, { 512 });
             });

        return scenarios;
    }
}

int main (int argc, char** argv)
{
    // The third argument 1 overwrites any existing value; it is set before the GUI initialiser is
    // created.
    setenv ("DISPLAY", "none", 1);
    juce::ScopedJuceInitialiser_GUI juce;

    // A substring filter on the first argument: "midi/" runs every MIDI scenario, including
    // midi/enterAndLeave.
    const char* only = argc > 1 ? argv[1] : nullptr;
    for (const auto& scenario : makeScenarios())
    {
        if (only != nullptr && scenario.name.find (only) == std::string::npos)
            continue;

        // A new hash per scenario; the body overwrites it with the Run's final hash.
        Hash hash;
        scenario.body (hash);
        // Sixteen zero-padded hex digits, then the name, in makeScenarios order, so two builds'
        // outputs can be compared line by line.
        std::printf ("%016llx %s\n", (unsigned long long) hash.value, scenario.name.c_str());
    }

    return 0;
}
