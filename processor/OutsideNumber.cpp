#include "OutsideNumber.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace
{
    bool isDigit (char c) noexcept   { return c >= '0' && c <= '9'; }

    /** Index of the first character at or after from that is not a digit. */
    size_t skipDigits (const char* text, size_t numBytes, size_t from) noexcept
    {
        while (from < numBytes && isDigit (text[from]))
            ++from;

        return from;
    }
}

bool OutsideNumber::isWellFormed (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr)
        return false;

    size_t i = 0;

    if (i < numBytes && (text[i] == '+' || text[i] == '-'))
        ++i;

    const auto integerEnd = skipDigits (text, numBytes, i);
    auto mantissaDigits = integerEnd - i;
    i = integerEnd;

    if (i < numBytes && text[i] == '.')
    {
        const auto fractionEnd = skipDigits (text, numBytes, i + 1);
        mantissaDigits += fractionEnd - (i + 1);
        i = fractionEnd;
    }

    if (mantissaDigits == 0)
        return false;

    if (i < numBytes && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;

        if (i < numBytes && (text[i] == '+' || text[i] == '-'))
            ++i;

        const auto exponentEnd = skipDigits (text, numBytes, i);
        const auto exponentDigits = exponentEnd - i;

        if (exponentDigits == 0 || exponentDigits > maxExponentDigits)
            return false;

        i = exponentEnd;
    }

    return i == numBytes;
}

std::optional<double> OutsideNumber::parse (const char* text, size_t numBytes)
{
    if (! isWellFormed (text, numBytes))
        return std::nullopt;

    // The C library reads the checked text in the "C" locale (a decimal point,
    // whatever the user's locale), rounding correctly; a result too large
    // comes back infinite, one too small as 0 or a subnormal.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    if (cLocale == (locale_t) nullptr)
        return std::nullopt;

    const std::string terminated (text, numBytes);
    const double value = strtod_l (terminated.c_str(), nullptr, cLocale);

    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return value;
}

std::optional<double> OutsideNumber::parse (const juce::String& text)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
