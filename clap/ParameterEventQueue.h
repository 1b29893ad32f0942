#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** Parameter changes made on the message side (editor, processor) on their
    way to the host. The message side pushes, the audio thread (or the main
    thread in a flush while inactive) pops. The single consumer is wait-free;
    producers may sit on different threads, so they serialise through a spin
    lock that only they take. The storage is fixed: neither side allocates. */
class ParameterEventQueue
{
public:
    enum class Kind : uint8_t { value, gestureBegin, gestureEnd };

    struct Event
    {
        Kind kind = Kind::value;
        int parameterIndex = 0;
        double plainValue = 0.0;   // in the parameter's own units; unused for gestures
    };

    /** Queues one event; false when the queue is full and the event is dropped. */
    bool push (const Event& event) noexcept
    {
        const juce::SpinLock::ScopedLockType producers (producerLock);
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        events[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    /** Takes the oldest event, if any. */
    bool pop (Event& event) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        event = events[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    /** True when no event waits. */
    bool isEmpty() const noexcept    { return fifo.getNumReady() == 0; }

private:
    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo { capacity };
    std::array<Event, capacity> events {};
    juce::SpinLock producerLock;   // the editor and the processor's own posts may come from different threads
};
