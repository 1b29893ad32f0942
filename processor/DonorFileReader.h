#pragma once

#include "AudioFileHeaderCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

/** Reads the start of an audio file as donor audio: the first
    SpectralEngine::maxDonorSamples frames of its first two channels, at the
    file's own rate (no resampling), finite and within SampleGuard's range.

    The kind of file goes by its extension, as the framework's format manager
    takes it: WAV (".wav", ".bwf"), AIFF (".aiff", ".aif"), FLAC (".flac") and
    Ogg Vorbis (".ogg"). Only regular files are opened (a pipe or a device could
    block or never end). AudioFileHeaderCheck checks the file before the
    framework's reader sees it, through CheckedAudioStream, and the reader's
    own channel count, sample size, rate and length are checked again before a
    sample is read. Nothing is sized by what the file claims beyond the donor's
    two channels of maxDonorSamples.

    Message thread (it reads files); keeps nothing between calls.
*/
class DonorFileReader
{
public:
    /** Most bytes of a FLAC or Ogg Vorbis file its reader is shown: the first
        maxDonorSamples frames of any real stream fit well inside (eight channels
        of 32-bit FLAC, stored verbatim, take 7 MB). */
    static constexpr juce::int64 maxEncodedBytes = 64 * 1024 * 1024;

    struct Result
    {
        /** min (channels, 2) channels of numSamples samples; empty when nothing was read. */
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        /** Why nothing was read, in words that follow "Could not import <file>: ";
            empty when audio was read. */
        juce::String problem;
        /** Audio was read, but the file ends before the frames its header promises
            within the donor's reach: only the frames it holds were read. */
        bool endsEarly = false;

        bool succeeded() const noexcept { return problem.isEmpty(); }
    };

    /** Reads the file chosen for import. */
    static Result read (const juce::File& file);

    /** Reads a stream of the given kind (what read does once the file is open). */
    static Result read (AudioFileHeaderCheck::Kind kind, std::unique_ptr<juce::InputStream> stream);

    /** The kind of file its extension names (any letter case), or none. */
    static std::optional<AudioFileHeaderCheck::Kind> kindOf (const juce::File& file);

private:
    DonorFileReader() = delete;
};
