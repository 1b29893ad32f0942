#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The MIDI messages the voices play, read from raw bytes in place.

    Note-on and note-off (a note-on at velocity 0 included), controller 123 "all
    notes off" and controller 120 "all sound off", on any channel (the voices
    ignore channels), and one private system-exclusive message that stands for
    the CLAP shell's choke of a single key, which plain MIDI cannot say.
    Everything else is none of the voices' business.
*/
namespace NoteMessages
{
    /** What a message asks of the voices. */
    enum class Kind : juce::uint8
    {
        none,
        noteOn,         // start a voice
        noteOff,        // release the voice holding the key (ignored while latched)
        choke,          // silence every voice holding the key at once, latched or not
        releaseAll,     // release every voice, latched ones too (CC 123)
        silenceAll      // silence every voice at once (CC 120)
    };

    struct Message
    {
        Kind kind = Kind::none;
        juce::uint8 note = 0;       // 0..127, for noteOn, noteOff and choke
        juce::uint8 velocity = 0;   // 1..127, for noteOn
    };

    /** What the bytes of one message ask; Kind::none for anything else. */
    Message read (const juce::uint8* data, int numBytes) noexcept;

    /** True for every kind that ends a voice rather than starting one. */
    constexpr bool endsVoices (Kind kind) noexcept   { return kind != Kind::none && kind != Kind::noteOn; }

    /** The private message for a choke of one key (0..127). */
    std::array<juce::uint8, 6> chokeMessage (int key) noexcept;
}
