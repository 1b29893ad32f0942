// The standalone program: JUCE's standalone shell (window, "Options" menu,
// settings file, muted-input notice) under an application class of our own, so
// that a termination request from the system (SIGTERM) stores the state and the
// settings exactly like the window's close button does.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** Turns SIGTERM into a quit request on the message thread, through a self-pipe. */
    class TerminationSignal
    {
    public:
        explicit TerminationSignal (std::function<void()> onTerminate)
        {
            if (pipe (fds) != 0)
                return;

            for (int fd : fds)
                fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);

            writeEnd = fds[1];
            juce::LinuxEventLoop::registerFdCallback (fds[0], [this, onTerminate] (int fd)
            {
                char drained[16];
                while (read (fd, drained, sizeof (drained)) > 0) {}
                onTerminate();
            });

            struct sigaction action {};
            action.sa_handler = [] (int) { const char byte = 1; [[maybe_unused]] auto n = write (writeEnd, &byte, 1); };
            sigemptyset (&action.sa_mask);
            sigaction (SIGTERM, &action, nullptr);
        }

        ~TerminationSignal()
        {
            if (fds[0] < 0)
                return;

            signal (SIGTERM, SIG_DFL);
            juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
            writeEnd = -1;
            close (fds[0]);
            close (fds[1]);
        }

    private:
        static inline volatile int writeEnd = -1;   // the only thing the handler touches
        int fds[2] { -1, -1 };
    };
}

class QuillvaneStandaloneApp : public juce::JUCEApplication
{
public:
    QuillvaneStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override       { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override    { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override             { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        {
            mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                appProperties.getUserSettings(),
                false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);

            mainWindow->setVisible (true);
        }
        else
        {
            // No display: run the audio alone, with the same settings and state.
            headlessHolder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);
        }

        terminationSignal = std::make_unique<TerminationSignal> ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        terminationSignal = nullptr;
        mainWindow = nullptr;
        headlessHolder = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
        else if (headlessHolder != nullptr)
            headlessHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<TerminationSignal> terminationSignal;
};

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuillvaneStandaloneApp();
}
