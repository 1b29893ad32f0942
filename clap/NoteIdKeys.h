#pragma once

#include <array>
#include <cstdint>

/** The keys of the notes a host started with a note id, so that a note-off or
    a choke that names the id alone (key -1) ends that note and no other.

    The last `capacity` ids are kept in fixed storage, the oldest forgotten
    first; the audio thread alone uses it and it never allocates.
*/
class NoteIdKeys
{
public:
    static constexpr int capacity = 128;

    void clear() noexcept
    {
        entries.fill ({});
        next = 0;
    }

    /** Notes the key of a note-on that came with an id (0 or more). */
    void remember (int32_t noteId, int16_t key) noexcept
    {
        if (noteId < 0)
            return;

        if (const int index = indexOf (noteId); index >= 0)
        {
            entries[(size_t) index].key = key;
            return;
        }

        entries[(size_t) next] = { noteId, key };
        next = (next + 1) % capacity;
    }

    /** The key of the note with this id, or -1 when it is not known. */
    int keyOf (int32_t noteId) const noexcept
    {
        const int index = indexOf (noteId);
        return index >= 0 ? entries[(size_t) index].key : -1;
    }

    /** Forgets the id once its note has ended. */
    void forget (int32_t noteId) noexcept
    {
        if (const int index = indexOf (noteId); index >= 0)
            entries[(size_t) index] = {};
    }

private:
    struct Entry
    {
        int32_t noteId = -1;
        int16_t key = -1;
    };

    int indexOf (int32_t noteId) const noexcept
    {
        for (int i = 0; i < capacity && noteId >= 0; ++i)
            if (entries[(size_t) i].noteId == noteId)
                return i;

        return -1;
    }

    std::array<Entry, capacity> entries {};
    int next = 0;
};
