// The standalone program: JUCE's standalone shell (window, "Options" menu,
// settings file, muted-input notice) under an application class of our own, so
// that every way the program ends by request (SIGTERM, SIGINT, SIGHUP, the close
// button, the system's quit) stores the state and the settings at once, before
// anything is torn down.

#include "AudioDeviceWatch.h"
#include "QuillvaneWindow.h"
#include "SessionStore.h"
#include "SettingsFile.h"
#include "SettingsLock.h"
#include "TerminationSignals.h"
#include "processor/FailureNotice.h"

#include <cstdio>

namespace
{
    // Built before main, so that no request is lost while the program starts.
    TerminationSignals terminationSignals;

    /** Tells whoever started the program (a test, a service manager) that it is up:
        its window or audio runs, its state is restored and a quit request stores it. */
    void announceReady()
    {
        std::fputs ("QUILLVANE ready\n", stdout);
        std::fflush (stdout);
    }

    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    void quitOnceNothingIsModal()
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { quitOnceNothingIsModal(); });
        else
            juce::JUCEApplicationBase::quit();
    }
}

class QuillvaneStandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override    { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override             { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        terminationSignals.listen ([this] { systemRequestedQuit(); });
        openSettings();

        if (hasDisplay())
        {
            mainWindow = std::make_unique<QuillvaneWindow> (getApplicationName(), settings.get());
            mainWindow->setVisible (true);

            if (! savesSettings)
                mainWindow->setNotice ("settings", "This QUILLVANE will not save its settings or state.");
        }
        else
        {
            // No display: run the audio alone, with the same settings and state.
            headlessHolder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
        }

        deviceWatch = std::make_unique<AudioDeviceWatch> (*holder(), [this] (const juce::String& text)
        {
            if (mainWindow != nullptr)
                mainWindow->setNotice ("device", text);
        });

        announceReady();
    }

    void shutdown() override
    {
        terminationSignals.stopListening();
        deviceWatch = nullptr;

        // A quit that did not come through systemRequestedQuit (the framework's own).
        if (! storedForQuit)
            storeSession();

        mainWindow = nullptr;
        headlessHolder = nullptr;

        // What the window and holder wrote as they went was stored above; the
        // properties file must not write itself (see SessionStore).
        if (settings != nullptr)
            settings->setNeedsToBeSaved (false);

        settings = nullptr;
        settingsLock = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (! storeSession() && mainWindow != nullptr && ! failureShown)
        {
            // The message stays up with the program; the next request ends it.
            failureShown = true;
            return;
        }

        storedForQuit = true;
        quitOnceNothingIsModal();
    }

private:
    void openSettings()
    {
        settingsLock = std::make_unique<SettingsLock> (SettingsFile::options().getDefaultFile());
        auto opened = SettingsFile::open (settingsLock->isHeld());
        settings = std::move (opened.properties);
        savesSettings = opened.saves;

        if (! settingsLock->isHeld())
            FailureNotice::report ("QUILLVANE is already running",
                                   "Another QUILLVANE uses " + SettingsFile::options().getDefaultFile().getFullPathName()
                                       + ". This one runs without saving its settings or state, so that the other's work is not overwritten.");
    }

    juce::StandalonePluginHolder* holder()
    {
        return mainWindow != nullptr ? mainWindow->pluginHolder.get() : headlessHolder.get();
    }

    /** Stores the session; false, after telling the user, when the settings
        could not be written. */
    bool storeSession()
    {
        // Nothing to store before the session exists, or when another program saves it.
        if (holder() == nullptr || ! savesSettings)
            return true;

        const auto stored = SessionStore::store (*holder(), mainWindow.get(), *settings);

        if (stored.wasOk())
        {
            setApplicationReturnValue (0);
            return true;
        }

        SessionStore::reportFailure (*settings, stored);
        setApplicationReturnValue (1);
        return false;
    }

    std::unique_ptr<SettingsLock> settingsLock;
    std::unique_ptr<juce::PropertiesFile> settings;   // outlives the window and holder, which write to it as they go
    bool savesSettings = true;
    bool storedForQuit = false;
    bool failureShown = false;

    std::unique_ptr<QuillvaneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<AudioDeviceWatch> deviceWatch;
};

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuillvaneStandaloneApp();
}
