/*
 * Builds the stream a framework audio reader is given in place of a file, either as a written WAV
 * or AIFF-C header followed by the checked file's sample region, or as a file's first bytes with
 * no header. The two factory functions work out the header bytes and the region's bounds, and read
 * maps this stream's positions onto them: positions below the header size come from the memory
 * block, and the rest come from source at regionStart plus the distance past the header.
 * setPosition only clamps the position, and the source is moved at each region read, so seeks cost
 * nothing. A short region read sets failed, which stops further region reads and makes the stream
 * exhausted.
 */
#include "CheckedAudioStream.h"

#include <cstring>

namespace
{
    using Layout = AudioFileHeaderCheck::Layout;

    /** A RIFF WAVE header: a 16-byte "fmt " chunk, then "data" of dataBytes. */
    juce::MemoryBlock wavHeader (const Layout& layout, juce::int64 dataBytes)
    {
        // Channels times whole bytes per sample: 2 channels of 24 bits give 6. This value feeds
        // the byte-rate and block-align fields.
        const auto bytesPerFrame = layout.bytesPerFrame();
        const auto sampleRate = juce::roundToInt (layout.sampleRate);

        juce::MemoryBlock header;
        juce::MemoryOutputStream out (header, false);
        out.write ("RIFF", 4);
        // The RIFF size counts everything after itself: "WAVE" (4), the fmt chunk's header and
        // body (8 + 16), the data chunk's header (8) and the samples. For 1000 stereo 16-bit
        // frames, 4000 data bytes give 4036.
        out.writeInt ((int) (4 + (8 + 16) + 8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        // Format tag 3 marks IEEE floats and 1 marks integer PCM; writeShort writes little-endian,
        // as RIFF needs.
        out.writeShort ((short) (layout.floatingPoint ? 3 : 1));
        out.writeShort ((short) layout.numChannels);
        out.writeInt (sampleRate);
        // The byte rate, for example 44100 Hz times 4 bytes per frame, which gives 176400.
        out.writeInt (sampleRate * bytesPerFrame);
        out.writeShort ((short) bytesPerFrame);
        out.writeShort ((short) layout.bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        out.flush();
        return header;
    }

    /** An AIFF-C header: "COMM" with the compression type, then "SSND" of dataBytes. */
    juce::MemoryBlock aiffHeader (const Layout& layout, juce::int64 numFrames, juce::int64 dataBytes)
    {
        // The rate as an 80-bit extended number: a biased exponent, then a 64-bit
        // mantissa whose top bit is set. Rates are whole numbers here, as the
        // framework's reader takes them.
        const auto sampleRate = (juce::uint64) juce::roundToInt (layout.sampleRate);
        // The exponent ends as the index of the rate's highest set bit: 44100 lies between 2^15
        // and 2^16, so the exponent is 15.
        int exponent = 0;
        while ((sampleRate >> (exponent + 1)) != 0)
            ++exponent;

        // Floats are marked "fl32", little-endian integers "sowt", and big-endian integers "NONE".
        const char* compression = layout.floatingPoint ? "fl32" : (layout.littleEndian ? "sowt" : "NONE");

        juce::MemoryBlock header;
        juce::MemoryOutputStream out (header, false);
        out.write ("FORM", 4);
        // The FORM size counts "AIFC" (4), the COMM chunk's header and body (8 + 22), the SSND
        // header with its offset and block-size fields (8 + 8), and the samples.
        out.writeIntBigEndian ((int) (4 + (8 + 22) + (8 + 8) + dataBytes));
        out.write ("AIFCCOMM", 8);
        // A body of 22 bytes: channels 2, frames 4, bits 2, the 10-byte rate, and the 4-byte
        // compression type.
        out.writeIntBigEndian (22);
        out.writeShortBigEndian ((short) layout.numChannels);
        out.writeIntBigEndian ((int) numFrames);
        out.writeShortBigEndian ((short) layout.bitsPerSample);
        // The exponent is biased by 16383, so a rate of 44100 writes 16398.
        out.writeShortBigEndian ((short) (16383 + exponent));
        // The shift puts the rate's top bit in bit 63: 44100 is shifted left by 48.
        out.writeInt64BigEndian ((juce::int64) (sampleRate << (63 - exponent)));
        out.write (compression, 4);
        out.write ("SSND", 4);
        // The SSND size counts its two 4-byte fields as well as the samples.
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeIntBigEndian (0);   // offset to the first frame
        out.writeIntBigEndian (0);   // block size
        out.flush();
        return header;
    }
}

std::unique_ptr<CheckedAudioStream> CheckedAudioStream::forCheckedFile (const Layout& layout, juce::int64 numFrames,
                                                                        std::unique_ptr<juce::InputStream> file)
{
    // The caller must ask for no more frames than the check found in the file.
    jassert (numFrames >= 0 && numFrames <= layout.numFrames);
    const auto dataBytes = numFrames * layout.bytesPerFrame();

    // Every kind other than aiff gets the RIFF header.
    auto header = layout.kind == AudioFileHeaderCheck::Kind::aiff ? aiffHeader (layout, numFrames, dataBytes)
                                                                   : wavHeader (layout, dataBytes);
    return std::unique_ptr<CheckedAudioStream> (new CheckedAudioStream (std::move (header), std::move (file),
                                                                        layout.dataStart, dataBytes));
}

std::unique_ptr<CheckedAudioStream> CheckedAudioStream::forFirstBytes (std::unique_ptr<juce::InputStream> file, juce::int64 maxBytes)
{
    // The region is the file's length capped at maxBytes; a negative total length gives an empty
    // region.
    const auto length = juce::jlimit ((juce::int64) 0, maxBytes, file->getTotalLength());
    // With no header and regionStart 0, positions here are the file's own positions.
    return std::unique_ptr<CheckedAudioStream> (new CheckedAudioStream ({}, std::move (file), 0, length));
}

CheckedAudioStream::CheckedAudioStream (juce::MemoryBlock headerToUse, std::unique_ptr<juce::InputStream> file,
                                        juce::int64 start, juce::int64 length)
    : header (std::move (headerToUse)), source (std::move (file)), regionStart (start), regionLength (length)
{
}

juce::int64 CheckedAudioStream::getTotalLength()
{
    return (juce::int64) header.getSize() + regionLength;
}

bool CheckedAudioStream::isExhausted()
{
    // The FLAC decoder asks again for as long as a read brings nothing and the
    // stream is not exhausted: after a failed read, nothing more will come.
    return failed || position >= getTotalLength();
}

int CheckedAudioStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    const auto headerSize = (juce::int64) header.getSize();
    // The read is capped by what is left: at the end, or when maxBytesToRead is negative, wanted
    // is 0 and nothing is copied.
    const auto wanted = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, maxBytesToRead), getTotalLength() - position);
    int done = 0;

    // The header bytes are served first, so a read that spans the boundary is filled from both
    // parts in order.
    if (position < headerSize && wanted > 0)
    {
        const auto fromHeader = (int) juce::jmin ((juce::int64) wanted, headerSize - position);
        std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) fromHeader);
        position += fromHeader;
        done += fromHeader;
    }

    // Once failed is set, a read brings only header bytes and the region is never touched again.
    if (done < wanted && ! failed)
    {
        const int fromRegion = wanted - done;
        int got = 0;

        // The source is moved here on every region read, because setPosition and header reads
        // leave it where it was. If this move fails, got stays 0 and the read counts as short.
        if (source->setPosition (regionStart + (position - headerSize)))
            got = juce::jmax (0, source->read (dest + done, fromRegion));

        // Any shortfall counts, whether it comes from a read error or from a file that ends sooner
        // than its region.
        if (got < fromRegion)
            failed = true;

        position += got;
        done += got;
    }

    return done;
}

juce::int64 CheckedAudioStream::getPosition()
{
    return position;
}

bool CheckedAudioStream::setPosition (juce::int64 newPosition)
{
    // Any position is accepted and clamped to 0 .. total length; the source is only moved at the
    // next read.
    position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
    return true;
}
