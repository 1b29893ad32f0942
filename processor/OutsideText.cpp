/*
 * Checks byte strings for strict UTF-8 and turns only those that pass into juce::String.
 * isWellFormed walks the bytes one sequence at a time, decoding each multi-byte sequence to check
 * its continuation bytes, the smallest code point its length may carry, the U+10FFFF limit and
 * surrogates. toString hands over only text that passes, and terminatedToString first finds the
 * zero terminator within a byte limit.
 */
#include "OutsideText.h"

bool OutsideText::isWellFormed (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 codePoint = 0, smallest = 0;

        // C0 and C1 only start overlong two-byte forms; F5 and up only code points above U+10FFFF.
        if (lead >= 0xc2 && lead <= 0xdf)       { length = 2; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                                    return false;

        // Checked before any continuation byte is read, so a sequence cut short by the end is
        // refused without reading past numBytes.
        if (numBytes - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

std::optional<juce::String> OutsideText::toString (const char* bytes, size_t numBytes)
{
    // Empty input gives an empty String even when bytes is null, since this test comes before the
    // null check.
    if (numBytes == 0)
        return juce::String();

    if (bytes == nullptr || ! isWellFormed (bytes, numBytes))
        return std::nullopt;

    // Bounded by the end pointer: the framework copies exactly these bytes.
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + numBytes));
}

std::optional<juce::String> OutsideText::terminatedToString (const char* text, size_t maxBytes)
{
    if (text == nullptr)
        return std::nullopt;

    for (size_t length = 0; length < maxBytes; ++length)
        if (text[length] == 0)
            return toString (text, length);

    return std::nullopt;
}
