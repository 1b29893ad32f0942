// The standalone program: JUCE's standalone shell (window, "Options" menu,
// settings file, muted-input notice) under an application class of our own, so
// that a termination request from the system (SIGTERM) stores the state and the
// settings exactly like the window's close button does.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** Turns SIGTERM into a quit request on the message thread, through a self-pipe.

        The handler is installed while static objects are built, before main and so
        before any window or audio device exists: a request that arrives while the
        program is still starting waits in the pipe until the message loop runs,
        instead of killing the program. The handler only writes one byte, which is
        async-signal-safe. It stays installed until the process ends, so a late
        request cannot kill the program while it is storing its settings; the pipe
        is never closed for the same reason (the handler would write into whatever
        file took the descriptor over). */
    class TerminationSignal
    {
    public:
        TerminationSignal()
        {
            // Nothing of the framework here: it does not exist yet.
            if (pipe2 (fds, O_NONBLOCK | O_CLOEXEC) != 0)
                return;

            writeEnd = fds[1];

            struct sigaction action {};
            action.sa_handler = [] (int)
            {
                const int savedErrno = errno;
                const char byte = 1;
                [[maybe_unused]] auto n = write (writeEnd, &byte, 1);
                errno = savedErrno;
            };
            sigemptyset (&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction (SIGTERM, &action, nullptr);
        }

        /** From now on every request, also one that came earlier, calls onTerminate
            on the message thread. */
        void listen (std::function<void()> onTerminate)
        {
            if (fds[0] < 0)
                return;

            juce::LinuxEventLoop::registerFdCallback (fds[0], [onTerminate] (int fd)
            {
                char drained[16];
                while (read (fd, drained, sizeof (drained)) > 0) {}
                onTerminate();
            });
        }

        void stopListening()
        {
            if (fds[0] >= 0)
                juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        }

    private:
        static inline volatile int writeEnd = -1;   // the only thing the handler touches
        int fds[2] { -1, -1 };
    };

    TerminationSignal terminationSignal;

    /** Tells whoever started the program (a test, a service manager) that it is up:
        its window or audio runs, its state is restored and SIGTERM stores it. */
    void announceReady()
    {
        std::fputs ("QUILLVANE ready\n", stdout);
        std::fflush (stdout);
    }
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
        terminationSignal.listen ([this] { systemRequestedQuit(); });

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

        announceReady();
    }

    void shutdown() override
    {
        terminationSignal.stopListening();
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
};

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuillvaneStandaloneApp();
}
