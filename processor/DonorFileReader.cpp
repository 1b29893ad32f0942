/*
 * Reads a donor file's start into a float buffer after a series of steps, each of which can refuse
 * it: the extension, existence, a regular-file test, opening the file, the strict header check,
 * the framework reader's own report, and the read itself. Each refusal returns a Result that holds
 * only the problem text. WAV and AIFF reach the reader as a CheckedAudioStream of a written header
 * and at most maxDonorSamples frames, while FLAC and Ogg reach it as their first maxEncodedBytes.
 * The reader owns that view, and a raw pointer is kept so that readFailed can be asked afterwards.
 * The samples are sanitised before they are returned.
 */
#include "DonorFileReader.h"
#include "CheckedAudioStream.h"
#include "SampleGuard.h"
#include "engine/SpectralConstants.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace
{
    using Kind = AudioFileHeaderCheck::Kind;
    using Result = DonorFileReader::Result;

    Result failure (const juce::String& problem)
    {
        Result result;
        result.problem = problem;
        return result;
    }

    std::unique_ptr<juce::AudioFormat> formatFor (Kind kind)
    {
        switch (kind)
        {
            case Kind::wav:  return std::make_unique<juce::WavAudioFormat>();
            case Kind::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case Kind::flac: return std::make_unique<juce::FlacAudioFormat>();
            case Kind::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
        }

        // Only a value outside the four listed kinds reaches this line, and it gives an empty
        // pointer.
        return {};
    }

    /** What the reader reports, checked again before it reads: its FLAC reader
        shifts samples by 32 minus the bits, and a length of 0 or less is no audio. */
    juce::String checkReader (const juce::AudioFormatReader& reader)
    {
        // The rate test is written as a negated range, so a NaN rate, for which both comparisons
        // are false, is refused as well.
        if (reader.numChannels < 1 || reader.numChannels > (unsigned int) AudioFileHeaderCheck::maxChannels
            || reader.bitsPerSample < 1 || reader.bitsPerSample > 32
            || ! (reader.sampleRate >= AudioFileHeaderCheck::minSampleRate && reader.sampleRate <= AudioFileHeaderCheck::maxSampleRate))
            return "its header is damaged";

        if (reader.lengthInSamples <= 0)
            return "it holds no audio";

        return {};
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        // stat follows symbolic links, so a link to an ordinary file passes and a link to a pipe
        // or device does not.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
}

std::optional<AudioFileHeaderCheck::Kind> DonorFileReader::kindOf (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    // The extension is lowercased first, so "Take.WAV" matches ".wav".
    if (extension == ".wav" || extension == ".bwf")   return Kind::wav;
    if (extension == ".aiff" || extension == ".aif")  return Kind::aiff;
    if (extension == ".flac")                          return Kind::flac;
    if (extension == ".ogg")                           return Kind::ogg;
    return {};
}

DonorFileReader::Result DonorFileReader::read (const juce::File& file)
{
    const auto kind = kindOf (file);
    if (! kind.has_value())
        return failure ("only WAV, AIFF, FLAC and Ogg Vorbis files can be read");

    if (! file.exists())
        return failure ("the file does not exist");

    if (! isRegularFile (file))
        return failure ("it is not an ordinary file");

    std::unique_ptr<juce::InputStream> stream (file.createInputStream());
    if (stream == nullptr)
        return failure ("the file cannot be opened");

    return read (*kind, std::move (stream));
}

DonorFileReader::Result DonorFileReader::read (Kind kind, std::unique_ptr<juce::InputStream> stream)
{
    // The check reads the stream from its start and fills the layout for WAV and AIFF only.
    const auto check = AudioFileHeaderCheck::check (kind, *stream);
    if (! check.passed())
        return failure (check.problem);

    const bool isPcmFile = kind == Kind::wav || kind == Kind::aiff;
    const auto& layout = check.layout;
    // For a WAV file of 20,000 frames with a cap above that, 20,000 are wanted. For FLAC and Ogg
    // the layout holds no frame count, so the cap is used as it stands.
    const auto framesWanted = isPcmFile ? juce::jmin (layout.numFrames, (juce::int64) SpectralConstants::maxDonorSamples)
                                        : (juce::int64) SpectralConstants::maxDonorSamples;

    auto view = isPcmFile ? CheckedAudioStream::forCheckedFile (layout, framesWanted, std::move (stream))
                          : CheckedAudioStream::forFirstBytes (std::move (stream), maxEncodedBytes);
    // The pointer stays valid while the reader lives, because the reader deletes the view only
    // when it is destroyed or fails to open.
    const auto* checkedView = view.get();

    // The reader owns the view from here, and deletes it when it cannot open it.
    std::unique_ptr<juce::AudioFormatReader> reader (formatFor (kind)->createReaderFor (view.release(), true));
    if (reader == nullptr)
        return failure (isPcmFile ? "its header is damaged" : "its audio data is damaged");

    if (auto problem = checkReader (*reader); problem.isNotEmpty())
        return failure (problem);

    Result result;
    // Files with more than two channels have only their first two read.
    const auto numChannels = (int) juce::jmin (reader->numChannels, 2u);
    // The smaller of the reader's length and the frames wanted: a reader that reports 5,000 frames
    // under a larger cap gives 5,000.
    result.numSamples = (int) juce::jmin (reader->lengthInSamples, framesWanted);
    result.audio.setSize (numChannels, result.numSamples);
    // The buffer is zeroed, so any frames the reader leaves unwritten are silence.
    result.audio.clear();

    // The reader can report success after a short read, so the view's own flag is checked as well.
    if (! reader->read (result.audio.getArrayOfWritePointers(), numChannels, 0, result.numSamples)
        || checkedView->readFailed())
        return failure ("reading its audio failed");

    // Float files can carry NaN, infinity or absurd values, which would never leave
    // the playback and analysis state.
    for (int channel = 0; channel < numChannels; ++channel)
        SampleGuard::sanitise (result.audio.getWritePointer (channel), result.numSamples);

    // If the header declares 100,000 frames, the file holds 60,000 and the cap is above both, this
    // is true. If both counts reach the cap, it is false.
    result.endsEarly = isPcmFile && layout.numFrames < juce::jmin (layout.declaredFrames, (juce::int64) SpectralConstants::maxDonorSamples);
    return result;
}
