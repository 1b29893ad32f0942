#pragma once

#include <juce_core/juce_core.h>

/** Decides whether the standalone settings file holds only values the framework
    can read safely, before the framework reads any of them.

    The framework trusts the file: its base-64 reader sizes the state block from
    the number before the dot, cast to size_t (so "-5.ABCD" asks for an endless
    block), and its number readers overflow on long digit runs. Every value the
    shell reads is checked here in the form the shell writes it; names it does not
    know are left alone.
*/
namespace SettingsCheck
{
    /** Empty when the file's bytes are a settings document the shell can read;
        otherwise the reason, in words for the user ("it is empty"). */
    juce::String findProblem (const juce::MemoryBlock& fileBytes);

    /** True for the framework's base-64 text of a memory block ("<size>.<chars>")
        whose size is a plain decimal count that its characters really hold. */
    bool isStateBlockText (const juce::String& text);
}
