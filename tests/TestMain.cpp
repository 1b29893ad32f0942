#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test runs on a thread that JUCE knows as its message thread.
int main (int argc, char** argv)
{
    // Unit tests paint offscreen and need no display. With DISPLAY unset JUCE
    // tries ":0.0" and could attach to another program's X server, so name none;
    // the window tests' Xvfb wrapper sets its own display and this variable.
    if (std::getenv ("QUILLVANE_DISPLAY_TESTS") == nullptr)
        setenv ("DISPLAY", "none", 1);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
