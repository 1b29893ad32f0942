#include "AudioFileHeaderCheck.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    using Kind = AudioFileHeaderCheck::Kind;
    using Layout = AudioFileHeaderCheck::Layout;
    using Result = AudioFileHeaderCheck::Result;
    using juce::int64;
    using juce::uint8;
    using juce::uint32;

    const char* const damagedHeader = "its header is damaged";
    const char* const noAudio = "it holds no audio";

    Result refused (const juce::String& problem)
    {
        return { problem, {} };
    }

    /** Reads exactly numBytes at position, or nothing. */
    bool readAt (juce::InputStream& in, int64 position, void* dest, int numBytes)
    {
        return position >= 0 && in.setPosition (position) && in.read (dest, numBytes) == numBytes;
    }

    bool isId (const uint8* bytes, const char* id)
    {
        return std::memcmp (bytes, id, 4) == 0;
    }

    uint32 le16 (const uint8* b) { return (uint32) b[0] | ((uint32) b[1] << 8); }
    uint32 le32 (const uint8* b) { return le16 (b) | (le16 (b + 2) << 16); }
    uint32 be16 (const uint8* b) { return ((uint32) b[0] << 8) | (uint32) b[1]; }
    uint32 be24 (const uint8* b) { return ((uint32) b[0] << 16) | be16 (b + 1); }
    uint32 be32 (const uint8* b) { return (be16 (b) << 16) | be16 (b + 2); }
    juce::uint64 le64 (const uint8* b) { return (juce::uint64) le32 (b) | ((juce::uint64) le32 (b + 4) << 32); }
    juce::uint64 be64 (const uint8* b) { return ((juce::uint64) be32 (b) << 32) | (juce::uint64) be32 (b + 4); }

    /** The checks every kind shares; empty when they pass. */
    juce::String checkChannelsAndRate (int64 numChannels, double sampleRate)
    {
        if (numChannels < 1)
            return damagedHeader;

        if (numChannels > AudioFileHeaderCheck::maxChannels)
            return "it has " + juce::String (numChannels) + " channels, and at most "
                   + juce::String (AudioFileHeaderCheck::maxChannels) + " can be read";

        if (! (sampleRate >= AudioFileHeaderCheck::minSampleRate && sampleRate <= AudioFileHeaderCheck::maxSampleRate))
            return damagedHeader;

        return {};
    }

    juce::String unreadableSamples (int bits)
    {
        return "its " + juce::String (bits) + "-bit samples cannot be read";
    }

    /** Checks a WAV or AIFF sample format (integers of 8, 16, 24 or 32 bits, or
        32-bit floats) and puts it into the layout; empty when it can be read. */
    juce::String setSampleFormat (Layout& layout, int numChannels, int bits, bool floatingPoint, double sampleRate)
    {
        if (auto problem = checkChannelsAndRate (numChannels, sampleRate); problem.isNotEmpty())
            return problem;

        if (floatingPoint ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
            return unreadableSamples (bits);

        layout.numChannels = numChannels;
        layout.bitsPerSample = bits;
        layout.floatingPoint = floatingPoint;
        layout.sampleRate = sampleRate;
        return {};
    }

    /** Frames held, once the format, the data's place and size, and the frames the
        header declares are known. */
    Result withFrames (Layout layout, int64 dataBytes, int64 fileEnd, int64 declaredFrames)
    {
        const auto bytesPerFrame = layout.bytesPerFrame();
        const auto presentBytes = juce::jlimit ((int64) 0, dataBytes, fileEnd - layout.dataStart);
        layout.declaredFrames = declaredFrames;
        layout.numFrames = juce::jmin (presentBytes / bytesPerFrame, declaredFrames);

        if (layout.declaredFrames <= 0)
            return refused (noAudio);

        if (layout.numFrames <= 0)
            return refused ("it ends before its audio begins");

        return { {}, layout };
    }

    /** Walks the chunks from position to walkEnd, each an id, a length (big- or
        little-endian) and a body padded to an even length, giving each to visit
        (id, length, body offset, done) until visit sets done, the next chunk's
        header would pass walkEnd, or maxChunks were walked. Returns visit's
        problem, if it gives one, and a damaged header when maxChunks run out. */
    template <typename Visit>
    juce::String walkChunks (juce::InputStream& in, int64 position, int64 walkEnd, bool bigEndian, Visit&& visit)
    {
        for (int chunk = 0; chunk < AudioFileHeaderCheck::maxChunks; ++chunk)
        {
            uint8 header[8];
            if (position + 8 > walkEnd || ! readAt (in, position, header, 8))
                return {};

            const auto length = bigEndian ? be32 (header + 4) : le32 (header + 4);
            bool done = false;

            if (auto problem = visit (header, length, position + 8, done); problem.isNotEmpty() || done)
                return problem;

            position += 8 + (int64) length + (length & 1);
        }

        return damagedHeader;
    }

    /** Reads the start of a format chunk (up to destSize bytes) that must be at least
        minLength long and lie inside the file. */
    bool readFormatChunk (juce::InputStream& in, int64 body, uint32 length, uint32 minLength, int64 fileEnd,
                          uint8* dest, int destSize)
    {
        return length >= minLength && body + length <= fileEnd
            && readAt (in, body, dest, (int) juce::jmin (length, (uint32) destSize));
    }

    //==============================================================================
    // WAV: RIFF (or RF64 with its ds64 sizes), "WAVE", then chunks of a little-endian
    // size, each padded to an even length. Only "fmt " and "data" are read.

    const uint8 pcmGuid[16]       = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const uint8 floatGuid[16]     = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const uint8 ambisonicGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

    /** Fills the layout from a "fmt " chunk's body; empty when it can be read. */
    juce::String readWavFormat (const uint8* body, uint32 length, Layout& layout)
    {
        const auto tag = le16 (body);
        const auto numChannels = (int) le16 (body + 2);
        const auto sampleRate = (double) le32 (body + 4);
        const auto bits = (int) le16 (body + 14);

        bool floatingPoint = tag == 3;

        if (tag == 0xfffe)
        {
            if (length < 40)
                return damagedHeader;

            const auto* guid = body + 24;
            if (std::memcmp (guid, floatGuid, 16) == 0)
                floatingPoint = true;
            else if (std::memcmp (guid, pcmGuid, 16) != 0 && std::memcmp (guid, ambisonicGuid, 16) != 0)
                return "its audio is compressed in a way that cannot be read";
        }
        else if (tag != 1 && tag != 3)
        {
            return "its audio is compressed in a way that cannot be read";
        }

        layout.littleEndian = true;
        return setSampleFormat (layout, numChannels, bits, floatingPoint, sampleRate);
    }

    Result checkWav (juce::InputStream& in)
    {
        const auto fileEnd = in.getTotalLength();
        uint8 head[12];
        if (! readAt (in, 0, head, 12) || ! isId (head + 8, "WAVE"))
            return refused ("it is not a WAV file");

        const bool rf64 = isId (head, "RF64");
        if (! rf64 && ! isId (head, "RIFF"))
            return refused ("it is not a WAV file");

        // Chunks are walked within the RIFF chunk as it states its size (writers that
        // stream leave 0 there: then to the end of the file); the sample data may run
        // on past it, as the framework reads it.
        const auto riffEnd = 8 + (int64) le32 (head + 4);
        const auto walkEnd = (rf64 || riffEnd < 12) ? fileEnd : juce::jmin (riffEnd, fileEnd);

        int64 position = 12;
        juce::uint64 rf64DataBytes = 0;

        if (rf64)
        {
            uint8 ds64[8 + 28];
            if (! readAt (in, position, ds64, (int) sizeof (ds64)) || ! isId (ds64, "ds64") || le32 (ds64 + 4) < 28)
                return refused (damagedHeader);

            rf64DataBytes = le64 (ds64 + 16);
            position += 8 + (int64) le32 (ds64 + 4) + (le32 (ds64 + 4) & 1);
        }

        Layout layout;
        layout.kind = Kind::wav;
        bool haveFormat = false, haveData = false;
        int64 declaredBytes = 0;

        const auto problem = walkChunks (in, position, walkEnd, false, [&] (const uint8* id, uint32 length, int64 body, bool& done)
        {
            if (isId (id, "fmt "))
            {
                // One format only, and all of it inside the file.
                uint8 format[40] = {};
                if (haveFormat || ! readFormatChunk (in, body, length, 16, fileEnd, format, (int) sizeof (format)))
                    return juce::String (damagedHeader);

                haveFormat = true;
                if (auto formatProblem = readWavFormat (format, length, layout); formatProblem.isNotEmpty())
                    return formatProblem;
            }
            else if (isId (id, "data") && ! haveData)
            {
                haveData = true;
                layout.dataStart = body;

                // RF64 gives the size in ds64, and nothing after the data need be
                // walked; a plain RIFF written by a recorder that never finished says
                // 0xffffffff: the data runs to the end of the file.
                if (rf64 && length == 0xffffffff)
                {
                    declaredBytes = (int64) juce::jmin (rf64DataBytes, (juce::uint64) std::numeric_limits<int64>::max());
                    done = true;
                }
                else if (length == 0xffffffff)
                {
                    declaredBytes = juce::jmax ((int64) 0, fileEnd - body);
                }
                else
                {
                    declaredBytes = length;
                }
            }

            done = done || (haveFormat && haveData);
            return juce::String();
        });

        if (problem.isNotEmpty() || ! haveFormat)
            return refused (problem.isNotEmpty() ? problem : juce::String (damagedHeader));

        if (! haveData)
            return refused (noAudio);

        return withFrames (layout, declaredBytes, fileEnd, declaredBytes / layout.bytesPerFrame());
    }

    //==============================================================================
    // AIFF and AIFF-C: FORM, "AIFF" or "AIFC", then chunks of a big-endian size,
    // each padded to an even length. Only "COMM" and "SSND" are read.

    /** An 80-bit IEEE extended number, as AIFF stores its sample rate; NaN when it
        is negative or not finite. */
    double extendedToDouble (const uint8* bytes)
    {
        const auto exponent = (int) (be16 (bytes) & 0x7fff);
        if ((bytes[0] & 0x80) != 0 || exponent == 0x7fff)
            return std::numeric_limits<double>::quiet_NaN();

        return std::ldexp ((double) be64 (bytes + 2), exponent - 16383 - 63);
    }

    /** Fills the layout from a "COMM" chunk's body; empty when it can be read. */
    juce::String readAiffFormat (const uint8* body, uint32 length, bool isAiffC, Layout& layout)
    {
        const auto numChannels = (int) (juce::int16) be16 (body);
        const auto bits = (int) (juce::int16) be16 (body + 6);
        const auto sampleRate = extendedToDouble (body + 8);

        layout.littleEndian = false;
        layout.floatingPoint = false;

        // An AIFF-C COMM too short for a compression type is read as plain big-endian PCM.
        if (isAiffC && length >= 22)
        {
            const auto* type = body + 18;

            if (isId (type, "sowt"))
                layout.littleEndian = true;
            else if (isId (type, "fl32") || isId (type, "FL32"))
                layout.floatingPoint = true;
            else if (! isId (type, "NONE") && ! isId (type, "twos"))
                return "its audio is compressed in a way that cannot be read";
        }

        return setSampleFormat (layout, numChannels, bits, layout.floatingPoint, sampleRate);
    }

    Result checkAiff (juce::InputStream& in)
    {
        const auto fileEnd = in.getTotalLength();
        uint8 head[12];
        if (! readAt (in, 0, head, 12) || ! isId (head, "FORM"))
            return refused ("it is not an AIFF file");

        const bool isAiffC = isId (head + 8, "AIFC");
        if (! isAiffC && ! isId (head + 8, "AIFF"))
            return refused ("it is not an AIFF file");

        const auto formEnd = 8 + (int64) be32 (head + 4);
        const auto walkEnd = formEnd < 12 ? fileEnd : juce::jmin (formEnd, fileEnd);

        Layout layout;
        layout.kind = Kind::aiff;
        bool haveFormat = false, haveData = false;
        int64 declaredBytes = 0, commFrames = 0;

        const auto problem = walkChunks (in, 12, walkEnd, true, [&] (const uint8* id, uint32 length, int64 body, bool& done)
        {
            if (isId (id, "COMM"))
            {
                uint8 format[22] = {};
                if (haveFormat || ! readFormatChunk (in, body, length, 18, fileEnd, format, (int) sizeof (format)))
                    return juce::String (damagedHeader);

                haveFormat = true;
                commFrames = be32 (format + 2);
                if (auto formatProblem = readAiffFormat (format, length, isAiffC, layout); formatProblem.isNotEmpty())
                    return formatProblem;
            }
            else if (isId (id, "SSND") && ! haveData)
            {
                // An offset to the first frame, a block size, then the frames.
                uint8 offsets[8];
                if (length < 8 || ! readAt (in, body, offsets, 8) || be32 (offsets) > length - 8)
                    return juce::String (damagedHeader);

                haveData = true;
                layout.dataStart = body + 8 + be32 (offsets);
                declaredBytes = (int64) (length - 8 - be32 (offsets));
            }

            done = haveFormat && haveData;
            return juce::String();
        });

        if (problem.isNotEmpty() || ! haveFormat)
            return refused (problem.isNotEmpty() ? problem : juce::String (damagedHeader));

        // A file without frames may leave out its SSND chunk; one with frames may not.
        if (! haveData)
            return refused (commFrames == 0 ? noAudio : "its audio data is missing");

        return withFrames (layout, declaredBytes, fileEnd, commFrames);
    }

    //==============================================================================
    // FLAC: an optional ID3v2 tag, "fLaC", then STREAMINFO as the first metadata block.

    Result checkFlac (juce::InputStream& in)
    {
        int64 position = 0;
        uint8 id3[10];

        if (readAt (in, 0, id3, 10) && std::memcmp (id3, "ID3", 3) == 0)
        {
            // The tag's size is four 7-bit bytes; a footer adds ten more.
            const auto size = ((int64) (id3[6] & 0x7f) << 21) | ((id3[7] & 0x7f) << 14) | ((id3[8] & 0x7f) << 7) | (id3[9] & 0x7f);
            position = 10 + size + ((id3[5] & 0x10) != 0 ? 10 : 0);
        }

        uint8 head[4 + 4 + 34];
        if (! readAt (in, position, head, (int) sizeof (head)) || ! isId (head, "fLaC"))
            return refused ("it is not a FLAC file");

        const auto* info = head + 8;
        if ((head[4] & 0x7f) != 0 || be24 (head + 5) != 34)
            return refused (damagedHeader);

        const auto maxBlockSize = be16 (info + 2);
        const auto sampleRate = (double) (be24 (info + 10) >> 4);
        const auto numChannels = (int) ((info[12] >> 1) & 0x07) + 1;
        const auto bits = (int) ((((uint32) info[12] & 0x01) << 4) | (info[13] >> 4)) + 1;

        if (maxBlockSize < 16)
            return refused (damagedHeader);

        if (auto problem = checkChannelsAndRate (numChannels, sampleRate); problem.isNotEmpty())
            return refused (problem);

        if (bits < 4)
            return refused (unreadableSamples (bits));

        return {};
    }

    //==============================================================================
    // Ogg Vorbis: the first page opens the stream and carries the Vorbis
    // identification header, whole.

    Result checkOgg (juce::InputStream& in)
    {
        uint8 page[27];
        if (! readAt (in, 0, page, 27) || ! isId (page, "OggS"))
            return refused ("it is not an Ogg file");

        if (page[4] != 0 || (page[5] & 0x02) == 0 || page[26] == 0)
            return refused (damagedHeader);

        uint8 segments[255];
        uint8 ident[30];
        const int numSegments = page[26];
        if (! readAt (in, 27, segments, numSegments) || segments[0] < 30
            || ! readAt (in, 27 + numSegments, ident, 30))
            return refused (damagedHeader);

        if (ident[0] != 1 || std::memcmp (ident + 1, "vorbis", 6) != 0)
            return refused ("its audio is not Ogg Vorbis and cannot be read");

        if (le32 (ident + 7) != 0)
            return refused (damagedHeader);

        if (auto problem = checkChannelsAndRate (ident[11], (double) le32 (ident + 12)); problem.isNotEmpty())
            return refused (problem);

        return {};
    }
}

AudioFileHeaderCheck::Result AudioFileHeaderCheck::check (Kind kind, juce::InputStream& file)
{
    switch (kind)
    {
        case Kind::wav:  return checkWav (file);
        case Kind::aiff: return checkAiff (file);
        case Kind::flac: return checkFlac (file);
        case Kind::ogg:  return checkOgg (file);
    }

    return refused (damagedHeader);
}
