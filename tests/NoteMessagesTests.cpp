/*
 * Checks that NoteMessages::read sorts raw MIDI byte runs into the kinds the voices act on, and
 * gives Kind::none for every other message, for runs that are too short, and for a choke run
 * missing its last byte. The choke bytes come from chokeMessage, so the choke cases depend on it
 * producing exactly what read accepts.
 */
#include "processor/NoteMessages.h"

#include <gtest/gtest.h>

#include <vector>

TEST (NoteMessages, EachMessageTheVoicesPlayAndNothingElse)
{
    using Kind = NoteMessages::Kind;
    // Built for note 64, so the "choke" case must read back 64, and the copy that drops the final
    // byte (end - 1) must be refused.
    const auto choke = NoteMessages::chokeMessage (64);

    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        Kind kind;
        int note;
    };

    const Case cases[] = {
        { "note-on", { 0x93, 60, 100 }, Kind::noteOn, 60 },
        { "note-on at velocity 0", { 0x90, 61, 0 }, Kind::noteOff, 61 },
        { "note-off", { 0x8f, 62, 64 }, Kind::noteOff, 62 },
        { "CC 123", { 0xb4, 123, 0 }, Kind::releaseAll, 0 },
        { "CC 120", { 0xbf, 120, 0 }, Kind::silenceAll, 0 },
        { "choke", { choke.begin(), choke.end() }, Kind::choke, 64 },
        { "CC 1", { 0xb0, 1, 64 }, Kind::none, 0 },
        { "pitch bend", { 0xe0, 0, 64 }, Kind::none, 0 },
        { "two bytes", { 0x90, 60 }, Kind::none, 0 },
        { "other system exclusive", { 0xf0, 0x7d, 'Q', 'D', 64, 0xf7 }, Kind::none, 0 },
        { "choke without its end", { choke.begin(), choke.end() - 1 }, Kind::none, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto message = NoteMessages::read (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (message.kind, c.kind);
        // Only kinds that carry a note have it checked; releaseAll, silenceAll and none leave the
        // note field unchecked.
        if (c.kind != Kind::releaseAll && c.kind != Kind::silenceAll && c.kind != Kind::none)
            EXPECT_EQ (message.note, c.note);
    }
}
