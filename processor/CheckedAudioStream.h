#pragma once

#include "AudioFileHeaderCheck.h"

#include <memory>

/** What a framework audio reader is given in place of a file: a header of our own,
    then one region of the file, and nothing past it.

    A checked WAV or AIFF file is shown as a plain header written from its checked
    layout (format and sample data only: no metadata chunk reaches the framework)
    followed by the frames to be read. A FLAC or Ogg Vorbis file is shown as its
    first bytes, so that its reader, which may scan a FLAC file for its length or
    search an Ogg file from its end, never has more than that to go through.

    A read of the region that brings fewer bytes than the region holds (a read
    error, or a file cut short since it was checked) is remembered, since the
    framework's readers fill such gaps with silence and report success; from then
    on the stream is exhausted and brings nothing, since the FLAC decoder would
    otherwise ask again for ever.
*/
class CheckedAudioStream : public juce::InputStream
{
public:
    /** The checked layout's frames 0 to numFrames - 1 under a header of our own;
        numFrames must be within the frames the layout holds. */
    static std::unique_ptr<CheckedAudioStream> forCheckedFile (const AudioFileHeaderCheck::Layout& layout, juce::int64 numFrames,
                                                               std::unique_ptr<juce::InputStream> file);

    /** The file's first maxBytes bytes (all of it when shorter), as they are. */
    static std::unique_ptr<CheckedAudioStream> forFirstBytes (std::unique_ptr<juce::InputStream> file, juce::int64 maxBytes);

    /** True once a read of the region brought fewer bytes than it holds. */
    bool readFailed() const noexcept { return failed; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    CheckedAudioStream (juce::MemoryBlock header, std::unique_ptr<juce::InputStream> file,
                        juce::int64 regionStart, juce::int64 regionLength);

    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 regionStart = 0;     // byte offset of the region in the file
    juce::int64 regionLength = 0;    // bytes
    juce::int64 position = 0;        // in this stream: header, then region
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (CheckedAudioStream)
};
