#pragma once

#include <juce_graphics/juce_graphics.h>

namespace testing_support
{
    /** Writes a panel snapshot as PNG into the build's snapshot folder, for people to look at. */
    inline void writePanelSnapshot (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (QV_SNAPSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
