/*
 * Covers the overflow rules of the fixed-capacity note event queue and its lookup of the next due
 * time. When the queue is full, a note-on is the first thing given up: an arriving note-on is
 * dropped, and an arriving ending pushes out the oldest queued note-on. If only endings are
 * queued, the newest is merged with the arriving event into one end-of-every-voice event. Each
 * test fills a fresh queue to capacity with fill before the event under test arrives.
 */
#include "processor/PendingNoteEvents.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = NoteMessages::Kind;

    PendingNoteEvents::Event event (juce::int64 due, Kind kind, int note = 60)
    {
        // The fourth field is 100 for note-ons and 0 for every other kind.
        return { due, kind, (juce::uint8) note, kind == Kind::noteOn ? (juce::uint8) 100 : (juce::uint8) 0 };
    }

    /** Fills the queue to capacity, event i due at sample i, by the kind each index gives. */
    template <typename KindAt>
    void fill (PendingNoteEvents& queue, KindAt kindAt)
    {
        for (int i = 0; i < PendingNoteEvents::capacity; ++i)
            queue.push (event (i, kindAt (i), i % 128));
        // A fatal assertion inside this void helper only returns from fill, so the calling test
        // carries on.
        ASSERT_EQ (queue.size(), PendingNoteEvents::capacity);
    }
}

TEST (PendingNoteEvents, AFullQueueDropsANewNoteOnButNeverANoteOff)
{
    PendingNoteEvents queue;
    fill (queue, [] (int i) { return i % 2 == 0 ? Kind::noteOn : Kind::noteOff; });

    // Dropped outright: the note-on count below has no place for it.
    queue.push (event (5000, Kind::noteOn));
    // The note-off and the choke each evict the oldest note-on still queued, first at sample 0,
    // then at sample 2.
    queue.push (event (5001, Kind::noteOff, 7));
    queue.push (event (5002, Kind::choke, 8));
    ASSERT_EQ (queue.size(), PendingNoteEvents::capacity);

    // The two oldest note-ons (samples 0 and 2) made room; the order stands.
    EXPECT_EQ (queue.front().due, 1);
    // Starting below every due time lets the loop check that due times strictly rise while the
    // queue drains.
    juce::int64 last = -1;
    int noteOns = 0;
    PendingNoteEvents::Event newest;
    for (; ! queue.isEmpty(); queue.pop())
    {
        EXPECT_GT (queue.front().due, last);
        last = queue.front().due;
        noteOns += queue.front().kind == Kind::noteOn ? 1 : 0;
        newest = queue.front();
    }
    // fill gave one note-on per even index; two were evicted and the arriving one never got in.
    EXPECT_EQ (noteOns, PendingNoteEvents::capacity / 2 - 2);
    EXPECT_EQ (newest.due, 5002);
    EXPECT_EQ (newest.kind, Kind::choke);
}

// A silenceAll on either side wins; otherwise two endings become releaseAll. The merged event
// keeps the queued event's earlier due time, not 9000.
TEST (PendingNoteEvents, AQueueFullOfEndingsMergesTheNewestIntoAnEndOfEveryVoice)
{
    struct Case { Kind newest, arriving, merged; };
    const Case cases[] = {
        { Kind::noteOff, Kind::noteOff, Kind::releaseAll },
        { Kind::choke, Kind::releaseAll, Kind::releaseAll },
        { Kind::noteOff, Kind::silenceAll, Kind::silenceAll },
        { Kind::silenceAll, Kind::noteOff, Kind::silenceAll },
    };

    for (const auto& c : cases)
    {
        PendingNoteEvents queue;
        // Every slot holds a note-off except the last, which holds the case's newest kind.
        fill (queue, [&] (int i) { return i == PendingNoteEvents::capacity - 1 ? c.newest : Kind::noteOff; });
        queue.push (event (9000, c.arriving));

        ASSERT_EQ (queue.size(), PendingNoteEvents::capacity);
        // Pops all but the last entry, leaving only the merged event at the front.
        for (int i = 0; i < PendingNoteEvents::capacity - 1; ++i)
            queue.pop();
        EXPECT_EQ (queue.front().due, PendingNoteEvents::capacity - 1) << "at the earlier time";
        EXPECT_EQ (queue.front().kind, c.merged);
    }
}

// firstDueAfter returns the earliest due time strictly after its argument, or -1 when there is
// none, so two events at 10 count once.
TEST (PendingNoteEvents, DueTimesAfterAGivenTime)
{
    PendingNoteEvents queue;
    EXPECT_EQ (queue.firstDueAfter (0), -1);
    queue.push (event (10, Kind::noteOn));
    queue.push (event (10, Kind::noteOff));
    queue.push (event (30, Kind::releaseAll));
    EXPECT_EQ (queue.firstDueAfter (0), 10);
    EXPECT_EQ (queue.firstDueAfter (10), 30);
    EXPECT_EQ (queue.firstDueAfter (30), -1);
}
