#pragma once

#include <juce_core/juce_core.h>

/** Checks the header of an audio file strictly, before any framework reader sees it.

    The framework's WAV and AIFF readers trust their headers: a frame over 5,760
    bytes makes them loop for ever, an AIFF of under 8 bits without sample data
    divides by zero, metadata chunks are allocated at the size they claim and
    their text goes through a UTF-8 conversion that overruns on malformed bytes.
    So a WAV or AIFF file is walked here chunk by chunk, only its format and its
    sample data are taken, and the framework is later shown a header of our own
    (CheckedAudioStream) instead of the file's. FLAC and Ogg Vorbis files are
    decoded by their own libraries, which check their streams; here only their
    signature and stream header are checked, so that no stranger file reaches them.

    Limits, beyond which no real file goes: 1 to maxChannels channels; integer
    samples of 8, 16, 24 or 32 bits or 32-bit floats (WAV, AIFF), 4 to 32 bits
    (FLAC); a sample rate from minSampleRate to maxSampleRate.

    Reads only through the stream given; allocates nothing by what the file claims.
*/
class AudioFileHeaderCheck
{
public:
    enum class Kind { wav, aiff, flac, ogg };

    /** Most channels a file may have: a frame then stays far inside what the
        framework's readers can take, and reading a donor's worth of frames stays
        quick. */
    static constexpr int maxChannels = 64;
    /** Sample rates outside this range (Hz) come from no real recording. */
    static constexpr double minSampleRate = 8.0;
    static constexpr double maxSampleRate = 1.0e6;
    /** Most chunks walked before the format and sample data must have been found;
        real files have a handful. */
    static constexpr int maxChunks = 1024;

    /** How the samples of a checked WAV or AIFF file are stored, and where. */
    struct Layout
    {
        Kind kind = Kind::wav;
        int numChannels = 0;                 // 1 .. maxChannels
        int bitsPerSample = 0;               // 8, 16, 24 or 32
        bool floatingPoint = false;          // 32-bit IEEE floats
        bool littleEndian = true;            // WAV, and AIFF-C "sowt"
        double sampleRate = 0.0;             // Hz, minSampleRate .. maxSampleRate
        juce::int64 dataStart = 0;           // byte offset of the first frame
        juce::int64 numFrames = 0;           // whole frames the file holds
        juce::int64 declaredFrames = 0;      // whole frames the header says it holds

        int bytesPerFrame() const noexcept   { return numChannels * (bitsPerSample / 8); }
    };

    struct Result
    {
        /** Why the file is refused, in words that follow "Could not import <file>: ";
            empty when it passed. */
        juce::String problem;
        /** WAV and AIFF only: where the samples are. */
        Layout layout;

        bool passed() const noexcept { return problem.isEmpty(); }
    };

    /** Checks the stream, read from its start, as a file of the given kind. */
    static Result check (Kind kind, juce::InputStream& file);

private:
    AudioFileHeaderCheck() = delete;
};
