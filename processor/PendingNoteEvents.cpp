#include "PendingNoteEvents.h"

bool PendingNoteEvents::push (const Event& event) noexcept
{
    if (count == capacity)
        return false;

    jassert (count == 0 || event.due >= events[(size_t) ((head + count - 1) % capacity)].due);
    events[(size_t) ((head + count) % capacity)] = event;
    ++count;
    return true;
}

void PendingNoteEvents::pop() noexcept
{
    if (count == 0)
        return;

    head = (head + 1) % capacity;
    --count;
}

juce::int64 PendingNoteEvents::firstDueAfter (juce::int64 time) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto due = events[(size_t) ((head + i) % capacity)].due;
        if (due > time)
            return due;
    }

    return -1;
}
