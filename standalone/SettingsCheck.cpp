#include "SettingsCheck.h"

#include "processor/OutsideNumber.h"
#include "processor/OutsideText.h"
#include "processor/StateCodec.h"

#include <cstring>

namespace
{
    // A settings file holds a few values, a device set-up and its MIDI inputs.
    constexpr int mostSettingsElements = 4096;

    constexpr const char* stateBlockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    bool isDigits (const juce::String& text, int maxDigits)
    {
        return text.isNotEmpty() && text.length() <= maxDigits && text.containsOnly ("0123456789");
    }

    // A window position: an int without room to overflow.
    bool isSmallInteger (const juce::String& text)
    {
        return isDigits (text.startsWithChar ('-') ? text.substring (1) : text, 9);
    }

    bool isBool (const juce::String& text)
    {
        return text == "0" || text == "1";
    }

    bool isChannelMask (const juce::String& text)
    {
        return text.length() <= 256 && text.containsOnly ("01");
    }

    // The device set-up as the framework's device manager writes it.
    bool isDeviceSetup (const juce::XmlElement& setup)
    {
        if (! setup.hasTagName ("DEVICESETUP"))
            return false;

        if (setup.hasAttribute ("audioDeviceRate")
             && ! OutsideNumber::parse (setup.getStringAttribute ("audioDeviceRate")).has_value())
            return false;

        if (setup.hasAttribute ("audioDeviceBufferSize") && ! isDigits (setup.getStringAttribute ("audioDeviceBufferSize"), 6))
            return false;

        for (auto* name : { "audioDeviceInChans", "audioDeviceOutChans" })
            if (setup.hasAttribute (name) && ! isChannelMask (setup.getStringAttribute (name)))
                return false;

        return true;
    }

    bool isValueReadable (const juce::String& name, const juce::XmlElement& entry)
    {
        if (name == "audioSetup")
        {
            if (auto* setup = entry.getFirstChildElement())
                return isDeviceSetup (*setup);

            // The framework also reads the set-up from the value's text, as older
            // files and hand-written ones hold it.
            const auto value = entry.getStringAttribute ("val");
            if (value.isEmpty())
                return true;

            const auto utf8 = value.toUTF8();
            const auto numBytes = std::strlen (utf8.getAddress());
            if (! StateCodec::isSafeToParse (utf8.getAddress(), numBytes, numBytes, mostSettingsElements))
                return false;

            const auto setup = juce::parseXML (value);
            return setup != nullptr && isDeviceSetup (*setup);
        }

        // Every other value the shell reads is a plain attribute.
        if (entry.getFirstChildElement() != nullptr)
            return ! (name == "filterState" || name == "windowX" || name == "windowY" || name == "shouldMuteInput");

        const auto value = entry.getStringAttribute ("val");

        if (name == "filterState")                      return value.isEmpty() || SettingsCheck::isStateBlockText (value);
        if (name == "windowX" || name == "windowY")     return isSmallInteger (value);
        if (name == "shouldMuteInput")                  return isBool (value);
        return true;
    }
}

namespace SettingsCheck
{
    juce::String findProblem (const juce::MemoryBlock& fileBytes)
    {
        if (fileBytes.isEmpty())
            return "it is empty";

        const auto* bytes = static_cast<const char*> (fileBytes.getData());

        // The framework's XML parser hangs or overruns on some texts; the settings
        // file reaches it three times (here, the settings, the device set-up).
        if (! OutsideText::isWellFormed (bytes, fileBytes.getSize())
             || ! StateCodec::isSafeToParse (bytes, fileBytes.getSize(), fileBytes.getSize(), mostSettingsElements))
            return "it is not a settings file QUILLVANE can read";

        // The framework tries its binary form first, on the first four bytes.
        const auto text = fileBytes.toString();

        if (! text.trimStart().startsWithChar ('<'))
            return "it is not a settings file QUILLVANE can read";

        const auto document = juce::parseXML (text);

        if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
            return "it is not a settings file QUILLVANE can read";

        for (auto* entry : document->getChildWithTagNameIterator ("VALUE"))
        {
            const auto name = entry->getStringAttribute ("name");

            if (! isValueReadable (name, *entry))
                return "its value \"" + name + "\" is damaged";
        }

        return {};
    }

    bool isStateBlockText (const juce::String& text)
    {
        const auto dot = text.indexOfChar ('.');

        if (dot < 0)
            return false;

        const auto sizeText = text.substring (0, dot);
        const auto characters = text.substring (dot + 1);

        // Ten digits reach past an int, which the framework reads the size into.
        if (! isDigits (sizeText, 10) || ! characters.containsOnly (stateBlockAlphabet))
            return false;

        const auto size = sizeText.getLargeIntValue();

        if (size > std::numeric_limits<int>::max())
            return false;

        // Six bits a character: the characters must hold every byte of the block.
        return (juce::int64) characters.length() * 6 >= size * 8;
    }
}
