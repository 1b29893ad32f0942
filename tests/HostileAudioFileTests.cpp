// Audio files built byte by byte to break the import: impossible channel counts,
// sample sizes and rates, missing or cut-off data, absurd lengths, metadata the
// framework would choke on, broken FLAC and Ogg streams, huge sparse files and
// things that are not files. Every import must return, refuse with a report
// (changing nothing) or take a bounded donor, and processing must stay finite.
// A hang here shows as the test timing out.
#include "TemporaryHome.h"
#include "TestHelpers.h"
#include "processor/DonorFileReader.h"
#include "processor/FailureNotice.h"
#include "processor/SampleGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
    constexpr int maxSamples = SpectralEngine::maxDonorSamples;
    // The size the sparse cases are grown to: 2^30 bytes.
    constexpr juce::int64 oneGigabyte = (juce::int64) 1 << 30;

    //==============================================================================
    // File builders

    using Bytes = juce::MemoryBlock;
    using Writer = std::function<void (juce::MemoryOutputStream&)>;

    // Runs the writer into a fresh block; the flush makes sure every byte written is in the block
    // before it is returned.
    Bytes build (const Writer& write)
    {
        Bytes bytes;
        juce::MemoryOutputStream out (bytes, false);
        write (out);
        out.flush();
        return bytes;
    }

    /** A chunk: its id, the length it declares, and the bytes it holds (padded to even). */
    void chunk (juce::MemoryOutputStream& out, const char* id, juce::uint32 declaredLength, const Bytes& body, bool bigEndian)
    {
        out.write (id, 4);
        // The declared length is written apart from the body, so a chunk can claim more or less
        // than it holds. The int cast keeps the bit pattern, so 0xfffffff0u is written as those
        // four bytes.
        bigEndian ? out.writeIntBigEndian ((int) declaredLength) : out.writeInt ((int) declaredLength);
        out.write (body.getData(), body.getSize());
        // The pad byte keeps the next chunk at an even offset; it is not counted in the declared
        // length.
        if ((body.getSize() & 1) != 0)
            out.writeByte (0);
    }

    void chunk (juce::MemoryOutputStream& out, const char* id, const Bytes& body, bool bigEndian)
    {
        chunk (out, id, (juce::uint32) body.getSize(), body, bigEndian);
    }

    // Byte rate is computed in 64 bits and then cut to 32 bits, so a huge rate wraps instead of
    // overflowing an int. Block align is channels × bits / 8 in integer division: two channels of
    // 16 bits give 4, one channel of 12 bits gives 1.
    Bytes fmtBody (int tag, int channels, juce::uint32 rate, int bits)
    {
        return build ([=] (auto& out)
        {
            out.writeShort ((short) tag);
            out.writeShort ((short) channels);
            out.writeInt ((int) rate);
            out.writeInt ((int) (juce::uint32) ((juce::int64) rate * channels * bits / 8));
            out.writeShort ((short) (channels * bits / 8));
            out.writeShort ((short) bits);
        });
    }

    /** A RIFF WAVE file around the chunks written; the RIFF size is the true one. */
    Bytes wav (const Writer& chunks)
    {
        auto body = build (chunks);
        return build ([&] (auto& out)
        {
            out.write ("RIFF", 4);
            // The RIFF size counts the four-byte WAVE tag plus every chunk after it.
            out.writeInt ((int) (4 + body.getSize()));
            out.write ("WAVE", 4);
            out.write (body.getData(), body.getSize());
        });
    }

    /** A plain WAV of the given format and data bytes, the data chunk declaring dataLength. */
    Bytes simpleWav (int tag, int channels, juce::uint32 rate, int bits, const Bytes& data,
                     juce::uint32 dataLength = std::numeric_limits<juce::uint32>::max() - 1)
    {
        return wav ([&] (auto& out)
        {
            chunk (out, "fmt ", fmtBody (tag, channels, rate, bits), false);
            // max − 1 is the marker for "declare the true size". Any other value, 0xffffffffu
            // included, is declared as given whatever the data holds.
            chunk (out, "data", dataLength == std::numeric_limits<juce::uint32>::max() - 1 ? (juce::uint32) data.getSize() : dataLength,
                   data, false);
        });
    }

    /** An 80-bit extended number for a whole, positive rate. */
    Bytes extended (juce::uint32 rate)
    {
        // exponent becomes the index of the rate's highest set bit. For 44100 the top bit is 2^15,
        // so 16383 + 15 = 16398 is written, and 44100 << 48 puts that bit at bit 63 of the
        // mantissa.
        int exponent = 0;
        while ((rate >> (exponent + 1)) != 0)
            ++exponent;

        return build ([=] (auto& out)
        {
            out.writeShortBigEndian ((short) (16383 + exponent));
            out.writeInt64BigEndian ((juce::int64) ((juce::uint64) rate << (63 - exponent)));
        });
    }

    // Channels, frame count, bits, the ten-byte rate and, for AIFF-C only, a four-byte compression
    // id.
    Bytes commBody (int channels, juce::uint32 frames, int bits, const Bytes& rate, const char* compression = nullptr)
    {
        return build ([=] (auto& out)
        {
            out.writeShortBigEndian ((short) channels);
            out.writeIntBigEndian ((int) frames);
            out.writeShortBigEndian ((short) bits);
            out.write (rate.getData(), rate.getSize());
            if (compression != nullptr)
                out.write (compression, 4);
        });
    }

    Bytes ssndBody (const Bytes& data, juce::uint32 offset = 0)
    {
        return build ([&] (auto& out)
        {
            // The offset counts bytes skipped before the first sample; the block size after it is
            // written as zero.
            out.writeIntBigEndian ((int) offset);
            out.writeIntBigEndian (0);
            out.write (data.getData(), data.getSize());
        });
    }

    /** An AIFF (or AIFF-C) file around the chunks written. */
    Bytes aiff (const Writer& chunks, bool aifc = false)
    {
        auto body = build (chunks);
        return build ([&] (auto& out)
        {
            out.write ("FORM", 4);
            // As in the RIFF case, the size counts the form type plus the chunks.
            out.writeIntBigEndian ((int) (4 + body.getSize()));
            out.write (aifc ? "AIFC" : "AIFF", 4);
            out.write (body.getData(), body.getSize());
        });
    }

    Bytes simpleAiff (int channels, juce::uint32 frames, int bits, const Bytes& data)
    {
        return aiff ([&] (auto& out)
        {
            chunk (out, "COMM", commBody (channels, frames, bits, extended (44100)), true);
            chunk (out, "SSND", ssndBody (data), true);
        });
    }

    Bytes zeros (size_t numBytes)
    {
        // The true argument makes the block zero-filled.
        return Bytes (numBytes, true);
    }

    /** Float samples (little-endian) of one channel. */
    Bytes floats (std::initializer_list<float> values, int repeat = 1)
    {
        // Little-endian floats, the list written repeat times: nan.wav's four values × 1000 give
        // 4000 mono samples.
        return build ([&] (auto& out)
        {
            for (int r = 0; r < repeat; ++r)
                for (auto v : values)
                    out.writeFloat (v);
        });
    }

    /** A real file written by the framework's own writer. */
    Bytes encoded (juce::AudioFormat& format, int numFrames, int bits, int quality)
    {
        juce::AudioBuffer<float> audio (2, numFrames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numFrames; ++i)
                audio.setSample (c, i, 0.5f * std::sin (0.02f * (float) i + (float) c));

        Bytes bytes;
        {
            auto* stream = new juce::MemoryOutputStream (bytes, false);
            // If no writer is made, the stream was not taken and is deleted here. Otherwise the
            // writer owns it.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, 2, bits, {}, quality));
            if (writer == nullptr)
                delete stream;
            else
                writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
        }
        // Returned only after the inner scope has destroyed the writer, so everything it wrote is
        // in bytes.
        return bytes;
    }

    Bytes cut (const Bytes& bytes, size_t numBytes)
    {
        // Keeps at most the bytes there are, so asking for more than the file holds returns it
        // whole.
        return Bytes (bytes.getData(), juce::jmin (numBytes, bytes.getSize()));
    }

    /** Every byte of the middle third turned over. */
    Bytes scrambled (Bytes bytes)
    {
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        for (size_t i = bytes.getSize() / 3; i < 2 * bytes.getSize() / 3; ++i)
            data[i] = (juce::uint8) (data[i] ^ (0x5a + i * 31));
        return bytes;
    }

    Bytes withBytes (Bytes bytes, size_t offset, std::initializer_list<juce::uint8> values)
    {
        for (auto v : values)
            static_cast<juce::uint8*> (bytes.getData())[offset++] = v;
        return bytes;
    }

    //==============================================================================

    enum class Outcome { refused, bounded, either };

    // One case: the file's name, how to build it, which outcome the import may have, and what a
    // bounded import must show.
    struct HostileFile
    {
        const char* name;           // with the extension that picks the reader
        std::function<Bytes()> bytes;
        Outcome outcome;
        // Stays −1 where the donor's exact length is not checked.
        int samples = -1;           // bounded: the donor's length
        // Set where a bounded import must also report that the file ends before its audio.
        bool reportsEndingEarly = false;
        juce::int64 sparseSize = 0; // grown to this size with a hole
    };

    /** Real FLAC and Ogg Vorbis files to break, encoded once, when a test first
        asks (the table is built whenever the test program starts). */
    const Bytes& realFlac()
    {
        // Built once on first call and shared by every case that breaks it.
        static const Bytes bytes = [] { juce::FlacAudioFormat format; return encoded (format, 20000, 16, 0); }();
        return bytes;
    }

    const Bytes& realOgg()
    {
        static const Bytes bytes = [] { juce::OggVorbisAudioFormat format; return encoded (format, 20000, 16, 4); }();
        return bytes;
    }

    std::vector<HostileFile> hostileFiles()
    {
        // Captured by value in the AIFF lambdas, so each case builds its own copy of the 44100
        // rate bytes.
        const auto rate = extended (44100);

        std::vector<HostileFile> files = {
            // Channel counts: none, the most we read, and the ones that hang the framework.
            { "channels-0.wav", [] { return simpleWav (1, 0, 44100, 16, zeros (4000)); }, Outcome::refused },
            { "channels-64.wav", [] { return simpleWav (1, 64, 44100, 16, zeros (64 * 2 * 3000)); }, Outcome::bounded, 3000 },
            { "channels-65.wav", [] { return simpleWav (1, 65, 44100, 16, zeros (65 * 2 * 100)); }, Outcome::refused },
            { "channels-1441.wav", [] { return simpleWav (3, 1441, 44100, 32, zeros (1441 * 4 * 4)); }, Outcome::refused },
            { "channels-65535.wav", [] { return simpleWav (1, 65535, 44100, 16, zeros (4000)); }, Outcome::refused },
            { "channels-0.aiff", [] { return simpleAiff (0, 1000, 16, zeros (4000)); }, Outcome::refused },
            { "channels-1441.aiff", [] { return simpleAiff (1441, 4, 32, zeros (1441 * 4 * 4)); }, Outcome::refused },
            { "channels-65535.aiff", [] { return simpleAiff (65535, 1000, 16, zeros (4000)); }, Outcome::refused },

            // Sample sizes no reader of ours takes.
            { "bits-12.wav", [] { return simpleWav (1, 1, 44100, 12, zeros (4000)); }, Outcome::refused },
            { "bits-33.wav", [] { return simpleWav (1, 2, 44100, 33, zeros (4000)); }, Outcome::refused },
            { "bits-64-float.wav", [] { return simpleWav (3, 1, 44100, 64, zeros (8000)); }, Outcome::refused },
            { "bits-16-float.wav", [] { return simpleWav (3, 1, 44100, 16, zeros (4000)); }, Outcome::refused },
            { "bits-33.aiff", [] { return simpleAiff (2, 100, 33, zeros (4000)); }, Outcome::refused },

            // Formats and rates that are not real.
            { "adpcm.wav", [] { return simpleWav (2, 1, 44100, 4, zeros (4000)); }, Outcome::refused },
            { "rate-0.wav", [] { return simpleWav (1, 1, 0, 16, zeros (4000)); }, Outcome::refused },
            { "rate-4GHz.wav", [] { return simpleWav (1, 1, 0xfffffff0u, 16, zeros (4000)); }, Outcome::refused },
            { "rate-nan.aiff", [] { return aiff ([] (auto& out) {
                  // The ten rate bytes are zeros with their first three set by hand rather than
                  // made by extended.
                  chunk (out, "COMM", commBody (1, 100, 16, withBytes (zeros (10), 0, { 0x7f, 0xff, 0xc0 })), true);
                  chunk (out, "SSND", ssndBody (zeros (200)), true); }); }, Outcome::refused },
            { "rate-negative.aiff", [=] { return aiff ([=] (auto& out) {
                  // The 44100 rate with its first byte replaced; the import is expected to refuse
                  // it.
                  chunk (out, "COMM", commBody (1, 100, 16, withBytes (rate, 0, { 0xc0 })), true);
                  chunk (out, "SSND", ssndBody (zeros (200)), true); }); }, Outcome::refused },
            { "ulaw.aiff", [=] { return aiff ([=] (auto& out) {
                  // An AIFF-C (the true passed to aiff) whose compression id names ulaw.
                  chunk (out, "COMM", commBody (1, 100, 16, rate, "ulaw"), true);
                  chunk (out, "SSND", ssndBody (zeros (200)), true); }, true); }, Outcome::refused },
            { "unknown-subformat.wav", [] { return wav ([] (auto& out) {
                  // An extensible format block: tag 0xfffe, an extension size of 22, then valid
                  // bits, channel mask and a 16-byte sub-format id of plain digits and letters.
                  auto body = build ([] (auto& o) { auto f = fmtBody (0xfffe, 2, 44100, 16); o.write (f.getData(), f.getSize());
                                                    o.writeShort (22); o.writeShort (16); o.writeInt (3); o.write ("0123456789abcdef", 16); });
                  chunk (out, "fmt ", body, false);
                  chunk (out, "data", zeros (4000), false); }); }, Outcome::refused },

            // Missing, cut-off and absurdly long data.
            { "no-data.wav", [] { return wav ([] (auto& out) { chunk (out, "fmt ", fmtBody (1, 2, 44100, 16), false); }); }, Outcome::refused },
            { "no-format.wav", [] { return wav ([] (auto& out) { chunk (out, "data", zeros (4000), false); }); }, Outcome::refused },
            { "header-only.wav", [] { return simpleWav (1, 2, 44100, 16, {}, 40000); }, Outcome::refused },
            { "truncated.wav", [] { return simpleWav (1, 2, 44100, 16, zeros (2500 * 4 + 2), 10000 * 4); }, Outcome::bounded, 2500, true },
            { "frames-2^31.wav", [] { return simpleWav (1, 1, 44100, 8, zeros (3000), 0x80000000u); }, Outcome::bounded, 3000, true },
            { "open-ended.wav", [] { return simpleWav (1, 2, 44100, 16, zeros (3000 * 4), 0xffffffffu); }, Outcome::bounded, 3000 },
            { "format-past-end.wav", [] { return wav ([] (auto& out) { chunk (out, "fmt ", 0x7ffffff0u, fmtBody (1, 2, 44100, 16), false); }); }, Outcome::refused },
            { "bits-0-no-ssnd.aiff", [=] { return aiff ([=] (auto& out) { chunk (out, "COMM", commBody (2, 1000, 0, rate), true); }); }, Outcome::refused },
            { "bits-7-no-ssnd.aiff", [=] { return aiff ([=] (auto& out) { chunk (out, "COMM", commBody (1, 1000, 7, rate), true); }); }, Outcome::refused },
            { "no-ssnd.aiff", [=] { return aiff ([=] (auto& out) { chunk (out, "COMM", commBody (2, 1000, 16, rate), true); }); }, Outcome::refused },
            { "frames-2^31.aiff", [] { return simpleAiff (2, 0x80000000u, 16, zeros (3000 * 4)); }, Outcome::bounded, 3000, true },
            { "frames-all-ones.aiff", [] { return simpleAiff (2, 0xffffffffu, 16, zeros (4000 * 4)); }, Outcome::bounded, 4000, true },
            { "truncated.aiff", [] { return cut (simpleAiff (2, 10000, 16, zeros (10000 * 4)), 12 + 8 + 18 + 16 + 2000 * 4 + 1); },
              Outcome::bounded, 2000, true },
            { "ssnd-offset-past-end.aiff", [=] { return aiff ([=] (auto& out) {
                  // The SSND offset points far past the 4000 data bytes.
                  chunk (out, "COMM", commBody (2, 1000, 16, rate), true);
                  chunk (out, "SSND", ssndBody (zeros (4000), 0x7fffffffu), true); }); }, Outcome::refused },

            // Chunks the framework would read into memory or parse as text: skipped,
            // or, where they claim more than the file holds, the walk stops at them.
            { "huge-bext.wav", [] { return wav ([] (auto& out) {
                  // The first chunk claims almost 4 GiB but holds 600 bytes. A walk that stops
                  // there never finds the format or data, hence the refusal.
                  chunk (out, "bext", 0xfffffff0u, zeros (600), false);
                  chunk (out, "fmt ", fmtBody (1, 2, 44100, 16), false);
                  chunk (out, "data", zeros (4000), false); }); }, Outcome::refused },
            { "malformed-text.wav", [] { return wav ([] (auto& out) {
                  chunk (out, "fmt ", fmtBody (1, 2, 44100, 16), false);
                  // A text list whose field declares a negative length and carries bytes that are
                  // not well-formed text.
                  chunk (out, "LIST", build ([] (auto& o) { o.write ("INFOINAM", 8); o.writeInt (-2); o.write ("\xc0\x80\xf8\x88\xff\xfe", 6); }), false);
                  chunk (out, "iXML", Bytes ("<a>\xed\xa0\x80\xc1\xbf</a>", 12), false);
                  // The data holds 3000 × 4 bytes, which is 3000 stereo 16-bit frames, the length
                  // expected.
                  chunk (out, "data", zeros (3000 * 4), false); }); }, Outcome::bounded, 3000 },
            { "chunk-flood.wav", [] { return wav ([] (auto& out) {
                  // Five thousand empty chunks ahead of a valid format and data; the table expects
                  // refusal.
                  for (int i = 0; i < 5000; ++i)
                      chunk (out, "junk", {}, false);
                  chunk (out, "fmt ", fmtBody (1, 2, 44100, 16), false);
                  chunk (out, "data", zeros (4000), false); }); }, Outcome::refused },
            { "chunk-flood.aiff", [=] { return aiff ([=] (auto& out) {
                  for (int i = 0; i < 5000; ++i)
                      chunk (out, "ANNO", {}, true);
                  chunk (out, "COMM", commBody (2, 1000, 16, rate), true);
                  chunk (out, "SSND", ssndBody (zeros (4000)), true); }); }, Outcome::refused },

            // Non-finite float samples become silence.
            { "nan.wav", [] { return simpleWav (3, 1, 44100, 32, floats ({ std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                                                                             3.0e38f, 0.5f }, 1000)); }, Outcome::bounded, 4000 },
            { "nan.aiff", [=] { return aiff ([=] (auto& out) {
                  // Mono 32-bit float in AIFF-C, every data byte 0xff. The import must keep all
                  // 1000 samples and leave them finite.
                  chunk (out, "COMM", commBody (1, 1000, 32, rate, "fl32"), true);
                  chunk (out, "SSND", ssndBody (Bytes (std::vector<juce::uint8> (4000, 0xff).data(), 4000)), true); }, true); },
              Outcome::bounded, 1000 },

            // Broken FLAC and Ogg Vorbis streams.
            { "garbage.flac", [] { return Bytes ("fLaCjunk, not a stream header at all", 36); }, Outcome::refused },
            { "rate-0.flac", [=] { auto b = realFlac(); return withBytes (b, 8 + 10, { 0, 0 }); }, Outcome::refused },
            { "truncated.flac", [=] { return cut (realFlac(), realFlac().getSize() / 3); }, Outcome::either },
            { "scrambled.flac", [=] { return scrambled (realFlac()); }, Outcome::either },
            { "header-only.flac", [=] { return cut (realFlac(), 42); }, Outcome::either },
            { "garbage.ogg", [] { return Bytes ("OggS\0\x02 and then nothing that decodes", 36); }, Outcome::refused },
            { "opus.ogg", [=] { return withBytes (realOgg(), 28, { 'O', 'p', 'u', 's', 'H', 'e' }); }, Outcome::refused },
            { "truncated.ogg", [=] { return cut (realOgg(), realOgg().getSize() / 3); }, Outcome::either },
            { "scrambled.ogg", [=] { return scrambled (realOgg()); }, Outcome::either },
            { "headers-only.ogg", [=] { return cut (realOgg(), 4000); }, Outcome::either },

            // Huge sparse files: the header's claims are not read whole.
            { "sparse.wav", [] { return simpleWav (1, 2, 44100, 16, {}, 0x3ffffff0u); }, Outcome::bounded, maxSamples, false, oneGigabyte },
            { "sparse.aiff", [=] { return aiff ([=] (auto& out) {
                  // The header claims far more frames and SSND bytes than are written. The file is
                  // then grown to 1 GiB with a hole, so the read stops at the donor's limit,
                  // maxSamples.
                  chunk (out, "COMM", commBody (2, 0x0ffffff0u, 16, rate), true);
                  chunk (out, "SSND", 0x3ffffff0u, ssndBody ({}), true); }); }, Outcome::bounded, maxSamples, false, oneGigabyte },
            // A stream header alone, with no length: the framework's reader scans for frames.
            { "sparse.flac", [=] { auto b = withBytes (cut (realFlac(), 42), 4, { 0x80 });
                                   // The first 42 bytes of the real FLAC, with byte 4 set and
                                   // bytes 21 to 25 cleared except the top four bits of byte 21.
                                   return withBytes (b, 8 + 13, { (juce::uint8) (b[8 + 13] & 0xf0), 0, 0, 0, 0 }); },
              Outcome::either, -1, false, oneGigabyte },
            { "sparse.ogg", [] { return zeros (16); }, Outcome::refused, -1, false, oneGigabyte },
        };

        // Every sample size below a byte, in both containers.
        static const char* const wavBits[] = { "bits-0.wav", "bits-1.wav", "bits-2.wav", "bits-3.wav", "bits-4.wav", "bits-5.wav", "bits-6.wav", "bits-7.wav" };
        static const char* const aiffBits[] = { "bits-0.aiff", "bits-1.aiff", "bits-2.aiff", "bits-3.aiff", "bits-4.aiff", "bits-5.aiff", "bits-6.aiff", "bits-7.aiff" };
        // The names come from static arrays, because the case keeps only a const char*, and a name
        // built inside the loop would not outlive it.
        for (int bits = 0; bits < 8; ++bits)
        {
            files.push_back ({ wavBits[bits], [bits] { return simpleWav (1, 2, 44100, bits, zeros (4000)); }, Outcome::refused });
            files.push_back ({ aiffBits[bits], [bits] { return simpleAiff (2, 1000, bits, zeros (4000)); }, Outcome::refused });
        }

        return files;
    }

    class HostileAudioFile : public ::testing::TestWithParam<HostileFile>
    {
    protected:
        void SetUp() override
        {
            // Every case starts from a prepared processor holding a marked donor, so a refused
            // import can be shown to have left it in place.
            processor = makePreparedProcessor();
            installMarkedDonor (processor->engine);
        }

        // Engages the processing, phrase and grain paths and runs twelve 512-sample blocks of a
        // ramp, checking that every block stays finite.
        void expectFiniteProcessing()
        {
            setParameter (*processor, "engage", 1.0f);
            setParameter (*processor, "phraseEngage", 1.0f);
            setParameter (*processor, "grain", 1.0f);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; block < 12; ++block)
            {
                fillRamp (buffer, 0.1f);
                processor->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                {
                    const auto range = buffer.findMinMax (c, 0, 512);
                    ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << "block " << block;
                }
            }
        }

        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor;
    };
}

TEST_P (HostileAudioFile, ImportRefusesWithAReportOrTakesABoundedDonor)
{
    const auto& hostile = GetParam();
    // The file keeps the case's name, whose extension picks the reader.
    const auto file = home.file (hostile.name);

    const auto bytes = hostile.bytes();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // truncate grows the file to sparseSize; the bytes past the written header read as zeros
    // without being stored.
    if (hostile.sparseSize > 0)
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) hostile.sparseSize), 0);

    juce::StringArray reports;
    bool imported = false;
    {
        // The sink exists only for the import, so reports come from it alone.
        FailureNotice::ScopedSink sink ([&] (const juce::String& title, const juce::String& message) { reports.add (title + ": " + message); });
        imported = processor->importDonorFrom (file);
    }

    const auto& donor = processor->engine.getDonor();

    if (! imported)
    {
        // A refusal must come with exactly one "Import failed" report, must keep the marked donor
        // and must leave the processing disengaged.
        EXPECT_NE (hostile.outcome, Outcome::bounded) << reports.joinIntoString ("\n");
        ASSERT_EQ (reports.size(), 1);
        EXPECT_TRUE (reports[0].startsWith ("Import failed: Could not import " + file.getFullPathName() + ": ")) << reports[0];
        EXPECT_TRUE (holdsMarkedDonor (processor->engine));
        EXPECT_FALSE (probe (processor->engine).switches().isEngaged());
    }
    else
    {
        // An accepted import gives a donor of 1 to maxSamples samples, finite and no larger than
        // SampleGuard::maxMagnitude. Its length must also match samples where a case sets it.
        EXPECT_NE (hostile.outcome, Outcome::refused);
        EXPECT_GT ((int) donor.getLength(), 0);
        EXPECT_LE ((int) donor.getLength(), maxSamples);
        if (hostile.samples >= 0)
            EXPECT_EQ ((int) donor.getLength(), hostile.samples);

        for (int c = 0; c < 2; ++c)
        {
            const auto range = donor.getBuffer().findMinMax (c, 0, donor.getLength());
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
            EXPECT_LE (range.getEnd(), SampleGuard::maxMagnitude);
        }

        // An early end must be reported in exactly these words. A bounded case without one must
        // report nothing, and an "either" case may report or not.
        if (hostile.reportsEndingEarly)
        {
            ASSERT_EQ (reports.size(), 1);
            EXPECT_EQ (reports[0], "Import incomplete: " + file.getFullPathName() + " ends before its audio does: only its first "
                                       + juce::String (hostile.samples) + " samples were imported.");
        }
        else if (hostile.outcome == Outcome::bounded)
        {
            EXPECT_TRUE (reports.isEmpty()) << reports[0];
        }
    }

    // Processing must stay finite whichever way the import went.
    expectFiniteProcessing();
}

INSTANTIATE_TEST_SUITE_P (Files, HostileAudioFile, testing::ValuesIn (hostileFiles()),
                          [] (const testing::TestParamInfo<HostileFile>& info)
                          {
                              // Test names may not hold "-", "." or "^", so "frames-2^31.wav"
                              // becomes "frames_2_31_wav".
                              return juce::String (info.param.name).replaceCharacters ("-.^", "___").toStdString();
                          });

TEST (HostileAudioFileTest, WhatIsNotAFileIsRefusedWithoutBeingOpened)
{
    TemporaryHome home;
    auto processor = makePreparedProcessor();

    // Opening a pipe would wait for a writer for ever; a device could never end.
    const auto pipe = home.file ("pipe.wav");
    // A named pipe, mode 0600; the import must refuse it without opening it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = home.file ("folder.aiff");
    ASSERT_TRUE (folder.createDirectory());
    const auto device = home.file ("zero.flac");
    // A link to /dev/zero under a .flac name, which would never reach its end.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));

    // A missing file and an unsupported .mp3 extension join the list. Each must be refused with
    // one report, and no donor is installed, since this processor never got one.
    for (const auto& file : { pipe, folder, device, home.file ("missing.ogg"), home.file ("song.mp3") })
    {
        SCOPED_TRACE (file.getFileName());
        juce::StringArray reports;
        FailureNotice::ScopedSink sink ([&] (const juce::String& title, const juce::String& message) { reports.add (title + ": " + message); });
        EXPECT_FALSE (processor->importDonorFrom (file));
        ASSERT_EQ (reports.size(), 1);
        EXPECT_TRUE (reports[0].startsWith ("Import failed: Could not import " + file.getFullPathName() + ": ")) << reports[0];
        EXPECT_EQ ((int) processor->engine.getDonor().getLength(), 0);
    }
}

TEST (HostileAudioFileTest, ReadsEverySampleFormatAsTheFrameworkReadsTheFileItself)
{
    // Our header in place of the file's must not change a sample: every layout the
    // check lets through, filled with every byte value, read both ways.
    juce::Random random (7);
    // Random bytes from a seeded generator, so every run builds the same files.
    const auto noise = [&random] (size_t numBytes)
    {
        Bytes bytes (numBytes);
        for (size_t i = 0; i < numBytes; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) random.nextInt (256);
        return bytes;
    };

    // The base format block with tag 0xfffe, an extension size of 22, valid bits, a zero channel
    // mask, then a sub-format whose first four bytes are 3 for float or 1 for integer samples,
    // followed by a fixed 12-byte tail.
    const auto extensible = [] (int channels, int bits, bool isFloat)
    {
        return build ([=] (auto& out)
        {
            auto f = fmtBody (0xfffe, channels, 48000, bits);
            out.write (f.getData(), f.getSize());
            out.writeShort (22);
            out.writeShort ((short) bits);
            out.writeInt (0);
            out.writeInt (isFloat ? 3 : 1);
            out.write ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
        });
    };

    // Data sizes follow from the frame count: 700 frames of three 24-bit channels take 700 × 9
    // bytes, and four such channels take 700 × 12.
    const int frames = 700;
    const auto rate = extended (48000);

    struct Case { const char* name; Bytes bytes; };
    const Case cases[] = {
        { "u8.wav",       simpleWav (1, 1, 48000, 8, noise (frames)) },
        { "s16.wav",      simpleWav (1, 2, 48000, 16, noise (frames * 4)) },
        { "s24.wav",      simpleWav (1, 3, 48000, 24, noise (frames * 9)) },
        { "s32.wav",      simpleWav (1, 2, 48000, 32, noise (frames * 8)) },
        { "f32.wav",      simpleWav (3, 2, 48000, 32, noise (frames * 8)) },
        { "ext-f32.wav",  wav ([&] (auto& out) { chunk (out, "fmt ", extensible (2, 32, true), false);
                                                 chunk (out, "data", noise (frames * 8), false); }) },
        { "ext-s24.wav",  wav ([&] (auto& out) { chunk (out, "fmt ", extensible (4, 24, false), false);
                                                 // 33 bytes, an odd length, so the chunk carries a
                                                 // pad byte the reader must step over to reach data.
                                                 chunk (out, "LIST", noise (33), false);
                                                 chunk (out, "data", noise (frames * 12), false); }) },
        { "s8.aiff",      simpleAiff (1, frames, 8, noise (frames)) },
        { "s16.aiff",     simpleAiff (2, frames, 16, noise (frames * 4)) },
        { "s24.aiff",     simpleAiff (3, frames, 24, noise (frames * 9)) },
        { "s32.aifc",     aiff ([&] (auto& out) { chunk (out, "COMM", commBody (2, frames, 32, rate, "NONE"), true);
                                                  chunk (out, "SSND", ssndBody (noise (frames * 8)), true); }, true) },
        { "sowt.aifc",    aiff ([&] (auto& out) { chunk (out, "COMM", commBody (2, frames, 16, rate, "sowt"), true);
                                                  chunk (out, "SSND", ssndBody (noise (frames * 4)), true); }, true) },
        { "fl32.aifc",    aiff ([&] (auto& out) { chunk (out, "COMM", commBody (2, frames, 32, rate, "fl32"), true);
                                                  chunk (out, "SSND", ssndBody (noise (frames * 8)), true); }, true) },
        { "offset.aiff",  aiff ([&] (auto& out) { chunk (out, "COMM", commBody (2, frames, 16, rate), true);
                                                  // Six extra bytes ahead of the samples, declared as
                                                  // the SSND offset so the reader must skip them.
                                                  chunk (out, "SSND", ssndBody (noise (6 + frames * 4), 6), true); }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only ".wav" names pick the WAV reader; ".aiff" and ".aifc" both go to the AIFF reader.
        const auto kind = juce::String (c.name).endsWith (".wav") ? AudioFileHeaderCheck::Kind::wav : AudioFileHeaderCheck::Kind::aiff;
        auto ours = DonorFileReader::read (kind, std::make_unique<juce::MemoryInputStream> (c.bytes, false));
        ASSERT_TRUE (ours.succeeded()) << ours.problem;
        ASSERT_EQ (ours.numSamples, frames);
        EXPECT_FALSE (ours.endsEarly);

        std::unique_ptr<juce::AudioFormat> format;
        if (kind == AudioFileHeaderCheck::Kind::wav)
            format = std::make_unique<juce::WavAudioFormat>();
        else
            format = std::make_unique<juce::AiffAudioFormat>();

        // The true hands the stream to the reference reader, which deletes it.
        std::unique_ptr<juce::AudioFormatReader> reference (format->createReaderFor (new juce::MemoryInputStream (c.bytes, false), true));
        ASSERT_NE (reference, nullptr);
        ASSERT_EQ (reference->lengthInSamples, frames);

        const int numChannels = ours.audio.getNumChannels();
        // Our reader keeps at most two channels, so the four-channel ext-s24 case compares two.
        ASSERT_EQ (numChannels, juce::jmin (2, (int) reference->numChannels));
        juce::AudioBuffer<float> expected (numChannels, frames);
        expected.clear();
        ASSERT_TRUE (reference->read (expected.getArrayOfWritePointers(), numChannels, 0, frames));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The reference samples pass through the same sanitise before comparison, so both
            // sides are judged after the same SampleGuard treatment.
            SampleGuard::sanitise (expected.getWritePointer (ch), frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (ours.audio.getSample (ch, i), expected.getSample (ch, i)) << ch << "/" << i;
        }
    }
}

namespace
{
    /** A file whose reads fail from a given byte on, as a disk error or a file cut
        short while it is read would make them. */
    class FailingStream : public juce::MemoryInputStream
    {
    public:
        FailingStream (const Bytes& bytes, juce::int64 failFrom) : juce::MemoryInputStream (bytes, false), failFrom (failFrom) {}

        int read (void* dest, int numBytes) override
        {
            // Lets through only the bytes before failFrom. From position 900 with failFrom 1000, a
            // 512-byte request gets 100; at or past 1000 every read gets 0.
            const auto allowed = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numBytes, failFrom - getPosition());
            return juce::MemoryInputStream::read (dest, allowed);
        }

    private:
        juce::int64 failFrom;
    };
}

TEST (HostileAudioFileTest, AReadThatFailsPartWayReadsNothing)
{
    // The framework's readers fill what a stream does not bring with silence and
    // report success; the import must not take that silence for the file's audio.
    const auto wavBytes = simpleWav (1, 2, 44100, 16, zeros (4 * 20000));
    const auto& flacBytes = realFlac();

    const std::pair<AudioFileHeaderCheck::Kind, const Bytes*> files[] = {
        { AudioFileHeaderCheck::Kind::wav, &wavBytes }, { AudioFileHeaderCheck::Kind::flac, &flacBytes },
    };

    for (const auto& [kind, bytes] : files)
    {
        SCOPED_TRACE ((int) kind);
        // failFrom is the whole size, so this read never fails and shows that the file on its own
        // reads 20000 samples.
        const auto whole = DonorFileReader::read (kind, std::make_unique<FailingStream> (*bytes, (juce::int64) bytes->getSize()));
        ASSERT_TRUE (whole.succeeded()) << whole.problem;
        EXPECT_EQ (whole.numSamples, 20000);

        // Reads now fail from halfway on; the import must fail with this exact problem and hand
        // back no audio.
        const auto broken = DonorFileReader::read (kind, std::make_unique<FailingStream> (*bytes, (juce::int64) bytes->getSize() / 2));
        EXPECT_FALSE (broken.succeeded());
        EXPECT_EQ (broken.problem, "reading its audio failed");
        EXPECT_EQ (broken.audio.getNumSamples(), 0);
    }
}
