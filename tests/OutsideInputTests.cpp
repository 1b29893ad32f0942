// The checks every outside text and number passes before the framework sees it.
#include "HostileText.h"

#include "processor/OutsideNumber.h"
#include "processor/OutsideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Well-formed text must come back unchanged byte for byte, from the empty string up to the largest
// code point, with one sample of each encoded length.
TEST (OutsideText, PassesWellFormedUtf8ByteForByte)
{
    const std::string texts[] = {
        "",
        "plain 0.25",
        "\xC3\xA9t\xC3\xA9",                 // U+00E9, two bytes
        "\xE2\x82\xAC",                      // U+20AC, three bytes
        "\xEF\xBF\xBF",                      // U+FFFF
        "\xF0\x9F\x8E\xB5",                  // U+1F3B5, four bytes
        "\xF4\x8F\xBF\xBF",                  // U+10FFFF, the largest
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto converted = OutsideText::toString (text.data(), text.size());
        ASSERT_TRUE (converted.has_value());
        EXPECT_EQ (converted->toStdString(), text);
    }
}

TEST (OutsideText, RefusesEverythingElse)
{
    // Starts from the shared malformed list and adds edge forms: overlong encodings of each
    // length, bytes that can never lead, stray or missing continuation bytes, a sequence cut by
    // the end, and a zero byte inside.
    std::vector<std::pair<const char*, std::string>> cases (std::begin (hostile_text::malformedUtf8),
                                                            std::end (hostile_text::malformedUtf8));
    cases.insert (cases.end(), {
        { "overlong two-byte", "x\xC1\xB2" },
        { "overlong three-byte", "\xE0\x80\xAF" },
        { "overlong four-byte", "\xF0\x8F\xBF\xBF" },
        { "lead byte F5", "\xF5\x80\x80\x80" },
        { "byte FF", "\xFF" },
        { "continuation without a lead", "a\x80" },
        { "lead without its continuation", "\xC3" "A" },
        { "four-byte form cut by the end", "\xF0\x9F\x8E" },
        { "zero byte inside", std::string ("a\0b", 3) },
    });

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        // Both the check and the conversion must refuse each case, so toString never accepts text
        // that isWellFormed rejects.
        EXPECT_FALSE (OutsideText::isWellFormed (text.data(), text.size()));
        EXPECT_FALSE (OutsideText::toString (text.data(), text.size()).has_value());
    }

    // A valid sequence cut by the length given is refused, not read on.
    EXPECT_FALSE (OutsideText::toString ("\xE2\x82\xAC", 2).has_value());
}

TEST (OutsideText, TerminatedTextMustEndWithinItsBound)
{
    // The bound counts the terminator. "abc" needs 4 bytes, so a bound of 3 fails because no zero
    // byte lies within it. A null pointer fails too, and so does a run with no terminator within
    // 1024 bytes.
    EXPECT_EQ (OutsideText::terminatedToString ("abc", 4), juce::String ("abc"));
    EXPECT_FALSE (OutsideText::terminatedToString ("abc", 3).has_value());
    EXPECT_FALSE (OutsideText::terminatedToString (nullptr, 8).has_value());
    EXPECT_FALSE (OutsideText::terminatedToString (hostile_text::overlongRun().c_str(), 1024).has_value());
}

TEST (OutsideNumber, ReadsStrictDecimalTextOnly)
{
    // Accepted forms include a leading sign, a bare leading or trailing point, upper-case and
    // zero-padded exponents, underflow to zero, and the float maximum written out in full.
    const std::pair<const char*, double> accepted[] = {
        { "0", 0.0 }, { "-0", -0.0 }, { "+1", 1.0 }, { "0.25", 0.25 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "-12", -12.0 }, { "1e-05", 1.0e-5 }, { "1E+38", 1.0e38 }, { "2.5e0003", 2500.0 },
        { "0000000000000000000000000.5", 0.5 }, { "1e-9999", 0.0 },
        { "340282346638528859811704183484516925440", (double) std::numeric_limits<float>::max() },
    };

    for (const auto& [text, value] : accepted)
    {
        SCOPED_TRACE (text);
        const auto parsed = OutsideNumber::parse (juce::String (text));
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (*parsed, value);
        // The sign bits are compared separately because EXPECT_EQ treats -0.0 and 0.0 as equal.
        EXPECT_EQ (std::signbit (*parsed), std::signbit (value));
    }

    // Refused forms include empty or sign-only text, dangling exponents, surrounding spaces, hex,
    // non-finite words, commas, repeated points, trailing junk, and values past the float range
    // such as 3.5e38, -1e39 or a 1 followed by 400 zeros.
    const std::string refused[] = {
        "", "+", "-", ".", "e5", "1e", "1e+", "1e12345", " 1", "1 ", "0x10", "nan", "inf", "-infinity",
        "1,5", "1.2.3", "1e5x", "--1", "3.5e38", "-1e39", "1" + std::string (400, '0'),
        hostile_text::hugeExponent(),
    };

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substr (0, 40));
        EXPECT_FALSE (OutsideNumber::parse (text.data(), text.size()).has_value());
    }
}

TEST (OutsideNumber, ReadsSavedValuesAsTheFrameworkDid)
{
    // Saves print a parameter's float value the way the framework prints a double;
    // our reader must give back the float the framework's reader gave. (Not always
    // its double: the framework cuts a fraction after 18 digits, leading zeros
    // counted, where ours rounds correctly.)
    juce::Random random (1234);

    for (int i = 0; i < 20000; ++i)
    {
        // The first 1000 values step from -5 to 4.99 in hundredths. The rest are random values
        // scaled by powers of ten with exponents from -40 up to 37.
        const auto value = i < 1000 ? (float) i * 0.01f - 5.0f
                                    : (random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt ({ -40, 38 }));
        const auto text = juce::var ((double) value).toString();

        const auto parsed = OutsideNumber::parse (text);
        ASSERT_TRUE (parsed.has_value()) << text;
        // The parsed value, cast to float, must equal both the original float and the framework's
        // own getFloatValue of the same text.
        ASSERT_EQ ((float) *parsed, value) << text;
        ASSERT_EQ ((float) *parsed, text.getFloatValue()) << text;
    }
}
