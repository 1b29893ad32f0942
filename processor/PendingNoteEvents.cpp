#include "PendingNoteEvents.h"

void PendingNoteEvents::push (const Event& event) noexcept
{
    jassert (count == 0 || event.due >= at (count - 1).due);

    if (count == capacity)
    {
        if (! NoteMessages::endsVoices (event.kind))
            return;

        if (! dropOldestNoteOn())
        {
            // Only ending events are queued: the newest becomes one that ends every voice.
            auto& newest = at (count - 1);
            const bool silences = newest.kind == NoteMessages::Kind::silenceAll
                                  || event.kind == NoteMessages::Kind::silenceAll;
            newest.kind = silences ? NoteMessages::Kind::silenceAll : NoteMessages::Kind::releaseAll;
            return;
        }
    }

    at (count) = event;
    ++count;
}

bool PendingNoteEvents::dropOldestNoteOn() noexcept
{
    int found = 0;
    while (found < count && at (found).kind != NoteMessages::Kind::noteOn)
        ++found;

    if (found == count)
        return false;

    // The events before it move up one place, so the queue keeps its order.
    for (int i = found; i > 0; --i)
        at (i) = at (i - 1);

    head = wrap (head + 1);
    --count;
    return true;
}

void PendingNoteEvents::pop() noexcept
{
    if (count == 0)
        return;

    head = wrap (head + 1);
    --count;
}

juce::int64 PendingNoteEvents::firstDueAfter (juce::int64 time) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (at (i).due > time)
            return at (i).due;

    return -1;
}
