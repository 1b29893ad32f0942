#pragma once

// A strict CLAP host for the tests: it loads the built plug-in with dlopen,
// speaks to it only through our ABI declarations, runs the main loop (timers
// and file descriptors) itself, and processes on a thread of its own that it
// reports as the audio thread.

#include "clap/ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clap_test
{
    /** The plug-in file, dlopen'ed for the object's life; init on load, deinit and dlclose on unload. */
    class PluginLibrary
    {
    public:
        explicit PluginLibrary (const std::string& path);
        ~PluginLibrary();

        const clap_plugin_entry_t* entry() const noexcept               { return entryPoint; }
        const clap_plugin_factory_t* factory() const noexcept           { return pluginFactory; }
        const clap_plugin_descriptor_t* descriptor() const noexcept;

        PluginLibrary (const PluginLibrary&) = delete;
        PluginLibrary& operator= (const PluginLibrary&) = delete;

    private:
        void* handle = nullptr;
        const clap_plugin_entry_t* entryPoint = nullptr;
        const clap_plugin_factory_t* pluginFactory = nullptr;
    };

    /** Which host extensions the test host offers. */
    struct HostOffers
    {
        bool threadCheck = true, log = true, params = true, latency = true, tail = true,
             gui = true, timers = true, fds = true;

        static HostOffers nothing()    { return { false, false, false, false, false, false, false, false }; }
    };

    /** The host side of one instance, with everything the plug-in asked of it recorded. */
    class TestHost
    {
    public:
        explicit TestHost (HostOffers offers = {});

        const clap_host_t* clapHost() const noexcept    { return &host; }

        /** Runs the main loop for a while: fires due timers and serves ready fds. */
        void runMainLoop (int milliseconds);
        /** Runs a function on a fresh thread that the host reports as its audio thread. */
        void onAudioThread (const std::function<void()>& function);
        /** Repeats `audioStep` on the audio thread for as long as `mainWork` runs on this one. */
        void whileAudioRuns (const std::function<void()>& audioStep, const std::function<void()>& mainWork);

        // Recorded requests; a requested callback is made by the next main loop run.
        std::atomic<int> flushRequests { 0 }, rescans { 0 }, restartRequests { 0 }, tailChanges { 0 };
        std::atomic<int> callbackRequests { 0 };

        /** Off: the thread-check calls no thread main, the host's own main thread included. */
        std::atomic<bool> reportsMainThread { true };
        int latencyChanges = 0;
        int latencyChangesOutsideActivation = 0;
        bool activating = false;   // set by the test around activate
        std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

        std::map<clap_id, uint32_t> timers;     // id -> period in ms
        std::map<int, uint32_t> fds;            // fd -> flags
        int timerCallbacks = 0, fdCallbacks = 0;

        /** Messages logged as host misbehaviour or plug-in misbehaviour or worse. */
        std::vector<std::string> problems() const;
        /** Forgets what was logged so far. */
        void clearLog();

        /** Set once the plug-in instance exists, so the loop can call it back. */
        const clap_plugin_t* plugin = nullptr;

    private:
        static TestHost& self (const clap_host_t* h)    { return *static_cast<TestHost*> (h->host_data); }
        static const void* getExtension (const clap_host_t*, const char* id);

        HostOffers offers;
        clap_host_t host {};
        std::thread::id mainThread;
        std::atomic<std::thread::id> audioThread {};
        clap_id nextTimerId = 1;

        mutable std::mutex logLock;
        std::vector<std::pair<clap_log_severity, std::string>> logged;

        clap_host_thread_check_t threadCheck {};
        clap_host_log_t hostLog {};
        clap_host_params_t params {};
        clap_host_latency_t latency {};
        clap_host_tail_t tail {};
        clap_host_gui_t gui {};
        clap_host_timer_support_t timerSupport {};
        clap_host_posix_fd_support_t fdSupport {};
    };

    /** A created and initialised instance with its extensions; destroyed with the object. */
    class Instance
    {
    public:
        Instance (const PluginLibrary& library, TestHost& host);
        ~Instance();

        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_audio_ports_t* audioPorts = nullptr;
        const clap_plugin_note_ports_t* notePorts = nullptr;
        const clap_plugin_latency_t* latency = nullptr;
        const clap_plugin_tail_t* tail = nullptr;
        const clap_plugin_render_t* render = nullptr;
        const clap_plugin_gui_t* gui = nullptr;

        /** The host id of the parameter whose name is given. */
        clap_id parameterId (const std::string& name) const;
        /** The parameter's current value, read through the params extension. */
        double parameterValue (const std::string& name) const;

        bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
        void deactivate();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        TestHost& host;
        bool active = false;
    };

    //==============================================================================
    /** Input events for one block, kept in time order as the host must. */
    class InputEvents
    {
    public:
        InputEvents();

        void addParameter (clap_id id, double value, uint32_t time = 0);
        void addNote (uint16_t type, int16_t key, double velocity, uint32_t time, int16_t channel = 0, int32_t noteId = -1);
        void addMidi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time);
        void clear()    { events.clear(); }

        const clap_input_events_t* list() const noexcept    { return &clapList; }

    private:
        void add (const void* event, size_t size);

        std::vector<std::vector<uint8_t>> events;
        clap_input_events_t clapList {};
    };

    /** Collects what the plug-in pushes. */
    class OutputEvents
    {
    public:
        OutputEvents();

        struct Event
        {
            uint16_t type;
            clap_id parameter;
            double value;
        };

        std::vector<Event> events;
        const clap_output_events_t* list() const noexcept    { return &clapList; }

    private:
        clap_output_events_t clapList {};
    };

    /** A state stream over a byte vector, moving at most `chunk` bytes per call,
        optionally failing after `failAfter` bytes. */
    struct MemoryStreams
    {
        std::vector<uint8_t> bytes;
        size_t readPosition = 0;
        size_t chunk = SIZE_MAX;
        size_t failAfter = SIZE_MAX;

        clap_ostream_t writer();
        clap_istream_t reader();
    };

    //==============================================================================
    /** Stereo (or other) audio with channels the host owns, processed in blocks. */
    struct AudioBlock
    {
        AudioBlock (uint32_t inputChannels, uint32_t outputChannels, uint32_t frames, bool inPlace);

        /** Fills the inputs with a sine and the outputs with NaN, so unwritten samples show. */
        void fill (uint32_t frames, double& phase);
        /** True when every output sample of the first `frames` is finite. */
        bool outputsFinite (uint32_t frames) const;

        clap_process_t process (uint32_t frames, const InputEvents* in, const OutputEvents* out);

        std::vector<std::vector<float>> inputs, outputs;
        std::vector<float*> inputPointers, outputPointers;
        clap_audio_buffer_t inputBuffer {}, outputBuffer {};
        bool inPlace;
        int64_t steadyTime = 0;
    };

    /** The built plug-in's path, from the build. */
    std::string pluginPath();
}
