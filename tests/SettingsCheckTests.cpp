// The standalone settings file's values, checked before the framework reads them.

#include "standalone/SettingsCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The bytes as written, malformed or not.
    juce::MemoryBlock bytesOf (const char* text)
    {
        // The bytes are copied without the terminating null character.
        return { text, std::strlen (text) };
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return bytesOf (text.toRawUTF8());
    }

    juce::MemoryBlock settingsWith (const juce::String& name, const juce::String& value)
    {
        // Builds a one-value settings document; name and value are joined in as they are, so a
        // test can put malformed text into the value.
        return bytesOf ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"" + name + "\" val=\"" + value + "\"/></PROPERTIES>");
    }
}

TEST (SettingsCheck, AcceptsEveryStateBlockTheFrameworkWrites)
{
    juce::Random random (17);

    // The sizes cover an empty block, the small lengths around 4 and two larger blocks of random
    // bytes, so every length of the encoded text's tail is met.
    for (int size : { 0, 1, 2, 3, 4, 5, 7, 64, 1000 })
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        SCOPED_TRACE (size);
        // The text is whatever MemoryBlock::toBase64Encoding writes, so the check must accept
        // every block the framework can produce.
        EXPECT_TRUE (SettingsCheck::isStateBlockText (block.toBase64Encoding()));
    }
}

TEST (SettingsCheck, RefusesStateBlocksTheFrameworkWouldMisread)
{
    // Each text departs from the form "size.characters" in one way: a size that overflows, is
    // signed or padded, is missing or lacks its dot, a size too large for the characters after it,
    // or characters that hold stray spaces or '='.
    for (const char* text : { "-5.ABCD",             // a negative size, cast to size_t
                              "3000000000.ABCD",     // past an int
                              "99999999999.ABCD",
                              "2000000000.ABCD",     // more bytes than the characters hold
                              "5.ABC",
                              "+5.ABCDEFGH",
                              " 5.ABCDEFGH",
                              "5.ABCD EFGH",
                              "5.ABCD=EFGH",
                              ".ABCDEFGH",
                              "5ABCDEFGH",
                              "" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (SettingsCheck::isStateBlockText (text));
    }
}

TEST (SettingsCheck, FindsTheProblemOfADamagedFile)
{
    // Cut off in the middle of an attribute name, so the document never closes.
    const juce::MemoryBlock truncated = bytesOf ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"filterState\" va");
    const char garbage[] = { 'P', 'R', 'O', 'P', 0, 0, 0, 7, (char) 0xff };

    struct Case { const char* what; juce::MemoryBlock bytes; bool readable; };
    // readable marks the cases where findProblem must return an empty string. The first six are
    // files the framework or its device set-up writes; each of the rest is damaged in one way.
    const Case cases[] = {
        { "a settings file of the framework",   settingsWith ("filterState", juce::MemoryBlock ("abc", 3).toBase64Encoding()), true },
        { "no state",                           settingsWith ("filterState", ""), true },
        { "a name the shell does not read",     settingsWith ("somethingElse", "-5.ABCD"), true },
        { "a window position",                  settingsWith ("windowX", "-120"), true },
        { "a device set-up",                    bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\" audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/></VALUE></PROPERTIES>"), true },
        { "a device set-up held as text",       bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;?xml version=&quot;1.0&quot;?&gt;&#10;&#10;&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioDeviceRate=&quot;44100.0&quot;/&gt;\"/></PROPERTIES>"), true },
        { "empty",                              {}, false },
        { "truncated",                          truncated, false },
        { "binary",                             juce::MemoryBlock (garbage, sizeof (garbage)), false },
        { "text before the document",           bytesOf ("PROP<PROPERTIES/>"), false },
        { "another document",                   bytesOf ("<OTHER/>"), false },
        { "a processing instruction inside",    bytesOf ("<PROPERTIES><?x y?>text<VALUE name=\"a\" val=\"b\"/></PROPERTIES>"), false },
        { "a document type",                    bytesOf ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><PROPERTIES/>"), false },
        { "malformed UTF-8",                    bytesOf ("<PROPERTIES><VALUE name=\"lastStateFile\" val=\"\xc0\x80\"/></PROPERTIES>"), false },
        { "a negative state size",              settingsWith ("filterState", "-5.ABCD"), false },
        { "a huge state size",                  settingsWith ("filterState", "3000000000.ABCD"), false },
        { "a window position past an int",      settingsWith ("windowY", "99999999999999999999"), false },
        { "a mute switch in words",             settingsWith ("shouldMuteInput", "maybe"), false },
        { "an endless sample rate",             bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"1e999999\"/></VALUE></PROPERTIES>"), false },
        { "a damaged set-up held as text",      bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP audioDeviceRate=&quot;1e999999&quot;/&gt;\"/></PROPERTIES>"), false },
        { "text that is no set-up",             settingsWith ("audioSetup", "ALSA"), false },
        { "a channel mask in words",            bytesOf ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceOutChans=\"all\"/></VALUE></PROPERTIES>"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto problem = SettingsCheck::findProblem (c.bytes);
        // On failure the message shows the problem that was found, or shows that none was.
        EXPECT_EQ (problem.isEmpty(), c.readable) << problem;
    }
}
