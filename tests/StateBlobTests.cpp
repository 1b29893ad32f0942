/*
 * Checks the processor's saved state blob: its layout, round trips, restores of short recordings,
 * and what a crafted, truncated or hostile blob changes. As built and read here, a blob holds a
 * little-endian length and the parameter XML text, then editor width, height and active slot as
 * ints, then three slot records. Each record is a count of 0 for an empty slot, or a count, a
 * channel count and the samples channel by channel. A short or out-of-range field ends reading and
 * leaves later state as it was, while text that fails to parse only skips the parameters. Blob
 * builds crafted blobs field by field.
 */
#include "HostileText.h"
#include "TemporaryHome.h"
#include "TestHelpers.h"
#include "processor/SampleGuard.h"

#include "processor/StateCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace testing_support;

namespace
{
    // A record with one sample more than this ends slot reading.
    constexpr int maxSamples = SpectralEngine::maxDonorSamples;

    /** A distinct, finite sample value per slot, channel and index. */
    float sampleValue (int slot, int channel, int index)
    {
        // Each term fills a different digit range: slot 1, channel 1, index 4999 gives 0.002 + 0.1
        // + 0.004999 = 0.106999; index values repeat every 100000.
        return 0.001f * (float) (slot + 1) + 0.1f * (float) channel + 1.0e-6f * (float) (index % 100000);
    }

    juce::AudioBuffer<float> makeDonor (int slot, int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, sampleValue (slot, c, i));
        return audio;
    }

    /** Fills a slot the way an import does (numSamples of 2048 or more), leaving that slot active. */
    void fillSlot (PluginProcessor& processor, int slot, int numSamples)
    {
        auto& engine = processor.engine;
        // The slot is made active first, since the install goes into the active slot; the last
        // fillSlot call decides which slot stays active.
        engine.setActiveSlot (slot);
        engine.installDonorInActiveSlot (makeDonor (slot, 2, numSamples), numSamples);
    }

    juce::MemoryBlock stateOf (PluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (PluginProcessor& processor, const juce::MemoryBlock& block)
    {
        // The size goes in as an int, the form setStateInformation takes.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** Builds blobs field by field. */
    struct Blob
    {
        // JUCE streams write ints little-endian, matching how the tests read lengths back with
        // littleEndianInt.
        Blob& integer (int value)              { out.writeInt (value); return *this; }
        // Written with the codec's own writer, so this text field has the same form a save
        // produces.
        Blob& text (const juce::String& xml)   { StateCodec::writeText (out, xml); return *this; }
        Blob& bytes (const void* source, size_t n) { out.write (source, n); return *this; }
        Blob& samples (int numSamples, float value)
        {
            for (int i = 0; i < numSamples; ++i)
                out.writeFloat (value);
            return *this;
        }
        // Flushed so the block holds every byte written before it is copied out.
        juce::MemoryBlock block() { out.flush(); return data; }

        juce::MemoryBlock data;
        // Members are built in declaration order, so data exists before this stream writes into
        // it; false makes the stream start at the block's beginning instead of appending.
        juce::MemoryOutputStream out { data, false };
    };

    juce::String parameterText (const juce::String& root, const juce::String& params)
    {
        // One line with a space after the declaration, the same shape a save writes.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + params + "</" + root + ">";
    }

    juce::String param (const char* id, const juce::String& value)
    {
        return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    /** validText with raw bytes as the value of an extra attribute of its PARAM. */
    juce::MemoryBlock textWithRawAttribute (const std::string& bytes)
    {
        // The bytes go into the attribute unescaped and through std::string, so no UTF-8 check or
        // conversion touches them before the codec sees them.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"morph\" value=\"0.25\" x=\""
                          + bytes + "\"/></Parameters>";
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // The length prefix counts the std::string's bytes and is written by hand in the same form
        // as a text field.
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.flush();
        return block;
    }

    class StateBlobTest : public ::testing::Test
    {
    protected:
        // Declared before the processor, so it is built first and destroyed last.
        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    };
}

//==============================================================================
TEST_F (StateBlobTest, FreshBlobHasTheExactLayout)
{
    const auto block = stateOf (*processor);
    juce::MemoryInputStream in (block, false);

    // The length prefix comes first; exactly that many bytes are the text.
    const int textLength = in.readInt();
    juce::MemoryBlock textBytes;
    in.readIntoMemoryBlock (textBytes, textLength);
    const auto text = textBytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"));
    EXPECT_TRUE (text.endsWith ("</Parameters>"));
    // The text stays on one line, with no carriage return or newline.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The prefix counts UTF-8 bytes, not characters.
    EXPECT_EQ (text.getNumBytesAsUTF8(), (size_t) textLength);

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Twenty children, one PARAM per parameter.
    EXPECT_EQ (xml->getNumChildElements(), 20);

    // Byte for byte what the framework prints for a fresh parameter tree, as earlier saves held.
    EXPECT_EQ (text, processor->apvts.copyState().createXml()->toString (juce::XmlElement::TextFormat().singleLine()));

    // Default editor width 540 and height 600.
    EXPECT_EQ (in.readInt(), 540);
    EXPECT_EQ (in.readInt(), 600);
    // Active slot 0, then a single 0 count for each of the three empty slots.
    EXPECT_EQ (in.readInt(), 0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (in.readInt(), 0) << "slot " << slot;

    // Four bytes of length, the text, then six ints: width, height, active slot and three empty
    // slot counts.
    EXPECT_EQ (block.getSize(), (size_t) (4 + textLength + 24));
}

TEST_F (StateBlobTest, RoundTripRestoresParametersSizeSlotsAndLiveDonor)
{
    // A few parameters changed; drywet and adsrAttack stay at their defaults and are compared as
    // well.
    setParameter (*processor, "morph", 0.25f);
    setParameter (*processor, "pitch", -7.0f);
    setParameter (*processor, "rootNote", 48.0f);
    setParameter (*processor, "latch", 1.0f);
    processor->editorWidth = 777;
    processor->editorHeight = 888;

    // Filled in the order 0, 2, 1 so slot 1 ends up active, with the largest allowed slot in
    // between.
    fillSlot (*processor, 0, 3000);
    fillSlot (*processor, 2, maxSamples);
    fillSlot (*processor, 1, 5000);     // slot 1 stays active

    // A used block handed in must come back holding only the blob.
    juce::MemoryBlock block (1 << 23, true);
    processor->getStateInformation (block);
    // Length, text, 12 bytes of width, height and active slot, a count and a channel count per
    // slot, and two channels of 4-byte floats for every sample.
    EXPECT_EQ (block.getSize(), (size_t) (4 + juce::ByteOrder::littleEndianInt (block.getData())
                                          + 12 + 3 * 8 + 2 * 4 * (3000 + 5000 + maxSamples)));

    // Restored alone, and restored then prepared, must end in the same state.
    for (const bool prepareAfterwards : { false, true })
    {
        SCOPED_TRACE (prepareAfterwards ? "prepared after restore" : "restored only");
        auto restored = std::make_unique<PluginProcessor>();
        restore (*restored, block);

        if (prepareAfterwards)
            restored->prepareToPlay (44100.0, 512);

        for (const char* id : { "morph", "pitch", "rootNote", "latch", "drywet", "adsrAttack" })
            EXPECT_FLOAT_EQ (rawParameter (*restored, id), rawParameter (*processor, id)) << id;

        EXPECT_EQ (restored->editorWidth, 777);
        EXPECT_EQ (restored->editorHeight, 888);

        auto& engine = restored->engine;
        // The donor's active slot, the processor's requested slot and the engine's applied slot
        // must all agree on 1.
        EXPECT_EQ ((int) engine.getDonor().getActiveSlot(), 1);
        EXPECT_EQ (restored->requestedSlot.load(), 1);
        EXPECT_EQ (probe (engine).switches().getAppliedSlot(), 1);

        const int lengths[] = { 3000, 5000, maxSamples };
        for (int slot = 0; slot < 3; ++slot)
        {
            const auto& data = engine.getDonor().getSlot ((size_t) slot);
            EXPECT_TRUE (data.hasData) << slot;
            ASSERT_EQ ((int) data.numSamples, lengths[slot]) << slot;

            for (int c = 0; c < 2; ++c)
                for (int i : { 0, 1, lengths[slot] / 2, lengths[slot] - 1 })
                    EXPECT_EQ (data.buffer.getSample (c, i), sampleValue (slot, c, i)) << slot << "/" << c << "/" << i;
        }

        // The live donor is slot 1's 5000 samples.
        EXPECT_EQ ((int) engine.getDonor().getLength(), 5000);
        EXPECT_TRUE (engine.getDonor().isReady());
        EXPECT_EQ (engine.getDonor().getBuffer().getSample (1, 4999), sampleValue (1, 1, 4999));
    }
}

TEST_F (StateBlobTest, SlotRecordsFollowHasDataAndTheLiveDonor)
{
    // Slot 0 marked filled while the live donor (slot 0 is active) holds nothing:
    // written as empty, and the later slots still read back.
    fillSlot (*processor, 2, 4000);
    // Slot 0 is filled last, so it is the active slot whose live donor is emptied next while the
    // slot still reports data.
    fillSlot (*processor, 0, 4000);
    probe (processor->engine).clearLiveDonor();

    auto restored = std::make_unique<PluginProcessor>();
    restore (*restored, stateOf (*processor));
    // Slot 0 comes back empty while slot 2 after it still reads with its 4000 samples, so the
    // empty record kept the later records in place.
    EXPECT_FALSE (restored->engine.getDonor().getSlot (0).hasData);
    EXPECT_TRUE (restored->engine.getDonor().getSlot (2).hasData);
    EXPECT_EQ ((int) restored->engine.getDonor().getSlot (2).numSamples, 4000);

    // A live donor in an active slot whose hasData is false is not stored.
    auto other = std::make_unique<PluginProcessor>();
    // setDonorData fills the live donor only; no slot is marked as holding data.
    other->engine.setDonorData (makeDonor (0, 2, 4000), 4000);
    const auto block = stateOf (*other);
    const int textLength = (int) juce::ByteOrder::littleEndianInt (block.getData());
    // Three empty slot counts: the 4000 live samples were not written.
    EXPECT_EQ (block.getSize(), (size_t) (4 + textLength + 24));
}

namespace
{
    /** Holds REC for numSamples of input in blocks of up to 256, so a recording of
        that length runs; with release the trigger then falls and ends it. */
    void recordInBlocks (PluginProcessor& processor, int numSamples, bool release)
    {
        setParameter (processor, "recTrigger", 1.0f);
        // Each pass covers up to 256 samples: 1792 takes seven full blocks, a length of 1 a single
        // one-sample block.
        for (int done = 0; done < numSamples; done += 256)
            processSamples (processor, juce::jmin (256, numSamples - done), 256);

        if (release)
        {
            // The falling trigger ends the recording; 64 more samples let the engine see the edge.
            setParameter (processor, "recTrigger", 0.0f);
            processSamples (processor, 64);
        }
    }

    /** The blob's bytes after the parameter text: editor size, active slot, slots. */
    juce::MemoryBlock fieldsAfterText (const juce::MemoryBlock& blob)
    {
        // Skips the 4-byte length and the text it counts.
        const auto start = 4 + (size_t) juce::ByteOrder::littleEndianInt (blob.getData());
        return { static_cast<const char*> (blob.getData()) + start, blob.getSize() - start };
    }
}

TEST_F (StateBlobTest, ShortRecordingsSurviveARestoreInAFreshInstance)
{
    // Whether prepareToPlay runs before the restore, after it, or not at all.
    enum class Order { restoreOnly, restoreThenPrepare, prepareThenRestore };

    struct Case
    {
        int length;
        bool savedWhileRecording;   // over an earlier recording in the slot, as a host's save can fall
    };

    // Every length is under one 2048-sample frame.
    for (const auto c : { Case { 1, false }, Case { 512, false }, Case { 1792, false },
                          Case { 512, true }, Case { 1792, true } })
    {
        auto original = makePreparedProcessor();
        // A finished 4096-sample recording first, so the saved recording is taken over one already
        // in slot 0.
        if (c.savedWhileRecording)
            recordInBlocks (*original, 4096, true);

        // Released only when not saving mid-recording, so the save either follows a finished take
        // or falls inside one.
        recordInBlocks (*original, c.length, ! c.savedWhileRecording);
        const auto& recorded = original->engine.getDonor();
        // Preconditions: the recording state and its length are the ones the case asks for.
        ASSERT_EQ (recorded.isRecording(), c.savedWhileRecording);
        ASSERT_EQ (recorded.getValidSamples(), c.length);
        ASSERT_TRUE (recorded.getSlot (0).hasData);

        const auto blob = stateOf (*original);

        for (const auto order : { Order::restoreOnly, Order::restoreThenPrepare, Order::prepareThenRestore })
        {
            SCOPED_TRACE (juce::String (c.length) + (c.savedWhileRecording ? " samples, saved while recording" : " samples")
                          + ", order " + juce::String ((int) order));

            auto restored = makeProcessor();
            if (order == Order::prepareThenRestore)
                restored->prepareToPlay (44100.0, 512);
            restore (*restored, blob);
            if (order == Order::restoreThenPrepare)
                restored->prepareToPlay (44100.0, 512);

            const auto& donor = restored->engine.getDonor();
            const auto& slot = donor.getSlot (0);
            EXPECT_TRUE (slot.hasData);
            ASSERT_EQ ((int) slot.numSamples, c.length);
            EXPECT_EQ ((int) donor.getLength(), c.length);
            // A recording shorter than a frame must still be ready after the restore.
            EXPECT_TRUE (donor.isReady());

            // The samples the recording took, in the slot and live.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.length; ++i)
                {
                    // Slot and live donor must both hold the recording's samples exactly.
                    ASSERT_EQ (slot.buffer.getSample (channel, i), recorded.getBuffer().getSample (channel, i)) << channel << "/" << i;
                    ASSERT_EQ (donor.getBuffer().getSample (channel, i), recorded.getBuffer().getSample (channel, i)) << channel << "/" << i;
                }

            // Saved again, the same slots come back: the restore kept the slot filled.
            EXPECT_EQ (fieldsAfterText (stateOf (*restored)), fieldsAfterText (blob));
        }
    }
}

TEST_F (StateBlobTest, RestoreResetsTheRecordTriggerWithItsEdge)
{
    // The saved text holds recTrigger at 1.
    setParameter (*processor, "recTrigger", 1.0f);
    const auto block = stateOf (*processor);

    auto restored = makePreparedProcessor();
    setParameter (*restored, "recTrigger", 1.0f);
    // The target has its trigger high and the edge already taken before the restore.
    probe (restored->engine).switches().acceptRecordTrigger (true);
    restore (*restored, block);

    // After the restore the parameter reads 0 and the switch's trigger is off, so a saved high
    // trigger cannot start a recording.
    EXPECT_EQ (rawParameter (*restored, "recTrigger"), 0.0f);
    EXPECT_FALSE (probe (restored->engine).switches().getRecordTrigger());
    EXPECT_TRUE (probe (restored->engine).parametersRestored());
}

//==============================================================================
// Crafted and hostile blobs

namespace
{
    // A name for the trace, a builder for the blob, and the check run on the target after the
    // restore.
    struct CraftedCase
    {
        const char* name;
        std::function<juce::MemoryBlock()> blob;
        std::function<void (PluginProcessor&)> check;
    };

    // Sets morph alone, to 0.25, which differs from the target's 0.75.
    const juce::String validText = parameterText ("Parameters", param ("morph", "0.25"));

    /** A processor with slot 1 filled and active, morph at 0.75 and a 600x700 editor. */
    void prepareTarget (PluginProcessor& target)
    {
        // Every value here differs from what the blobs carry, so any field the restore applies
        // shows.
        setParameter (target, "morph", 0.75f);
        target.editorWidth = 600;
        target.editorHeight = 700;
        fillSlot (target, 1, 4096);
    }

    void expectUntouched (PluginProcessor& p, bool parameters = true)
    {
        // Passing false lets a case whose text was applied still check everything else.
        if (parameters)
        {
            EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f);
        }
        EXPECT_EQ (p.editorWidth, 600);
        EXPECT_EQ (p.editorHeight, 700);
        EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 1);
        EXPECT_EQ ((int) p.engine.getDonor().getLength(), 4096);
        // Sample 100 of channel 0 identifies the donor as the one fillSlot installed in slot 1.
        EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 100), sampleValue (1, 0, 100));
    }
}

TEST_F (StateBlobTest, CraftedBlobsAreAppliedAsFarAsTheyGo)
{
    const std::vector<CraftedCase> cases {
        { "shorter than a length",
          [] { return Blob().bytes ("\x10\0", 2).block(); },
          [] (PluginProcessor& p) { expectUntouched (p); } },

        { "length and text only",
          [] { return Blob().text (validText).block(); },
          [] (PluginProcessor& p)
          {
              // The text is applied, while the missing fields after it leave width, slot and donor
              // as they were.
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.25f);
              EXPECT_EQ (p.editorWidth, 600);
              EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 1);
              EXPECT_EQ ((int) p.engine.getDonor().getLength(), 4096);
          } },

        { "length of 0 reads the size from byte 4",
          [] { return Blob().integer (0).integer (640).integer (650).block(); },
          [] (PluginProcessor& p)
          {
              // A length of 0 gives an empty text, so morph keeps 0.75 and the next two ints are
              // read as width and height.
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f);
              EXPECT_EQ (p.editorWidth, 640);
              EXPECT_EQ (p.editorHeight, 650);
              // No active-slot field follows, so slot 1 stays.
              EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 1);
          } },

        { "width cut short stores 0",
          [] { return Blob().text (validText).bytes ("\x01\x02", 2).block(); },
          [] (PluginProcessor& p) { EXPECT_EQ (p.editorWidth, 0); EXPECT_EQ (p.editorHeight, 700); } },

        { "height cut short stores 0",
          [] { return Blob().text (validText).integer (500).bytes ("\x01", 1).block(); },
          [] (PluginProcessor& p) { EXPECT_EQ (p.editorWidth, 500); EXPECT_EQ (p.editorHeight, 0); } },

        { "active slot 7 selects slot 2",
          [] { return Blob().text (validText).integer (500).integer (500).integer (7).block(); },
          [] (PluginProcessor& p) { EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 2); EXPECT_EQ ((int) p.engine.getDonor().getLength(), 0); } },

        { "active slot -1 selects slot 0",
          [] { return Blob().text (validText).integer (500).integer (500).integer (-1).block(); },
          [] (PluginProcessor& p) { EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 0); EXPECT_EQ (p.requestedSlot.load(), 0); } },

        { "n one above the limit stops slot reading",
          []
          {
              // Slot 0 is read; slot 1's count of maxSamples + 1 ends reading, so slot 1 keeps its
              // 4096 samples and slot 2's record, though present, is never read.
              return Blob().text (validText).integer (500).integer (500).integer (0)
                           .integer (2048).integer (1).samples (2048, 0.5f)
                           .integer (maxSamples + 1).integer (2).samples (16, 0.25f)
                           .integer (2048).integer (1).samples (2048, 0.75f).block();
          },
          [] (PluginProcessor& p)
          {
              EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 0);
              EXPECT_TRUE (p.engine.getDonor().getSlot (0).hasData);
              // One channel of 2048 samples at 0.5 becomes the live donor.
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 2047), 0.5f);
              EXPECT_EQ ((int) p.engine.getDonor().getSlot (1).numSamples, 4096);       // left as it was
              EXPECT_FALSE (p.engine.getDonor().getSlot (2).hasData);
          } },

        { "one channel gives a silent second channel",
          [] { return Blob().text (validText).integer (500).integer (500).integer (2)
                            .integer (0).integer (0).integer (3000).integer (1).samples (3000, 0.5f).block(); },
          [] (PluginProcessor& p)
          {
              // The two zero counts leave slots 0 and 1 as they were, and slot 2 takes the
              // one-channel record.
              EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 2);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 2999), 0.5f);
              // The missing second channel is silent both live and in slot 2.
              EXPECT_EQ (p.engine.getDonor().getBuffer().getMagnitude (1, 0, 3000), 0.0f);
              EXPECT_EQ (p.engine.getDonor().getSlot (2).buffer.getMagnitude (1, 0, 3000), 0.0f);

              // Written back with two channels: slot 0 empty, slots 1 and 2 with audio.
              const auto written = stateOf (p);
              const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (written.getData());
              // Length, text, 12 bytes, slot 0's zero count, then slots 1 and 2 with an 8-byte
              // header and two channels of 4-byte floats for 4096 and 3000 samples.
              EXPECT_EQ (written.getSize(), 4 + textLength + 12 + 4 + (8 + 8 * 4096) + (8 + 8 * 3000));
              // Slot 2's record ends the blob; its second int is the channel count, now 2.
              const auto* slot2 = static_cast<const char*> (written.getData()) + written.getSize() - (8 + 8 * 3000);
              EXPECT_EQ (juce::ByteOrder::littleEndianInt (slot2 + 4), 2u);
          } },

        { "a channel count of 3 stops slot reading",
          [] { return Blob().text (validText).integer (500).integer (500).integer (0)
                            .integer (3000).integer (3).samples (9000, 0.5f).block(); },
          [] (PluginProcessor& p) { EXPECT_FALSE (p.engine.getDonor().getSlot (0).hasData); EXPECT_EQ ((int) p.engine.getDonor().getActiveSlot(), 0); } },

        { "a slot under 2048 samples is restored filled and playable",
          [] { return Blob().text (validText).integer (500).integer (500).integer (0)
                            .integer (2047).integer (2).samples (4094, 0.5f).block(); },
          [] (PluginProcessor& p)
          {
              // 2047 samples, one short of a frame, are kept as a filled and ready slot.
              EXPECT_EQ ((int) p.engine.getDonor().getSlot (0).numSamples, 2047);
              EXPECT_TRUE (p.engine.getDonor().getSlot (0).hasData);
              EXPECT_EQ ((int) p.engine.getDonor().getLength(), 2047);
              EXPECT_TRUE (p.engine.getDonor().isReady());
          } },

        { "samples cut short stay zero",
          [] { return Blob().text (validText).integer (500).integer (500).integer (0)
                            .integer (4000).integer (2).samples (4100, 0.5f).block(); },
          [] (PluginProcessor& p)
          {
              // Samples are stored channel by channel: 4100 floats fill channel 0's 4000 and only
              // the first 100 of channel 1, so the rest stays zero.
              EXPECT_EQ ((int) p.engine.getDonor().getLength(), 4000);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (1, 99), 0.5f);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getMagnitude (1, 100, 3900), 0.0f);
          } },

        { "non-finite samples become 0, absurd ones are limited",
          []
          {
              Blob blob;
              // One channel of 4096 samples, the four-value pattern below repeated 1024 times.
              blob.text (validText).integer (500).integer (500).integer (0).integer (4096).integer (1);
              const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    0.5f, -3.0e38f };
              for (int i = 0; i < 1024; ++i)
                  blob.bytes (bad, sizeof (bad));
              return blob.block();
          },
          [] (PluginProcessor& p)
          {
              // NaN and infinity become 0, 0.5 passes, and -3e38 is limited to
              // -SampleGuard::maxMagnitude.
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 0), 0.0f);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 1), 0.0f);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 2), 0.5f);
              EXPECT_EQ (p.engine.getDonor().getBuffer().getSample (0, 3), -SampleGuard::maxMagnitude);

              // The frozen path's analysis of that donor stays finite.
              const auto& analysis = probe (p.engine).analysis();
              for (const float* spectrum : { analysis.getMagnitudes(), analysis.getSynthPhases(), analysis.getPhaseAdvances() })
                  for (int k = 0; k < SpectralEngine::numBins; ++k)
                      ASSERT_TRUE (std::isfinite (spectrum[k]));
          } },

        { "root tag in other letter case",
          [] { return Blob().text (parameterText ("pArAmEtErS", param ("morph", "0.25"))).block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.25f); } },

        { "other root keeps parameters, still resets the trigger",
          [] { return Blob().text (parameterText ("Preset", param ("morph", "0.25"))).block(); },
          [] (PluginProcessor& p) { expectUntouched (p); EXPECT_EQ (rawParameter (p, "recTrigger"), 0.0f); } },

        { "non-finite value takes the default, missing ones keep theirs",
          [] { return Blob().text (parameterText ("Parameters", param ("morph", "nan") + param ("grain", "inf")
                                                                 + param ("formant", "1e300"))).block(); },
          [] (PluginProcessor& p)
          {
              // nan, inf and 1e300, which lies beyond the float range, all take their defaults.
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), ParameterTable::defaultValue (ParameterTable::morph));
              EXPECT_FLOAT_EQ (rawParameter (p, "grain"), ParameterTable::defaultValue (ParameterTable::grain));
              EXPECT_FLOAT_EQ (rawParameter (p, "formant"), ParameterTable::defaultValue (ParameterTable::formant));
              // rootNote was set to 40 before the restore and is missing from the text, so it
              // keeps 40.
              EXPECT_FLOAT_EQ (rawParameter (p, "rootNote"), 40.0f);
          } },

        { "a length past the end reads the rest as text and stops",
          []
          {
              // The text's bytes are not re-read as the size and the active slot.
              auto text = validText + "              ";
              // The declared length runs 40 bytes past the text, so all remaining bytes are read
              // as text and no field after it is read.
              Blob blob;
              blob.integer ((int) text.getNumBytesAsUTF8() + 40);
              blob.bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
              return blob.block();
          },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.25f); expectUntouched (p, false); } },

        { "text over 64 KiB does not parse",
          []
          {
              // 9000 eight-byte comments add 72000 bytes, over the 65536 of 64 KiB, so morph stays
              // 0.75 while the width after the text is still read.
              auto text = parameterText ("Parameters", param ("morph", "0.25") + juce::String::repeatedString ("<!-- -->", 9000));
              return Blob().text (text).integer (500).integer (500).block();
          },
          [] (PluginProcessor& p)
          {
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f);
              EXPECT_EQ (p.editorWidth, 500);
          } },

        { "deep nesting does not parse",
          []
          {
              // 20000 opening tags nested without closing.
              auto text = parameterText ("Parameters", param ("morph", "0.25") + juce::String::repeatedString ("<a>", 20000));
              return Blob().text (text).block();
          },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "a processing instruction inside the root does not parse",
          [] { return Blob().text (parameterText ("Parameters", param ("morph", "0.25") + "<?x?>text")).block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "a processing instruction after a broken attribute does not parse",
          [] { return Blob().text (parameterText ("Parameters", "<PARAM id=\"morph\" val\te=<?x?> y=\"1\"/>")).block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "a document type does not parse",
          []
          {
              // A document type declaring an entity that is then used as morph's value.
              return Blob().text ("<?xml version=\"1.0\"?> <!DOCTYPE Parameters [<!ENTITY v \"0.25\">]>"
                                  "<Parameters><PARAM id=\"morph\" value=\"&v;\"/></Parameters>").block();
          },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "too many elements do not parse",
          [] { return Blob().text (parameterText ("Parameters", param ("morph", "0.25") + juce::String::repeatedString ("<a/>", 200))).block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "comments and character data are fine",
          [] { return Blob().text (parameterText ("Parameters", "<!-- <a><b> --><![CDATA[<c>]]>" + param ("morph", "0.25"))).block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.25f); } },

        { "malformed UTF-8 does not parse",
          []
          {
              // A lead byte without its continuation, as raw bytes, in a text that
              // would otherwise parse.
              const std::string text = parameterText ("Parameters", param ("morph", "0.25")).toStdString();
              // The last 15 bytes are the PARAM's closing /> and </Parameters>, so the attribute
              // lands inside the PARAM element; the length prefix is written by hand over the raw
              // bytes.
              const auto bad = text.substr (0, text.size() - 15) + " x=\"\xC3" "AB\"" + text.substr (text.size() - 15);
              return Blob().integer ((int) bad.size()).bytes (bad.data(), bad.size()).block();
          },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "a text that ends inside a character reference does not parse",
          [] { return Blob().text ("<?xml version=\"1.0\"?> <Parameters>" + param ("morph", "0.25") + "&#x4").block(); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "an overlong UTF-8 form does not parse",
          []
          {
              const std::string text = parameterText ("Parameters", param ("morph", "0.25")).toStdString();
              // Same insertion point inside the PARAM element as the case above.
              const auto bad = text.substr (0, text.size() - 15) + " x=\"\xC1\xB2\"" + text.substr (text.size() - 15);
              return Blob().integer ((int) bad.size()).bytes (bad.data(), bad.size()).block();
          },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "overlong forms of '1', 64 times, do not parse",
          [] { return textWithRawAttribute (hostile_text::overlongRun()); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "the modified UTF-8 zero and 200 letters do not parse",
          [] { return textWithRawAttribute (hostile_text::modifiedZero()); },
          [] (PluginProcessor& p) { EXPECT_FLOAT_EQ (rawParameter (p, "morph"), 0.75f); } },

        { "a value with an exponent beyond int takes the default",
          [] { return Blob().text (parameterText ("Parameters", param ("morph", hostile_text::hugeExponent())
                                                                 + param ("grain", "0.5"))).block(); },
          [] (PluginProcessor& p)
          {
              // One value out of range takes its default while another parameter in the same text
              // is still applied.
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), ParameterTable::defaultValue (ParameterTable::morph));
              EXPECT_FLOAT_EQ (rawParameter (p, "grain"), 0.5f);
          } },

        { "a value that is no strict number takes the default",
          [] { return Blob().text (parameterText ("Parameters", param ("morph", "0.25x") + param ("grain", " 0.5"))).block(); },
          [] (PluginProcessor& p)
          {
              // Trailing characters and a leading space each make a value no strict number.
              EXPECT_FLOAT_EQ (rawParameter (p, "morph"), ParameterTable::defaultValue (ParameterTable::morph));
              EXPECT_FLOAT_EQ (rawParameter (p, "grain"), ParameterTable::defaultValue (ParameterTable::grain));
          } },

        { "a broken UTF-8 lead byte at the end",
          []
          {
              // A lead byte as the final byte of the text, counted in its length; no fields follow
              // it.
              auto text = validText.toStdString() + "\xF4";
              return Blob().integer ((int) text.size()).bytes (text.data(), text.size()).block();
          },
          [] (PluginProcessor& p) { EXPECT_EQ (p.editorWidth, 600); } },
    };

    for (const auto& crafted : cases)
    {
        SCOPED_TRACE (crafted.name);
        // A fresh target per case, so no case sees another's changes.
        auto target = std::make_unique<PluginProcessor>();
        // Set before prepareTarget so a case can check that a parameter missing from its text
        // keeps its value.
        setParameter (*target, "rootNote", 40.0f);
        prepareTarget (*target);

        const auto block = crafted.blob();
        restore (*target, block);
        crafted.check (*target);
    }
}

TEST_F (StateBlobTest, EveryTruncationOfAFullBlobIsSafe)
{
    // Two 2048-sample slots; filling slot 1 last leaves it active.
    fillSlot (*processor, 0, 2048);
    fillSlot (*processor, 1, 2048);
    const auto full = stateOf (*processor);
    const int textLength = (int) juce::ByteOrder::littleEndianInt (full.getData());

    // Each field boundary, and one byte into each field.
    const int recordBytes = 8 + 2 * 4 * 2048;
    // Start, after the length, after the text, after width, height and active slot, and after each
    // of the two slot records.
    const int boundaries[] = { 0, 4, 4 + textLength, 8 + textLength, 12 + textLength, 16 + textLength,
                               16 + textLength + recordBytes, 16 + textLength + 2 * recordBytes };

    for (const int boundary : boundaries)
    {
        for (const int extra : { 0, 1, 5 })
        {
            // Clamped to the blob's size, so the last boundary plus any extra gives the whole
            // blob.
            const int size = juce::jmin (boundary + extra, (int) full.getSize());
            SCOPED_TRACE (size);
            auto target = std::make_unique<PluginProcessor>();
            target->setStateInformation (full.getData(), size);

            // A record whose samples are cut short is still restored (with zeros).
            EXPECT_EQ (target->engine.getDonor().getSlot (0).hasData.load(), size >= 24 + textLength);
            // The active slot reads 1 once its int is complete at 16 + textLength bytes; before
            // that the fresh processor's 0 remains.
            EXPECT_EQ ((int) target->engine.getDonor().getActiveSlot(), size >= 16 + textLength ? 1 : 0);
        }
    }
}

//==============================================================================
// What a loaded text carried besides the parameters never reaches a save.

TEST_F (StateBlobTest, EverySaveOfALoadedStateRestoresTheValuesThatPlay)
{
    // 110 unknown elements of 16 bytes each, which the parser still accepts.
    const auto unknownElements = juce::String::repeatedString ("<Unknown a=\"1\"/>", 110);
    // About 63 KiB of attribute, kept under the 64 KiB text limit.
    const auto longAttribute = "<PARAM id=\"morph\" value=\"0.25\" note=\"" + juce::String::repeatedString ("x", 63 * 1024) + "\"/>";

    struct Case
    {
        const char* name;
        juce::String params;
        float morph;        // the value that plays once the text is loaded
    };

    // The first of two value attributes and the last of two elements for one parameter play; a
    // PARAM without a value gives 0.5.
    const Case cases[] = {
        { "one PARAM and 110 unknown elements", param ("morph", "0.25") + unknownElements, 0.25f },
        { "about 63 KiB of text", longAttribute, 0.25f },
        { "a second value attribute", "<PARAM id=\"morph\" value=\"0.25\" value=\"0.9\"/>", 0.25f },
        { "a second element for one parameter", param ("morph", "0.9") + param ("morph", "0.25"), 0.25f },
        { "an element without a value", "<PARAM id=\"morph\"/>", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto loaded = std::make_unique<PluginProcessor>();
        // pitch and drywet are set beforehand and absent from every text, so the save must carry
        // their current values.
        setParameter (*loaded, "pitch", 5.0f);
        setParameter (*loaded, "drywet", 0.3f);

        const auto text = parameterText ("Parameters", c.params);
        // Precondition: the codec accepts each of these texts, so the restore below applies them.
        ASSERT_TRUE (StateCodec::isSafeToParse (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        restore (*loaded, Blob().text (text).block());
        ASSERT_FLOAT_EQ (rawParameter (*loaded, "morph"), c.morph);

        // The saved text holds each parameter once, with its id and value only.
        const auto saved = stateOf (*loaded);
        const auto savedLength = (size_t) juce::ByteOrder::littleEndianInt (saved.getData());
        // The saved text follows its 4-byte length.
        const auto savedText = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 4, (int) savedLength);
        auto xml = juce::parseXML (savedText);
        ASSERT_NE (xml, nullptr);
        // Unknown elements and duplicates are gone: one PARAM per parameter.
        EXPECT_EQ (xml->getNumChildElements(), 20);
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            // Each PARAM keeps only id and value, dropping extra attributes such as the long note.
            EXPECT_EQ (child->getNumAttributes(), 2);
        }

        // A fresh processor restores every value that played, twice over.
        auto fresh = std::make_unique<PluginProcessor>();
        restore (*fresh, saved);
        // Restoring the fresh processor's own save over itself must change nothing.
        restore (*fresh, stateOf (*fresh));
        for (auto* parameter : loaded->getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            // Compared exactly, by ID, for every parameter the processor has.
            EXPECT_EQ (rawParameter (*fresh, id.toRawUTF8()), rawParameter (*loaded, id.toRawUTF8())) << id;
        }
    }
}
