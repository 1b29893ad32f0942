#pragma once

#include "NoteMessages.h"

#include <juce_core/juce_core.h>

#include <array>

/** Note events waiting for the sample at which they act.

    The processor delays notes by the latency it reports, so that the voices
    they start line up with the delayed dry signal. Due times are counted in
    samples since the processor was prepared and never decrease from one event
    to the next. Fixed capacity, inside the object: the audio thread never
    allocates for it.

    At the limit no voice is left without an end: a note-on that finds the queue
    full is dropped; an event that ends voices takes the place of the oldest
    queued note-on, or, with no note-on queued, merges with the newest queued
    event into one release of every voice (a silence, if either silenced) at
    that event's time. Every voice then sounding was started before that time,
    so the merged event ends all of them.
*/
class PendingNoteEvents
{
public:
    struct Event
    {
        juce::int64 due = 0;        // sample at which it acts
        NoteMessages::Kind kind = NoteMessages::Kind::none;
        juce::uint8 note = 0;
        juce::uint8 velocity = 0;
    };

    /** Two latencies' worth of events at one event every sample. */
    static constexpr int capacity = 4096;

    /** Forgets every event. */
    void clear() noexcept                   { head = 0; count = 0; }

    /** Queues an event behind the others, by the rules above when full. */
    void push (const Event& event) noexcept;

    bool isEmpty() const noexcept           { return count == 0; }
    int size() const noexcept               { return count; }
    const Event& front() const noexcept     { jassert (count > 0); return at (0); }
    void pop() noexcept;

    /** The due time of the first event due after time, or -1 when none is. */
    juce::int64 firstDueAfter (juce::int64 time) const noexcept;

private:
    static int wrap (int index) noexcept                { return index % capacity; }
    Event& at (int offset) noexcept                     { return events[(size_t) wrap (head + offset)]; }
    const Event& at (int offset) const noexcept         { return events[(size_t) wrap (head + offset)]; }

    /** Removes the oldest queued note-on; false when none is queued. */
    bool dropOldestNoteOn() noexcept;

    std::array<Event, capacity> events {};
    int head = 0;
    int count = 0;
};
