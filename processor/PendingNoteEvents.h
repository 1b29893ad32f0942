#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Note events waiting for the sample at which they act.

    The processor delays notes by the latency it reports, so that the voices
    they start line up with the delayed dry signal. Due times are counted in
    samples since the processor was prepared and never decrease from one event
    to the next. Fixed capacity, inside the object: the audio thread never
    allocates for it.
*/
class PendingNoteEvents
{
public:
    struct Event
    {
        juce::int64 due = 0;        // sample at which it acts
        juce::uint8 status = 0;     // 0x80 or 0x90 with the channel
        juce::uint8 note = 0;
        juce::uint8 velocity = 0;
    };

    /** Far more than a block's worth of notes at any sensible latency. */
    static constexpr int capacity = 1024;

    /** Forgets every event. */
    void clear() noexcept                   { head = 0; count = 0; }

    /** Queues an event behind the others; dropped (false) when full. */
    bool push (const Event& event) noexcept;

    bool isEmpty() const noexcept           { return count == 0; }
    const Event& front() const noexcept     { jassert (count > 0); return events[(size_t) head]; }
    void pop() noexcept;

    /** The due time of the first event due after time, or -1 when none is. */
    juce::int64 firstDueAfter (juce::int64 time) const noexcept;

private:
    std::array<Event, capacity> events {};
    int head = 0;
    int count = 0;
};
