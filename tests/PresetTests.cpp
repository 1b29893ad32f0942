/*
 * Exercises the preset manager against a temporary home folder and a prepared processor: the
 * twelve factory rows loaded by index, user preset files listed from the preset folder, loaded
 * from index 12 on, and saved back. Helpers build user preset images field by field: a 32-bit text
 * length, the parameter XML bytes, a sample count and, when that count is not 0, a channel count
 * followed by float samples. Each test loads through loadPresetAtIndex and then checks the current
 * name and index, the parameter values and the donor the engine holds. A marker donor installed
 * beforehand shows whether a load replaced the audio or left it alone.
 */
#include "HostileText.h"
#include "TemporaryHome.h"
#include "TestHelpers.h"

#include "processor/FactoryPresets.h"
#include "processor/PresetFiles.h"
#include "processor/StateCodec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
    /** The value a parameter takes when set to value (its own grid applied). */
    float snapped (PluginProcessor& processor, const char* id, float value)
    {
        // Converting to the 0..1 range and back applies the parameter's own range and step, so an
        // expected value lands where the parameter would store it. The id must name an existing
        // parameter, since the result of getParameter is used unchecked.
        auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
    }

    /** A user preset file image built field by field; the text as raw bytes. */
    juce::MemoryBlock presetImage (const std::string& text, int numSamples = 0, int numChannels = 2,
                                   int samplesWritten = -1, float value = 0.25f)
    {
        juce::MemoryBlock image;
        juce::MemoryOutputStream out (image, false);
        // JUCE's writeInt writes little-endian. The length counts the text's bytes with no
        // terminator, which lets tests declare a length that disagrees with the bytes that follow.
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeInt (numSamples);

        // A count of 0 ends the image right after it. Any other count, negative ones included,
        // goes on to write a channel count and samples.
        if (numSamples != 0)
        {
            out.writeInt (numChannels);
            // samplesWritten lets a case write more or fewer floats than the header claims. By
            // default the count is numSamples times the channels, with negative channel counts
            // clamped to 0; for example, 4000 samples on 2 channels gives 8000 floats.
            const int count = samplesWritten >= 0 ? samplesWritten : numSamples * juce::jmax (0, numChannels);
            for (int i = 0; i < count; ++i)
                out.writeFloat (value);
        }

        out.flush();
        return image;
    }

    juce::MemoryBlock presetImage (const juce::String& text, int numSamples = 0, int numChannels = 2,
                                   int samplesWritten = -1)
    {
        // Converts to UTF-8 bytes and delegates, so every sample in this overload takes the
        // default value 0.25.
        return presetImage (text.toStdString(), numSamples, numChannels, samplesWritten);
    }

    juce::String textWith (const juce::String& params, const juce::String& root = "Parameters")
    {
        // Tests pass another root to build text the loader must reject as parameters.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + params + "</" + root + ">";
    }

    juce::String param (const char* id, const juce::String& value)
    {
        // The value goes in unescaped, so tests can place arbitrary text inside the attribute.
        return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    class PresetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The folder is created fresh for each test so that writePreset and refreshUserPresets
            // find it.
            home.presetFolder().createDirectory();
        }

        PresetManager& presets() { return processor->presetManager; }

        juce::File writePreset (const juce::String& name, const juce::MemoryBlock& image)
        {
            auto file = home.presetFolder().getChildFile (name);
            // appendData adds to whatever is already there, so an older file of the same name is
            // removed first to keep its bytes out of the image.
            file.deleteFile();
            file.create();    // writing no bytes alone would delete the file
            file.appendData (image.getData(), image.getSize());
            return file;
        }

        /** Loads a user preset file that is the only one in the folder. */
        void loadOnly (const juce::File& file)
        {
            presets().refreshUserPresets();
            // With a single file listed, index 12, the first one after the twelve factory rows,
            // must be that file.
            ASSERT_EQ (presets().list.userPresets.size(), 1);
            ASSERT_EQ (presets().list.userPresets[0], file);
            presets().loadPresetAtIndex (12);
        }

        /** A donor the user presets should replace or leave. */
        void installPreviousDonor()
        {
            juce::AudioBuffer<float> audio (2, 3000);
            audio.clear();
            // A silent buffer with one 0.75 marker, so hasPreviousDonor can tell this exact donor
            // apart from any loaded one.
            audio.setSample (0, 5, 0.75f);
            processor->engine.setDonorData (audio, 3000);
        }

        bool hasPreviousDonor() const
        {
            // Both the length and the marker must match; a loaded donor of another length or
            // content fails the check.
            return processor->engine.getDonor().getLength() == 3000 && processor->engine.getDonor().getBuffer().getSample (0, 5) == 0.75f;
        }

        // Declared before processor, so it is constructed first and destroyed last.
        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor = makePreparedProcessor();
    };
}

//==============================================================================
// Factory presets

TEST_F (PresetTest, FactoryRowsLandOnTheParameterGrid)
{
    const auto& list = FactoryPresets::list();
    // The factory list and the manager must agree on twelve rows, which is why user presets start
    // at index 12.
    ASSERT_EQ (list.size(), 12u);
    EXPECT_EQ (presets().list.numFactory(), 12);

    const char* names[] = { "Init", "Deep Freeze", "Shimmer Freeze", "Glitch Freeze", "Phrase Loop", "Phrase+Formant",
                            "Phrase Scatter", "Grain Cloud", "Octave Shimmer", "Pitch Down", "MIDI Pad", "MIDI Pluck" };

    for (int index = 0; index < 12; ++index)
    {
        const auto& row = list[(size_t) index];
        SCOPED_TRACE (row.name);
        // Both switches are set on before every load, so the expected 0 below shows that the load
        // itself turns them off.
        setParameter (*processor, "engage", 1.0f);
        setParameter (*processor, "reverse", 1.0f);

        presets().loadPresetAtIndex (index);
        EXPECT_EQ (presets().list.currentIndex, index);
        EXPECT_EQ (presets().list.currentName, names[index]);
        EXPECT_TRUE (probe (processor->engine).parametersRestored());
        processSamples (*processor, 1);   // the next block takes the snap, so each load must set it again

        // The row gives the continuous values and the two mode switches, while reverse, recTrigger
        // and engage are expected to be 0 for every row.
        const std::pair<const char*, float> expected[] = {
            { "morph", row.morph }, { "grain", row.grain }, { "formant", row.formant }, { "scatter", row.scatter },
            { "drywet", row.drywet }, { "pitch", row.pitch }, { "phraseEngage", row.phraseEngage ? 1.0f : 0.0f },
            { "midiMode", row.midiMode ? 1.0f : 0.0f }, { "reverse", 0.0f }, { "recTrigger", 0.0f }, { "engage", 0.0f },
            { "adsrAttack", row.attack }, { "adsrDecay", row.decay }, { "adsrSustain", row.sustain },
            { "adsrRelease", row.release },
        };

        // Compared against snapped values because a row's value need not lie on the parameter's
        // step grid.
        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (rawParameter (*processor, id), snapped (*processor, id, value)) << id;
    }

    // The last row, spelled out on the grid of its parameters.
    EXPECT_FLOAT_EQ (rawParameter (*processor, "adsrAttack"), 0.001f);
    EXPECT_FLOAT_EQ (rawParameter (*processor, "adsrDecay"), 0.151f);
    EXPECT_FLOAT_EQ (rawParameter (*processor, "adsrSustain"), 0.0f);
    EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), 0.4f);
}

TEST_F (PresetTest, InitGivesEveryListedParameterItsFreshValue)
{
    const char* listed[] = { "morph", "grain", "formant", "scatter", "drywet", "recTrigger", "engage", "pitch",
                             "reverse", "phraseEngage", "midiMode", "adsrAttack", "adsrDecay", "adsrSustain",
                             "adsrRelease" };

    // Every listed parameter moved to an end of its range away from its fresh value.
    const PluginProcessor fresh;
    // fresh is never prepared and stays untouched, so its values are the construction values.
    for (const char* id : listed)
    {
        const auto range = processor->apvts.getParameterRange (id);
        // Each parameter is pushed to whichever end of its range its fresh value is not at. For
        // example, a switch that starts at 0 is set to 1, so Init has to move every one of them
        // back.
        setParameter (*processor, id, rawParameter (fresh, id) == range.end ? range.start : range.end);
    }

    presets().loadPresetAtIndex (0);

    for (const char* id : listed)
        EXPECT_FLOAT_EQ (rawParameter (*processor, id), rawParameter (fresh, id)) << id;
}

TEST_F (PresetTest, FactoryPresetKeepsUnlistedParametersDonorAndSlotsAcrossASave)
{
    // None of these five parameters appear in a factory row, so a factory load must leave them as
    // set.
    setParameter (*processor, "rootNote", 50.0f);
    setParameter (*processor, "recLength", 2.0f);
    setParameter (*processor, "autoEngage", 1.0f);
    setParameter (*processor, "latch", 1.0f);
    setParameter (*processor, "effectAdsr", 1.0f);
    installPreviousDonor();

    // Index 3 is "Glitch Freeze". The scatter of 1.0 checked below comes from that row, beside the
    // kept values.
    presets().loadPresetAtIndex (3);
    EXPECT_TRUE (hasPreviousDonor());
    // Loading a factory preset keeps the live donor but does not store it into slot 0.
    EXPECT_FALSE (processor->engine.getDonor().getSlot (0).hasData);

    // The kept values also survive a state round trip into a fresh processor.
    juce::MemoryBlock state;
    // The state is written after the load and read into an unprepared processor, so the kept
    // values must be part of the saved state.
    processor->getStateInformation (state);
    auto restored = std::make_unique<PluginProcessor>();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* p : { processor.get(), restored.get() })
    {
        EXPECT_FLOAT_EQ (rawParameter (*p, "rootNote"), 50.0f);
        EXPECT_FLOAT_EQ (rawParameter (*p, "recLength"), 2.0f);
        EXPECT_FLOAT_EQ (rawParameter (*p, "autoEngage"), 1.0f);
        EXPECT_FLOAT_EQ (rawParameter (*p, "latch"), 1.0f);
        EXPECT_FLOAT_EQ (rawParameter (*p, "effectAdsr"), 1.0f);
        EXPECT_FLOAT_EQ (rawParameter (*p, "scatter"), 1.0f);
    }
}

TEST_F (PresetTest, FactoryPresetEndsARunningRecordingInTheNextBlock)
{
    // The recording is started by the footswitch and runs for 1024 samples before the load.
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 1024);
    ASSERT_TRUE (processor->engine.getDonor().isRecording());

    presets().loadPresetAtIndex (0);
    // Init sets recTrigger to 0. The next block then ends the recording and stores what was
    // captured into slot 0.
    processSamples (*processor, 512);
    EXPECT_FALSE (processor->engine.getDonor().isRecording());
    EXPECT_TRUE (processor->engine.getDonor().getSlot (0).hasData);
}

//==============================================================================
// Browsing and listing

TEST_F (PresetTest, BrowsingWrapsAcrossFactoryAndUserPresets)
{
    auto step = [this] (int delta)
    {
        const int total = presets().list.numFactory() + presets().list.userPresets.size();
        // Adding total before the modulo keeps a step of -1 from index 0 non-negative. With 12
        // factory rows and no user files, (0 + 12 - 1) % 12 = 11, which is "MIDI Pluck".
        presets().loadPresetAtIndex ((presets().list.currentIndex + total + delta) % total);
    };

    step (-1);
    EXPECT_EQ (presets().list.currentName, "MIDI Pluck");
    step (+1);
    EXPECT_EQ (presets().list.currentName, "Init");

    for (const char* name : { "b.quillvane", "B.quillvane", "a.quillvane" })
        writePreset (name, presetImage (textWith (param ("morph", "0.3"))));

    // Not listed: another letter case of the extension, a subfolder, a folder.
    writePreset ("c.QUILLVANE", presetImage (textWith ({})));
    home.presetFolder().getChildFile ("sub").createDirectory();
    home.presetFolder().getChildFile ("sub/d.quillvane").replaceWithText ("x");
    home.presetFolder().getChildFile ("e.quillvane").createDirectory();

    presets().refreshUserPresets();
    ASSERT_EQ (presets().list.userPresets.size(), 3);
    // The order compares bytes with case mattering, so "B" sorts before "a" and "a" before "b",
    // placing the files at indices 12, 13 and 14.
    EXPECT_EQ (presets().list.userPresets[0].getFileName(), "B.quillvane");
    EXPECT_EQ (presets().list.userPresets[1].getFileName(), "a.quillvane");
    EXPECT_EQ (presets().list.userPresets[2].getFileName(), "b.quillvane");

    presets().loadPresetAtIndex (0);
    // With 15 entries, stepping back from 0 gives (0 + 15 - 1) % 15 = 14, the file "b", and
    // stepping forward from 14 wraps to 0.
    step (-1);
    EXPECT_EQ (presets().list.currentIndex, 14);
    EXPECT_EQ (presets().list.currentName, "b");
    step (+1);
    EXPECT_EQ (presets().list.currentIndex, 0);

    // Out-of-range indices are clamped: -5 loads index 0 and 100 loads the last entry, 14.
    presets().loadPresetAtIndex (-5);
    EXPECT_EQ (presets().list.currentName, "Init");
    presets().loadPresetAtIndex (100);
    EXPECT_EQ (presets().list.currentIndex, 14);
}

TEST_F (PresetTest, MissingFolderListsNothing)
{
    home.presetFolder().deleteRecursively();
    presets().refreshUserPresets();
    EXPECT_TRUE (presets().list.userPresets.isEmpty());
    // With no user presets listed, index 12 clamps to 11, the last factory row.
    presets().loadPresetAtIndex (12);
    EXPECT_EQ (presets().list.currentIndex, 11);
}

//==============================================================================
// User preset files

TEST_F (PresetTest, UserPresetAppliesParametersAndAudio)
{
    // Saved with the record footswitch on and the freeze engaged.
    const auto text = textWith (param ("morph", "0.3") + param ("recTrigger", "1") + param ("engage", "1"));
    // The image holds 4000 samples on 2 channels, every one of them 0.25.
    const auto file = writePreset ("Keys.quillvane", presetImage (text, 4000, 2));
    setParameter (*processor, "rootNote", 50.0f);
    installPreviousDonor();

    loadOnly (file);
    EXPECT_EQ (presets().list.currentIndex, 12);
    EXPECT_EQ (presets().list.currentName, "Keys");
    EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), 0.3f);
    // The saved footswitch comes back off, while the saved engage stays on.
    EXPECT_EQ (rawParameter (*processor, "recTrigger"), 0.0f);
    EXPECT_EQ (rawParameter (*processor, "engage"), 1.0f);
    // rootNote is absent from the file's text, so it keeps the value set before the load.
    EXPECT_FLOAT_EQ (rawParameter (*processor, "rootNote"), 50.0f);
    EXPECT_TRUE (probe (processor->engine).parametersRestored());

    const auto& engine = processor->engine;
    EXPECT_EQ ((int) engine.getDonor().getLength(), 4000);
    EXPECT_TRUE (engine.getDonor().isReady());
    EXPECT_EQ (engine.getDonor().getBuffer().getSample (1, 3999), 0.25f);
    EXPECT_FALSE (engine.getDonor().getSlot (0).hasData);      // only the live donor changes

    // So a state written now stores that slot as empty.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The state starts with the text length as a little-endian 32-bit value.
    const int textLength = (int) juce::ByteOrder::littleEndianInt (state.getData());
    // The 24 bytes after the text are far too few to hold a 3000- or 4000-sample slot, so no slot
    // audio is written.
    EXPECT_EQ (state.getSize(), (size_t) (4 + textLength + 24));
}

TEST_F (PresetTest, BrokenUserPresetsChangeOnlyWhatTheyReach)
{
    const auto goodText = textWith (param ("morph", "0.3"));

    struct Case
    {
        const char* name;
        juce::MemoryBlock image;
        bool nameChanges, parametersChange, donorChanges;
    };

    auto tooLong = presetImage (goodText);
    *static_cast<juce::uint32*> (tooLong.getData()) = juce::ByteOrder::swapIfBigEndian ((juce::uint32) tooLong.getSize());

    // Each case records which of name, parameters and donor the load may change. A file with no
    // audio applies its parameters but keeps the donor; a wrong root keeps the parameters but
    // loads the 3000 mono samples; a bad or short sample count keeps the donor.
    const Case cases[] = {
        { "empty file",               {},                                            false, false, false },
        { "no audio",                 presetImage (goodText, 0),                     true,  true,  false },
        { "text length past the end", tooLong,                                       true,  false, false },
        { "other root",               presetImage (textWith (param ("morph", "0.3"), "Preset"), 3000, 1), true, false, true },
        { "count above the limit",    presetImage (goodText, 220501, 2, 8),          true,  true,  false },
        { "negative count",           presetImage (goodText, -4, 2, 8),              true,  true,  false },
        { "three channels",           presetImage (goodText, 3000, 3),               true,  true,  false },
        { "channel count cut short",  [&] { auto b = presetImage (goodText, 3000, 2, 0); b.setSize (b.getSize() - 2); return b; }(),
                                                                                     true,  true,  false },
        { "samples cut short",        presetImage (goodText, 4000, 2, 4100),         true,  true,  true },
        { "value beyond int exponent", presetImage (textWith (param ("morph", hostile_text::hugeExponent()))),
                                                                                     true,  false, false },
    };

    std::vector<Case> allCases (std::begin (cases), std::end (cases));
    for (const auto& [name, bytes] : hostile_text::malformedUtf8)
    {
        // The '@' placeholder marks where the raw bytes go, inside an extra attribute of an
        // otherwise valid morph PARAM. Such files are expected to leave morph alone but still load
        // their audio.
        const auto text = textWith ("<PARAM id=\"morph\" value=\"0.3\" x=\"@\"/>").toStdString();
        const auto at = text.find ('@');
        allCases.push_back ({ name, presetImage (text.substr (0, at) + bytes + text.substr (at + 1), 3000, 1),
                              true, false, true });
    }

    for (const auto& c : allCases)
    {
        SCOPED_TRACE (c.name);
        // A new processor and an emptied folder for each case, so nothing from the previous case
        // reaches the next.
        processor = makePreparedProcessor();
        home.presetFolder().deleteRecursively();
        home.presetFolder().createDirectory();
        const auto file = writePreset ("Broken.quillvane", c.image);
        installPreviousDonor();
        // The footswitch is turned on before each load so that every case starts from the same
        // engine state.
        setParameter (*processor, "recTrigger", 1.0f);

        loadOnly (file);
        EXPECT_EQ (presets().list.currentIndex, 12);
        // A file the loader cannot use at all leaves the name as it was, which is "Init" on a new
        // processor.
        EXPECT_EQ (presets().list.currentName, c.nameChanges ? "Broken" : "Init");
        const float unchangedMorph = ParameterTable::defaultValue (ParameterTable::morph);
        EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), c.parametersChange ? 0.3f : unchangedMorph);
        EXPECT_EQ (hasPreviousDonor(), ! c.donorChanges);

        // Only a 4000-sample donor comes from a file here. With 4100 floats written, channel 1
        // gets 100 real samples and the rest of it reads as silence.
        if (c.nameChanges && processor->engine.getDonor().getLength() == 4000)
        {
            EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (1, 99), 0.25f);
            EXPECT_EQ (processor->engine.getDonor().getBuffer().getMagnitude (1, 100, 3900), 0.0f);
        }
    }
}

TEST_F (PresetTest, NamesThatAreNotWellFormedUtf8AreNotListed)
{
    // Such names would overrun the framework's string buffer before the list saw
    // them; the framework's own listing would too, so they are removed here
    // before the temporary home is.
    struct RawNames
    {
        ~RawNames()
        {
            for (const auto& path : paths)
                ::unlink (path.c_str());
        }

        std::vector<std::string> paths;
    } created;

    const auto image = presetImage (textWith (param ("morph", "0.3")));
    // The trailing slash lets the raw names be appended directly.
    const auto folder = home.presetFolder().getFullPathName().toStdString() + "/";

    for (const auto& [name, bytes] : hostile_text::malformedUtf8)
    {
        // At most 200 bytes of each sequence are used. Raw POSIX calls put the bytes into the file
        // name unchanged.
        const auto path = folder + bytes.substr (0, 200) + PresetFiles::fileExtension;
        created.paths.push_back (path);
        const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE (fd, 0) << name;
        ASSERT_EQ (::write (fd, image.getData(), image.getSize()), (ssize_t) image.getSize());
        ::close (fd);
    }

    // A valid UTF-8 name with an accent must still be listed and shown as written, so only
    // malformed names are dropped.
    const auto accented = juce::String::fromUTF8 ("Caf\xC3\xA9");
    writePreset (accented + PresetFiles::fileExtension, image);

    presets().refreshUserPresets();
    ASSERT_EQ (presets().list.userPresets.size(), 1);
    presets().loadPresetAtIndex (12);
    EXPECT_EQ (presets().list.currentName, accented);
    EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), 0.3f);
}

TEST_F (PresetTest, FilesThatAreNotPlainPresetsAreNotRead)
{
    // A FIFO would block the read forever; an oversized file cannot be a preset.
    const auto fifo = home.presetFolder().getChildFile ("fifo.quillvane");
    // The FIFO has the preset extension, so the listing includes it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto huge = presetImage (textWith (param ("morph", "0.3")), 0);
    // Zero-filled up to one byte over the size limit.
    huge.setSize ((size_t) PresetFiles::maxPresetFileBytes + 1, true);
    writePreset ("huge.quillvane", huge);

    presets().refreshUserPresets();
    // Both files are listed. Loading them moves the index but leaves the name and parameters
    // untouched.
    ASSERT_EQ (presets().list.userPresets.size(), 2);

    for (const int index : { 12, 13 })
    {
        presets().loadPresetAtIndex (index);
        EXPECT_EQ (presets().list.currentIndex, index);
        EXPECT_EQ (presets().list.currentName, "Init");
        EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), ParameterTable::defaultValue (ParameterTable::morph));
    }
}

//==============================================================================
// Saving

TEST_F (PresetTest, SavedPresetLoadsBackWithItsDonor)
{
    setParameter (*processor, "morph", 0.2f);
    setParameter (*processor, "latch", 1.0f);
    juce::AudioBuffer<float> audio (2, 5000);
    audio.clear();
    audio.setSample (1, 4999, -0.5f);
    processor->engine.setDonorData (audio, 5000);

    // The given extension is replaced, so "My.Take" is written as "My.quillvane" in the preset
    // folder.
    presets().saveUserPresetTo (home.presetFolder().getChildFile ("My.Take"));

    const auto written = home.presetFolder().getChildFile ("My.quillvane");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (presets().list.currentName, "My");
    EXPECT_EQ (presets().list.currentIndex, 12);
    // The size is the 4-byte length, the text, two 4-byte counts, then 2 channels of 4-byte
    // floats; for 5000 samples that is 40000 bytes of audio.
    EXPECT_EQ (written.getSize(), (juce::int64) (4 + StateCodec::parameterText (processor->apvts).getNumBytesAsUTF8()
                                                 + 8 + 2 * 4 * 5000));

    auto other = makePreparedProcessor();
    // Another processor sharing the same home folder lists the saved file at index 12 and loads
    // both the parameters and the donor from it.
    other->presetManager.loadPresetAtIndex (12);
    EXPECT_FLOAT_EQ (rawParameter (*other, "morph"), 0.2f);
    EXPECT_FLOAT_EQ (rawParameter (*other, "latch"), 1.0f);
    EXPECT_EQ ((int) other->engine.getDonor().getLength(), 5000);
    EXPECT_EQ (other->engine.getDonor().getBuffer().getSample (1, 4999), -0.5f);

    // Without a donor the file ends after the count of 0.
    auto empty = makePreparedProcessor();
    // A processor without a donor writes a count of 0 and nothing after it.
    empty->presetManager.saveUserPresetTo (home.presetFolder().getChildFile ("Empty"));
    EXPECT_EQ (home.presetFolder().getChildFile ("Empty.quillvane").getSize(),
               (juce::int64) (4 + StateCodec::parameterText (empty->apvts).getNumBytesAsUTF8() + 4));
    EXPECT_EQ (empty->presetManager.list.currentIndex, 12);      // "Empty" sorts before "My"
}

TEST_F (PresetTest, SavedPresetHoldsEachParameterOnceWithTheValueThatPlays)
{
    // A duplicated value attribute, an extra attribute and 110 unknown elements test that saving
    // writes back only what the parameters hold.
    const auto loadedText = textWith ("<PARAM id=\"morph\" value=\"0.3\" value=\"0.9\" note=\"x\"/>"
                                      + juce::String::repeatedString ("<Unknown/>", 110));
    loadOnly (writePreset ("Loaded.quillvane", presetImage (loadedText)));
    // The first value attribute is the one that applies.
    ASSERT_FLOAT_EQ (rawParameter (*processor, "morph"), 0.3f);

    presets().saveUserPresetTo (home.presetFolder().getChildFile ("Saved"));
    juce::MemoryBlock saved;
    ASSERT_TRUE (home.presetFolder().getChildFile ("Saved.quillvane").loadFileAsData (saved));
    const auto savedLength = (int) juce::ByteOrder::littleEndianInt (saved.getData());
    // The text is read using its length prefix, which skips the audio after it.
    auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 4, savedLength));
    ASSERT_NE (xml, nullptr);
    // The extra elements are gone, and each child keeps exactly two attributes, the id and the
    // value.
    EXPECT_EQ (xml->getNumChildElements(), 20);
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getNumAttributes(), 2);

    auto other = makePreparedProcessor();
    // "Loaded" sorts before "Saved", so "Saved" sits at index 13.
    other->presetManager.loadPresetAtIndex (13);     // "Loaded", then "Saved"
    ASSERT_EQ (other->presetManager.list.currentName, "Saved");
    for (auto* parameter : processor->getParameters())
    {
        // Every parameter is looked up by its ID on both processors, so each value that plays must
        // come back from the saved file.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_EQ (rawParameter (*other, id.toRawUTF8()), rawParameter (*processor, id.toRawUTF8())) << id;
    }
}

TEST_F (PresetTest, SavingElsewhereNamesButKeepsTheIndex)
{
    presets().loadPresetAtIndex (4);
    const auto elsewhere = home.file ("elsewhere");
    elsewhere.createDirectory();

    // The file is written outside the preset folder, so it is not in the user list.
    presets().saveUserPresetTo (elsewhere.getChildFile ("Outside.quillvane"));
    EXPECT_TRUE (elsewhere.getChildFile ("Outside.quillvane").existsAsFile());
    EXPECT_EQ (presets().list.currentName, "Outside");
    // The name follows the file, but the index stays on the factory row that was loaded.
    EXPECT_EQ (presets().list.currentIndex, 4);
    EXPECT_TRUE (presets().list.userPresets.isEmpty());
}
