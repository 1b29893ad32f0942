#pragma once

#include "ClapAbi.h"
#include "HostMessageLoop.h"
#include "NoteIdKeys.h"
#include "ParameterEventQueue.h"

#include "editor/EditorSizeLimits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** One plug-in instance: the CLAP face of the shared audio processor.

    Threads. The host's main thread is JUCE's message thread: construction,
    activation, parameter info and text, state, the editor and the timer and fd
    callbacks run there. The host's audio thread runs `process` (and `flush`
    while active); it applies the block's events, calls `processBlock` on the
    host's buffers and hands the queued editor changes to the host, without
    waiting or allocating. Parameter changes made on the message thread cross to
    the audio thread through `ParameterEventQueue`; everything the audio thread
    uses is sized in `activate`.

    The host's thread-check is taken as a witness, not as a gate: hosts label
    their threads loosely (one renders an export on the thread it calls main).
    What must never happen is enforced on its own terms: audio-side calls
    (`process`, `flush`, start, stop, `reset`) never overlap one another, and
    processing needs an activation. A main-thread call is refused only when it
    is on neither the host's main thread nor JUCE's message thread, since it
    would race the message loop. Any other disagreement is noted in an atomic
    (never logged from the calling thread) and logged once per kind from the
    main thread.

    Ownership. The instance owns the processor and the editor and deletes the
    editor first; every host timer and fd is unregistered before either goes.
    JUCE itself starts with the first instance, on the thread that creates it,
    and shuts down with the last, so no JUCE thread outlives the library. */
class ClapPlugin final : private juce::AudioProcessorListener,
                         private juce::ComponentListener
{
public:
    /** Builds the processor; makes no call into the host. */
    ClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~ClapPlugin() override;

    /** The table the host sees; its plugin_data points back here. */
    const clap_plugin_t* clapPlugin() const noexcept    { return &plugin; }

    /** The processor this instance wraps. */
    juce::AudioProcessor& audioProcessor() noexcept     { return *processor; }

    /** Derives a parameter's stable host id from its ID string. */
    static clap_id stableParameterId (const juce::String& parameterId) noexcept;

private:
    struct Parameter
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
    };

    //==============================================================================
    // Lifecycle
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // Parameters
    uint32_t parameterCount() const;
    bool parameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool parameterValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);
    const Parameter* findParameter (clap_id id) const noexcept;
    void applyParameterEvents (const clap_input_events_t* in) noexcept;
    void sendQueuedEvents (const clap_output_events_t* out) noexcept;

    // Notes
    void collectNoteEvents (const clap_input_events_t* in, uint32_t numFrames) noexcept;

    // Audio
    void mapBuffers (const clap_process_t& process) noexcept;
    void writeBackOutputs (const clap_process_t& process) noexcept;

    // State
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Ports, latency, tail, render
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    bool notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const;
    uint32_t latency() const;
    uint32_t tail() const;
    bool setRenderMode (clap_plugin_render_mode mode);

    // Editor
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiGetSize (uint32_t& width, uint32_t& height) const;
    bool guiSetSize (uint32_t width, uint32_t height);
    bool guiSetParent (const clap_window_t& window);
    bool guiShow (bool visible);

    // Threads and the host's log
    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;
    void log (clap_log_severity severity, const char* message) const noexcept;
    /** Recovers the instance behind a host-held pointer, or null. */
    static ClapPlugin* from (const clap_plugin_t* plugin) noexcept;
    /** Recovers the instance for a main-thread call; null, logged, when the call
        is on neither the host's main thread nor JUCE's message thread. */
    static ClapPlugin* onMain (const clap_plugin_t* plugin, const char* function) noexcept;

    /** The ways a call can disagree with the host's threads; each is logged once. */
    enum ThreadNote
    {
        audioCallOffAudioThread,   // done anyway
        mainCallOffMainThread,     // done anyway: it is JUCE's message thread
        overlappingAudioCall,      // refused
        numThreadNotes
    };

    /** Any thread, wait-free: records a note for the main thread to log, once per kind. */
    void noteThread (ThreadNote note, const char* function) noexcept;
    /** Main thread: logs the notes recorded since the last call. */
    void logThreadNotes() noexcept;

    /** Holds the audio side for one call; `entered` is false while another call holds it. */
    struct AudioCallScope
    {
        AudioCallScope (ClapPlugin& owner, const char* function) noexcept;
        ~AudioCallScope();

        ClapPlugin& owner;
        const bool entered;
    };

    // AudioProcessorListener: editor and processor changes on their way to the host
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void queueForHost (const ParameterEventQueue::Event& event);

    // ComponentListener: resizes the editor asks for go to the host
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    //==============================================================================
    // The trampolines the host calls
    struct Calls;

    //==============================================================================
    juce::ScopedJuceInitialiser_GUI juceLifetime;   // first in, last out: JUCE outlives the processor
    const clap_host_t& host;
    clap_plugin_t plugin {};

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_log_t* hostLog = nullptr;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostMessageLoop> messageLoop;
    std::vector<Parameter> parameters;
    ParameterEventQueue toHost;

    bool initialised = false;
    std::atomic<bool> active { false };   // read by the audio thread's flush and process
    bool activating = false;
    std::atomic<bool> processing { false };
    std::atomic<bool> flushRequested { false };
    int reportedLatency = -1;
    uint32_t reportedTail = 0;
    uint32_t maxFramesCount = 0;

    juce::AudioBuffer<float> scratch;        // 2 channels x maxFramesCount, for channels the host lacks
    float* channels[2] {};
    juce::AudioBuffer<float> blockView;      // refers to `channels`; never owns
    juce::MidiBuffer midi;
    static constexpr int midiCapacityBytes = 65536;   // over 7,000 three-byte notes in one block
    int midiBytesUsed = 0;
    NoteIdKeys noteIds;                      // the keys of notes the host started with an id

    std::atomic<bool> audioCallRunning { false };
    std::atomic<uint32_t> threadNotesSeen { 0 }, threadNotesPending { 0 };   // one bit per ThreadNote
    std::atomic<const char*> threadNoteCalls[numThreadNotes] {};   // the first call of each kind

    bool settingSizeFromHost = false;
    bool editorEmbedded = false;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
