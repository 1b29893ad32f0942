#pragma once

// Outside texts that once broke the framework's UTF-8 conversion or number
// reader, shared by the tests of every entry point. Plain std::string, so the
// CLAP host's tests (which link no JUCE) can use them too.

#include <string>

namespace hostile_text
{
    /** An overlong four-byte form of '1' (F0 80 80 B1), 64 times. */
    inline std::string overlongRun()
    {
        std::string text;
        for (int i = 0; i < 64; ++i)
            text += "\xF0\x80\x80\xB1";
        return text;
    }

    /** The "modified UTF-8" zero (C0 80) followed by 200 letters. */
    inline std::string modifiedZero()
    {
        return "\xC0\x80" + std::string (200, 'a');
    }

    /** The malformed texts above, with a name for traces. */
    inline const std::pair<const char*, std::string> malformedUtf8[] = {
        { "overlong F0 80 80 B1 x 64", overlongRun() },
        { "C0 80 and 200 letters", modifiedZero() },
        { "surrogate", "\xED\xA0\x80" },
        { "above U+10FFFF", "\xF4\x90\x80\x80" },
    };

    /** A long mantissa of zeros and an exponent far beyond the range of int. */
    inline std::string hugeExponent()
    {
        return std::string (300, '0') + "E" + std::string (300, '0') + "18446744073709551596";
    }
}
