/*
 * Stores the session: the holder writes its processor state and device set-up into the settings,
 * and the window position is added. The settings go to disk only when something changed, as
 * PROPERTIES XML handed to AtomicFileWriter. The needs-saving flag is cleared only after a write
 * succeeds, so a failed store leaves it set and a later store tries again.
 */
#include "SessionStore.h"

#include "processor/AtomicFileWriter.h"
#include "processor/FailureNotice.h"

namespace
{
    // As juce::PropertiesFile writes its XML form, so that it reads the file back.
    juce::String settingsText (juce::PropertiesFile& settings)
    {
        // Holds the settings' lock so that no value changes while keys and values are read by
        // index.
        const juce::ScopedLock lock (settings.getLock());
        const auto& values = settings.getAllProperties();
        juce::XmlElement document ("PROPERTIES");

        for (int i = 0; i < values.size(); ++i)
        {
            auto* entry = document.createNewChildElement ("VALUE");
            entry->setAttribute ("name", values.getAllKeys()[i]);

            // A value that parses as XML, such as the device set-up, is nested as a child element;
            // any other value stays in the val attribute.
            if (auto element = juce::parseXML (values.getAllValues()[i]))
                entry->addChildElement (element.release());
            else
                entry->setAttribute ("val", values.getAllValues()[i]);
        }

        return document.toString();
    }
}

namespace SessionStore
{
    juce::Result store (juce::StandalonePluginHolder& holder, const juce::Component* window, juce::PropertiesFile& settings)
    {
        holder.savePluginState();
        holder.saveAudioDeviceState();

        if (window != nullptr)
        {
            settings.setValue ("windowX", window->getX());
            settings.setValue ("windowY", window->getY());
        }

        // Nothing has changed since the last write, so the file on disk already holds this
        // session.
        if (! settings.needsToBeSaved())
            return juce::Result::ok();

        const auto& file = settings.getFile();

        if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
            return juce::Result::fail ("its folder could not be made (" + folder.getErrorMessage() + ")");

        const auto text = settingsText (settings);
        auto written = AtomicFileWriter::replaceWithData (file, text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (written.wasOk())
            settings.setNeedsToBeSaved (false);

        return written;
    }

    void reportFailure (const juce::PropertiesFile& settings, const juce::Result& failure)
    {
        FailureNotice::report ("Settings not saved",
                               "Could not write " + settings.getFile().getFullPathName() + ": " + failure.getErrorMessage()
                                   + ". The session's changes are not stored; the file there is unchanged.");
    }
}
