#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testing_support
{
    /** Points HOME at a fresh folder with "Documents" and "Desktop" for the object's
        lifetime, so nothing touches the real user folders. Create it before any
        processor: the preset list is read at construction. */
    class TemporaryHome
    {
    public:
        TemporaryHome()
        {
            if (const char* home = std::getenv ("HOME"))
                previousHome = home;

            // mkdtemp: tests run as parallel processes, and a checked-then-created
            // name could be handed to two of them.
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("quillvane-home-XXXXXX").getFullPathName().toStdString();
            if (mkdtemp (pattern.data()) == nullptr)
                throw std::runtime_error ("no temporary folder");

            root = juce::File (pattern);
            root.getChildFile ("Documents").createDirectory();
            root.getChildFile ("Desktop").createDirectory();
            setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            if (previousHome.isNotEmpty())
                setenv ("HOME", previousHome.toRawUTF8(), 1);
            else
                unsetenv ("HOME");

            root.deleteRecursively();
        }

        juce::File documents() const { return root.getChildFile ("Documents"); }
        juce::File presetFolder() const { return documents().getChildFile ("Orlim Audio/QUILLVANE/Presets"); }
        juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

        juce::File root;

    private:
        juce::String previousHome;
    };
}
