/*
 * Sorts raw MIDI bytes into the kinds the voices act on without copying them, and builds the
 * six-byte choke message that read recognises. read tests the exact choke form first, then looks
 * only at the first byte's upper nibble, so the channel nibble is ignored.
 */
#include "NoteMessages.h"

#include <algorithm>
#include <iterator>

namespace
{
    constexpr juce::uint8 allSoundOff = 120;
    constexpr juce::uint8 allNotesOff = 123;

    // System exclusive under the non-commercial ID 0x7D, then "QC" (choke) and the key.
    constexpr juce::uint8 chokeHeader[] = { 0xf0, 0x7d, 'Q', 'C' };
}

namespace NoteMessages
{
    Message read (const juce::uint8* data, int numBytes) noexcept
    {
        // Anything under three bytes, such as a two-byte program change, is Kind::none.
        if (data == nullptr || numBytes < 3)
            return {};

        // A choke must be exactly six bytes: the header, a key under 0x80 and a closing 0xf7.
        if (numBytes == 6 && std::equal (std::begin (chokeHeader), std::end (chokeHeader), data)
            && data[4] < 0x80 && data[5] == 0xf7)
            return { Kind::choke, data[4], 0 };

        const int status = data[0] & 0xf0;
        // The data bytes are masked to 7 bits, so a stray top bit still gives a value of 0..127.
        const auto data1 = (juce::uint8) (data[1] & 0x7f);
        const auto data2 = (juce::uint8) (data[2] & 0x7f);

        // A note-on at velocity 0 fails this test and is read as a note-off below.
        if (status == 0x90 && data2 > 0)
            return { Kind::noteOn, data1, data2 };

        if (status == 0x80 || status == 0x90)
            return { Kind::noteOff, data1, 0 };

        if (status == 0xb0 && data1 == allNotesOff)
            return { Kind::releaseAll, 0, 0 };

        if (status == 0xb0 && data1 == allSoundOff)
            return { Kind::silenceAll, 0, 0 };

        return {};
    }

    std::array<juce::uint8, 6> chokeMessage (int key) noexcept
    {
        // The key is clamped, so 200 becomes 127 and -1 becomes 0.
        return { chokeHeader[0], chokeHeader[1], chokeHeader[2], chokeHeader[3],
                 (juce::uint8) juce::jlimit (0, 127, key), 0xf7 };
    }
}
