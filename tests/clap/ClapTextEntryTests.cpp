// The host's parameter text (params.text_to_value): checked as UTF-8 and read as
// a number by the plug-in's own reader before the framework sees it.

#include "ClapPluginFixture.h"
#include "tests/HostileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace clap_test;

namespace
{
    class ClapTextEntryTest : public ClapPluginTest
    {
    protected:
        /** text_to_value for the named parameter; NaN when it is refused. */
        double valueForText (const char* parameterName, const std::string& text)
        {
            double value = std::numeric_limits<double>::quiet_NaN();
            const auto id = instance->parameterId (parameterName);
            if (! instance->params->text_to_value (instance->plugin, id, text.c_str(), &value))
                return std::numeric_limits<double>::quiet_NaN();

            return value;
        }
    };
}

TEST_F (ClapTextEntryTest, TextThatIsNotWellFormedUtf8IsRefused)
{
    for (const auto& [name, text] : hostile_text::malformedUtf8)
    {
        SCOPED_TRACE (name);
        for (const char* parameter : { "Morph", "Engage", "Root Note" })
            EXPECT_TRUE (std::isnan (valueForText (parameter, text))) << parameter;
    }

    // A text whose end lies beyond any value text's length is not read to its end.
    EXPECT_TRUE (std::isnan (valueForText ("Morph", std::string (4000, '1'))));
}

TEST_F (ClapTextEntryTest, NumbersAreReadStrictlyAndSnappedToTheParameter)
{
    const struct
    {
        const char* parameter;
        std::string text;
        double expected;    // NaN: refused
    } cases[] = {
        { "Morph", "0.25", 0.25 },
        { "Morph", " 0.25 ", 0.25 },
        { "Morph", "5", 1.0 },
        { "Morph", "0.25x", NAN },
        { "Morph", "abc", NAN },
        { "Morph", "inf", NAN },
        { "Morph", "nan", NAN },
        { "Morph", "1e99999999999", NAN },
        { "Morph", hostile_text::hugeExponent(), NAN },
        { "Pitch", "-12.00", -12.0 },
        { "Root Note", "-2147483648", 0.0 },
        { "Root Note", "60", 60.0 },
        { "Root Note", "126.6", 127.0 },
        { "Engage", "On", 1.0 },
        { "Engage", "off", 0.0 },
        { "Engage", "YES", 1.0 },
        { "Engage", "1", 1.0 },
        { "Engage", "0", 0.0 },
        { "Engage", "-2147483648x", NAN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter + std::string (" <- ") + c.text.substr (0, 40));
        const auto value = valueForText (c.parameter, c.text);

        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (value)) << value;
        else
            EXPECT_NEAR (value, c.expected, 1.0e-6);
    }
}
