#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads numbers from outside text (parameter values in states and presets, a
    host's parameter text) before the framework can: its number reader overflows
    a signed int on a long exponent.

    Accepted, and nothing else (no white space, words, hexadecimal or trailing
    characters):
        [+|-] digits [. [digits]]  or  [+|-] . digits
        then optionally  (e|E) [+|-] one to maxExponentDigits digits
    The mantissa may have any number of digits. The value must be finite and
    within the range of float; values below the smallest double read as 0.
*/
class OutsideNumber
{
public:
    /** Most digits an exponent may have. */
    static constexpr size_t maxExponentDigits = 4;

    /** True when the text follows the grammar above. */
    static bool isWellFormed (const char* text, size_t numBytes) noexcept;

    /** The value of well-formed text that is finite and within float range, else nothing. */
    static std::optional<double> parse (const char* text, size_t numBytes);
    static std::optional<double> parse (const juce::String& text);

private:
    OutsideNumber() = delete;
};
