#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Reads and writes the fields of our own binary files (the state blob and user
    presets): little-endian 32-bit integers, the parameter tree as single-line
    UTF-8 XML, and donor records (a sample count of 0, or the count, the channel
    count and raw little-endian float samples, channel after channel).

    Everything read from outside is checked against its limit before it is used.
    Message thread only.
*/
class StateCodec
{
public:
    /** Longest parameter text that is parsed; longer text counts as not parsing. */
    static constexpr size_t maxTextBytes = 64 * 1024;
    /** Most elements a parsed text may open (our own has 21); this also bounds
        how deep the parser recurses. */
    static constexpr int maxTextElements = 128;

    /** The parameters as the framework's single-line XML, declaration included: one
        "PARAM" per parameter, ordered by ID, with its id and current value. */
    static juce::String parameterText (juce::AudioProcessorValueTreeState& state);

    /** Writes the text's UTF-8 byte count and then those bytes (no terminating zero). */
    static void writeText (juce::OutputStream& out, const juce::String& text);

    /** Writes a donor record of buffer's first numSamples (cut to the buffer): the
        count 0 alone when that is not above 0. */
    static void writeDonorRecord (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Parses parameter text (up to its first zero byte; strictly well-formed UTF-8
        only) and, when its root is the state's type (any letter case), applies it
        as applyParameterTree does. Returns true when a tree was applied. */
    static bool applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::MemoryBlock& utf8);

    /** Replaces the parameter state with the values tree holds, matched by "id"
        (the last child of an id counts, and its first "value"). A value that is not
        a number (as OutsideNumber reads text) that is finite and within float
        range gives the parameter its default; parameters the tree leaves out keep
        their values; everything else in the tree is ignored. */
    static void applyParameterTree (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);

    /** True when the framework's parser can take the text safely: within the size
        and element limits (the parameter text's unless given), with no processing
        instruction but the leading declaration, no document type and no character
        reference cut off by the end. */
    static bool isSafeToParse (const char* text, size_t numBytes,
                               size_t maxBytes = maxTextBytes, int maxElements = maxTextElements);

    /** A forward cursor over a block of bytes. */
    class Reader
    {
    public:
        Reader (const void* data, size_t size) noexcept;

        /** True while the read position is before the end. */
        bool bytesRemain() const noexcept       { return position < size; }
        size_t remaining() const noexcept       { return size - position; }

        /** Reads a little-endian int. When fewer than 4 bytes are left it consumes
            them, sets value to 0 and returns false (cut short). */
        bool readInt (int& value) noexcept;

        /** Reads up to numBytes (fewer when the data ends first). */
        juce::MemoryBlock readBytes (size_t numBytes);

        /** Fills dest with up to numSamples floats from the next 4 * numSamples bytes
            (fewer when the data ends first; dest keeps zeros there), sanitised. */
        void readSamples (float* dest, int numSamples) noexcept;

    private:
        const char* data;
        size_t size;
        size_t position = 0;
    };

    /** Reads a donor record. Its empty form (a count cut short or not above 0) gives
        a buffer of no samples. A record that cannot be read (a count above
        SpectralConstants::maxDonorSamples or with nothing after it, a channel count
        missing or not 1 or 2) gives nothing, and no record after it can be found.
        Samples cut short by the end stay zero. */
    static std::optional<juce::AudioBuffer<float>> readDonorRecord (Reader& reader);

private:
    StateCodec() = delete;
};
