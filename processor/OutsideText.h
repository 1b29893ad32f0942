#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one way text from outside (a host's parameter text, the parameter text of
    states and presets, file names read from disk) becomes a juce::String.

    The framework's UTF-8 conversion sizes its buffer by decoding but copies the
    raw bytes, and its own validity check lets overlong forms through, so
    malformed text overruns the buffer. Only strictly well-formed UTF-8 passes:
    no overlong forms (the "modified UTF-8" C0 80 included), no surrogates,
    nothing above U+10FFFF, no truncated sequence and no zero byte.
*/
class OutsideText
{
public:
    /** True when the bytes are strictly well-formed UTF-8 without a zero byte. */
    static bool isWellFormed (const char* bytes, size_t numBytes) noexcept;

    /** The bytes as a String, or nothing when they are not well-formed. */
    static std::optional<juce::String> toString (const char* bytes, size_t numBytes);

    /** Zero-terminated text as a String; nothing when no zero byte ends it within
        maxBytes or the text before it is not well-formed. Reads no byte past the
        terminator or past maxBytes. */
    static std::optional<juce::String> terminatedToString (const char* text, size_t maxBytes);

private:
    OutsideText() = delete;
};
