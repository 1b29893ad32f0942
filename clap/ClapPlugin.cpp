// The X11 declarations come with JUCE's GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ClapPlugin.h"
#include "processor/NoteMessages.h"
#include "processor/OutsideNumber.h"
#include "processor/OutsideText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
    // Set while this thread applies a value that came from the host, so the
    // processor's change notification is not sent straight back to it.
    thread_local bool applyingHostValue = false;

    // Far above the largest blob the processor writes (three full slots and the XML);
    // a stream that keeps going past it is not a state of ours.
    constexpr size_t maxStateBytes = 64u * 1024u * 1024u;

    // Above any block size a host asks for; keeps a bad value from sizing huge buffers.
    constexpr uint32_t maxSupportedFrames = 1u << 20;

    template <typename Table>
    const Table* hostExtension (const clap_host_t& host, const char* id)
    {
        return host.get_extension != nullptr ? static_cast<const Table*> (host.get_extension (&host, id)) : nullptr;
    }

    void copyString (char* destination, size_t capacity, const juce::String& text)
    {
        if (capacity == 0)
            return;

        text.copyToUTF8 (destination, capacity);   // always terminated, cut to fit
    }

    bool isCoreEvent (const clap_event_header_t* header, size_t minimumSize) noexcept
    {
        return header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->size >= minimumSize;
    }
}

//==============================================================================
// The trampolines: recover the instance, check the thread and the arguments,
// then call into the shell.

struct ClapPlugin::Calls
{
    // Plug-in
    static bool init (const clap_plugin_t* p) noexcept
    {
        auto* self = onMain (p, "init");
        return self != nullptr && ! self->initialised && self->init();
    }

    static void destroy (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onMain (p, "destroy"))
            delete self;
    }

    static bool activate (const clap_plugin_t* p, double sampleRate, uint32_t minFrames, uint32_t maxFrames) noexcept
    {
        auto* self = onMain (p, "activate");
        return self != nullptr && self->initialised && self->activate (sampleRate, minFrames, maxFrames);
    }

    static void deactivate (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onMain (p, "deactivate"))
            self->deactivate();
    }

    // The audio side: whichever thread the host uses, one call at a time.
    static bool startProcessing (const clap_plugin_t* p) noexcept
    {
        auto* self = onAudio (p, "start_processing");
        if (self == nullptr)
            return false;

        const AudioCallScope scope (*self, "start_processing");
        return scope.entered && self->startProcessing();
    }

    static void stopProcessing (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onAudio (p, "stop_processing"))
            if (const AudioCallScope scope (*self, "stop_processing"); scope.entered)
                self->stopProcessing();
    }

    static void reset (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onAudio (p, "reset"))
            if (const AudioCallScope scope (*self, "reset"); scope.entered)
                self->reset();
    }

    static clap_process_status process (const clap_plugin_t* p, const clap_process_t* process) noexcept
    {
        auto* self = onAudio (p, "process");
        if (self == nullptr || process == nullptr)
            return CLAP_PROCESS_ERROR;

        const AudioCallScope scope (*self, "process");
        return scope.entered ? self->process (*process) : CLAP_PROCESS_ERROR;
    }

    /** Recovers the instance for an audio-side call, noting a thread the host does not call its audio thread. */
    static ClapPlugin* onAudio (const clap_plugin_t* p, const char* function) noexcept
    {
        auto* self = from (p);
        if (self != nullptr && ! self->isAudioThread())
            self->noteThread (audioCallOffAudioThread, function);

        return self;
    }

    static const void* getExtension (const clap_plugin_t* p, const char* id) noexcept
    {
        auto* self = from (p);
        return self != nullptr && id != nullptr ? self->getExtension (id) : nullptr;
    }

    static void onMainThread (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onMain (p, "on_main_thread"))
            self->onMainThread();
    }

    // params
    static uint32_t paramsCount (const clap_plugin_t* p) noexcept
    {
        auto* self = onMain (p, "params.count");
        return self != nullptr ? self->parameterCount() : 0;
    }

    static bool paramsGetInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) noexcept
    {
        auto* self = onMain (p, "params.get_info");
        return self != nullptr && info != nullptr && self->parameterInfo (index, *info);
    }

    static bool paramsGetValue (const clap_plugin_t* p, clap_id id, double* value) noexcept
    {
        auto* self = onMain (p, "params.get_value");
        return self != nullptr && value != nullptr && self->parameterValue (id, *value);
    }

    static bool paramsValueToText (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity) noexcept
    {
        auto* self = onMain (p, "params.value_to_text");
        return self != nullptr && buffer != nullptr && capacity > 0 && self->valueToText (id, value, buffer, capacity);
    }

    static bool paramsTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value) noexcept
    {
        auto* self = onMain (p, "params.text_to_value");
        return self != nullptr && text != nullptr && value != nullptr && self->textToValue (id, text, *value);
    }

    static void paramsFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        auto* self = from (p);
        if (self == nullptr)
            return;

        // Active: an audio-thread call. Inactive: a main-thread one. Either way it
        // only trades parameter values and queued events, safe on any thread that
        // does not overlap another audio-side call.
        if (self->active && ! self->isAudioThread())
            self->noteThread (audioCallOffAudioThread, "params.flush");
        else if (! self->active && ! self->isMainThread())
            self->noteThread (mainCallOffMainThread, "params.flush");

        if (const AudioCallScope scope (*self, "params.flush"); scope.entered)
            self->flush (in, out);
    }

    // state
    static bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream) noexcept
    {
        auto* self = onMain (p, "state.save");
        if (self == nullptr || stream == nullptr || stream->write == nullptr)
            return false;

        try { return self->saveState (*stream); }
        catch (...) { return false; }
    }

    static bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream) noexcept
    {
        auto* self = onMain (p, "state.load");
        if (self == nullptr || stream == nullptr || stream->read == nullptr)
            return false;

        try { return self->loadState (*stream); }
        catch (...) { return false; }
    }

    // audio-ports and note-ports
    static uint32_t audioPortsCount (const clap_plugin_t* p, bool) noexcept
    {
        return onMain (p, "audio_ports.count") != nullptr ? 1 : 0;
    }

    static bool audioPortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) noexcept
    {
        auto* self = onMain (p, "audio_ports.get");
        return self != nullptr && info != nullptr && self->audioPortInfo (index, isInput, *info);
    }

    static uint32_t notePortsCount (const clap_plugin_t* p, bool isInput) noexcept
    {
        return onMain (p, "note_ports.count") != nullptr && isInput ? 1 : 0;
    }

    static bool notePortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info) noexcept
    {
        auto* self = onMain (p, "note_ports.get");
        return self != nullptr && info != nullptr && self->notePortInfo (index, isInput, *info);
    }

    // latency, tail, render, track-info
    static uint32_t latencyGet (const clap_plugin_t* p) noexcept
    {
        auto* self = onMain (p, "latency.get");
        return self != nullptr ? self->latency() : 0;
    }

    static uint32_t tailGet (const clap_plugin_t* p) noexcept
    {
        auto* self = from (p);
        return self != nullptr ? self->tail() : 0;
    }

    static bool renderHasHardRealtimeRequirement (const clap_plugin_t*) noexcept    { return false; }

    static bool renderSet (const clap_plugin_t* p, clap_plugin_render_mode mode) noexcept
    {
        auto* self = onMain (p, "render.set");
        return self != nullptr && self->setRenderMode (mode);
    }

    static void trackInfoChanged (const clap_plugin_t* p) noexcept
    {
        onMain (p, "track_info.changed");   // heard; nothing here depends on the track
    }

    // timer-support and posix-fd-support
    static void onTimer (const clap_plugin_t* p, clap_id timerId) noexcept
    {
        auto* self = onMain (p, "timer_support.on_timer");
        if (self == nullptr)
            return;

        self->logThreadNotes();
        if (self->messageLoop != nullptr)
            self->messageLoop->onTimer (timerId);
    }

    static void onFd (const clap_plugin_t* p, int fd, uint32_t) noexcept
    {
        if (auto* self = onMain (p, "posix_fd_support.on_fd"); self != nullptr && self->messageLoop != nullptr)
            self->messageLoop->onFd (fd);
    }

    // gui
    static bool guiIsApiSupported (const clap_plugin_t* p, const char* api, bool isFloating) noexcept
    {
        return onMain (p, "gui.is_api_supported") != nullptr && api != nullptr
            && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
    }

    static bool guiGetPreferredApi (const clap_plugin_t* p, const char** api, bool* isFloating) noexcept
    {
        if (onMain (p, "gui.get_preferred_api") == nullptr || api == nullptr || isFloating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    }

    static bool guiCreate (const clap_plugin_t* p, const char* api, bool isFloating) noexcept
    {
        auto* self = onMain (p, "gui.create");
        return self != nullptr && self->guiCreate (api, isFloating);
    }

    static void guiDestroy (const clap_plugin_t* p) noexcept
    {
        if (auto* self = onMain (p, "gui.destroy"))
            self->guiDestroy();
    }

    static bool guiSetScale (const clap_plugin_t*, double) noexcept    { return false; }   // JUCE reads the display's scale itself

    static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height) noexcept
    {
        auto* self = onMain (p, "gui.get_size");
        return self != nullptr && width != nullptr && height != nullptr && self->guiGetSize (*width, *height);
    }

    static bool guiCanResize (const clap_plugin_t* p) noexcept
    {
        return onMain (p, "gui.can_resize") != nullptr;
    }

    static bool guiGetResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) noexcept
    {
        if (onMain (p, "gui.get_resize_hints") == nullptr || hints == nullptr)
            return false;

        *hints = { true, true, false, 0, 0 };
        return true;
    }

    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height) noexcept
    {
        if (onMain (p, "gui.adjust_size") == nullptr || width == nullptr || height == nullptr)
            return false;

        const auto nearest = EditorSizeLimits::nearestAllowed (*width, *height);
        *width = (uint32_t) nearest.x;
        *height = (uint32_t) nearest.y;
        return true;
    }

    static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height) noexcept
    {
        auto* self = onMain (p, "gui.set_size");
        return self != nullptr && self->guiSetSize (width, height);
    }

    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window) noexcept
    {
        auto* self = onMain (p, "gui.set_parent");
        return self != nullptr && window != nullptr && self->guiSetParent (*window);
    }

    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) noexcept    { return false; }   // embedded only
    static void guiSuggestTitle (const clap_plugin_t*, const char*) noexcept {}

    static bool guiShow (const clap_plugin_t* p) noexcept
    {
        auto* self = onMain (p, "gui.show");
        return self != nullptr && self->guiShow (true);
    }

    static bool guiHide (const clap_plugin_t* p) noexcept
    {
        auto* self = onMain (p, "gui.hide");
        return self != nullptr && self->guiShow (false);
    }

    static constexpr clap_plugin_params_t params { paramsCount, paramsGetInfo, paramsGetValue,
                                                   paramsValueToText, paramsTextToValue, paramsFlush };
    static constexpr clap_plugin_state_t state { stateSave, stateLoad };
    static constexpr clap_plugin_audio_ports_t audioPorts { audioPortsCount, audioPortsGet };
    static constexpr clap_plugin_note_ports_t notePorts { notePortsCount, notePortsGet };
    static constexpr clap_plugin_latency_t latency { latencyGet };
    static constexpr clap_plugin_tail_t tail { tailGet };
    static constexpr clap_plugin_render_t render { renderHasHardRealtimeRequirement, renderSet };
    static constexpr clap_plugin_track_info_t trackInfo { trackInfoChanged };
    static constexpr clap_plugin_timer_support_t timerSupport { onTimer };
    static constexpr clap_plugin_posix_fd_support_t fdSupport { onFd };
    static constexpr clap_plugin_gui_t gui { guiIsApiSupported, guiGetPreferredApi, guiCreate, guiDestroy,
                                             guiSetScale, guiGetSize, guiCanResize, guiGetResizeHints,
                                             guiAdjustSize, guiSetSize, guiSetParent, guiSetTransient,
                                             guiSuggestTitle, guiShow, guiHide };
};

//==============================================================================
ClapPlugin::ClapPlugin (const clap_host_t& h, const clap_plugin_descriptor_t& descriptor)
    : host (h)
{
    // JUCE 7 has no CLAP wrapper type. "Undefined" keeps every format-specific
    // path in the framework off (it is also what a plain JUCE host gets), and
    // the standalone type would wrongly switch on the program's behaviour.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    processor.reset (createPluginFilter());

    // Host order is the processor's parameter order.
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            throw std::runtime_error ("a parameter without a range cannot be shown to the host");

        parameters.push_back ({ stableParameterId (ranged->paramID), ranged });
    }

    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = Calls::init;
    plugin.destroy = Calls::destroy;
    plugin.activate = Calls::activate;
    plugin.deactivate = Calls::deactivate;
    plugin.start_processing = Calls::startProcessing;
    plugin.stop_processing = Calls::stopProcessing;
    plugin.reset = Calls::reset;
    plugin.process = Calls::process;
    plugin.get_extension = Calls::getExtension;
    plugin.on_main_thread = Calls::onMainThread;
}

ClapPlugin::~ClapPlugin()
{
    // Nothing of ours stays registered with the host, then the editor goes
    // before the processor it refers to.
    if (messageLoop != nullptr)
        messageLoop->detach();

    guiDestroy();

    if (processor != nullptr)
        processor->removeListener (this);

    processor.reset();
    messageLoop.reset();
    plugin.plugin_data = nullptr;
}

clap_id ClapPlugin::stableParameterId (const juce::String& parameterId) noexcept
{
    // FNV-1a over the ID's UTF-8 bytes: the same ID gives the same host id in
    // every version, whatever the parameters' order.
    uint32_t hash = 2166136261u;
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= (uint8_t) *c;
        hash *= 16777619u;
    }

    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

//==============================================================================
// Threads and logging

ClapPlugin* ClapPlugin::from (const clap_plugin_t* p) noexcept
{
    return p != nullptr ? static_cast<ClapPlugin*> (p->plugin_data) : nullptr;
}

ClapPlugin* ClapPlugin::onMain (const clap_plugin_t* p, const char* function) noexcept
{
    auto* self = from (p);
    if (self == nullptr || self->isMainThread())
        return self;

    // Everything main-side (the message loop, the editor, the state) lives on
    // JUCE's message thread: a call there is safe whatever the host calls it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        self->noteThread (mainCallOffMainThread, function);
        return self;
    }

    // Anywhere else it would race the message loop: refused, and logged each time.
    char message[160];
    std::snprintf (message, sizeof message, "%s called off the main thread", function);
    self->log (CLAP_LOG_HOST_MISBEHAVING, message);
    return nullptr;
}

bool ClapPlugin::isMainThread() const noexcept
{
    if (hostThreadCheck != nullptr)
        return hostThreadCheck->is_main_thread (&host);

    return juce::MessageManager::existsAndIsCurrentThread();
}

bool ClapPlugin::isAudioThread() const noexcept
{
    // Without the host's word any thread may be its audio thread.
    return hostThreadCheck == nullptr || hostThreadCheck->is_audio_thread (&host);
}

void ClapPlugin::log (clap_log_severity severity, const char* message) const noexcept
{
    if (hostLog != nullptr)
        hostLog->log (&host, severity, message);
}

void ClapPlugin::noteThread (ThreadNote note, const char* function) noexcept
{
    const uint32_t bit = 1u << note;
    if ((threadNotesSeen.fetch_or (bit) & bit) != 0)
        return;   // once per kind per instance

    // The host's log may allocate or lock, and this may be its audio thread:
    // only the main thread logs.
    threadNoteCalls[note] = function;
    threadNotesPending.fetch_or (bit);

    if (host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::logThreadNotes() noexcept
{
    const auto pending = threadNotesPending.exchange (0);
    if (pending == 0)
        return;

    const char* const explanations[numThreadNotes] = {
        "on a thread the host's thread-check does not call its audio thread; done anyway",
        "on a thread the host's thread-check does not call its main thread; done anyway on the plug-in's message thread",
        "while another audio-side call was still running; refused"
    };

    for (int kind = 0; kind < numThreadNotes; ++kind)
    {
        if ((pending & (1u << kind)) == 0)
            continue;

        char message[256];
        const char* function = threadNoteCalls[kind];
        std::snprintf (message, sizeof message, "%s called %s (reported once)",
                       function != nullptr ? function : "a call", explanations[kind]);
        log (CLAP_LOG_HOST_MISBEHAVING, message);
    }
}

ClapPlugin::AudioCallScope::AudioCallScope (ClapPlugin& o, const char* function) noexcept
    : owner (o), entered (! o.audioCallRunning.exchange (true, std::memory_order_acquire))
{
    if (! entered)
        owner.noteThread (overlappingAudioCall, function);
}

ClapPlugin::AudioCallScope::~AudioCallScope()
{
    if (entered)
        owner.audioCallRunning.store (false, std::memory_order_release);
}

//==============================================================================
// Lifecycle

bool ClapPlugin::init()
{
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostTail = hostExtension<clap_host_tail_t> (host, CLAP_EXT_TAIL);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostLog = hostExtension<clap_host_log_t> (host, CLAP_EXT_LOG);

    // A table with a missing function counts as no table at all.
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->request_flush == nullptr)) hostParams = nullptr;
    if (hostLatency != nullptr && hostLatency->changed == nullptr) hostLatency = nullptr;
    if (hostTail != nullptr && hostTail->changed == nullptr) hostTail = nullptr;
    if (hostGui != nullptr && hostGui->request_resize == nullptr) hostGui = nullptr;
    if (hostThreadCheck != nullptr && (hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_audio_thread == nullptr)) hostThreadCheck = nullptr;
    if (hostLog != nullptr && hostLog->log == nullptr) hostLog = nullptr;

    messageLoop = std::make_unique<HostMessageLoop> (host);
    messageLoop->attach();

    processor->addListener (this);
    initialised = true;
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > maxSupportedFrames)
        return false;

    const juce::ScopedValueSetter<bool> inActivation (activating, true);

    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);

    scratch.setSize (2, (int) maxFrames);
    scratch.clear();
    midi.ensureSize ((size_t) midiCapacityBytes);
    noteIds.clear();
    maxFramesCount = maxFrames;
    reportedTail = tail();

    const int newLatency = processor->getLatencySamples();
    if (newLatency != reportedLatency)
    {
        reportedLatency = newLatency;
        if (hostLatency != nullptr)
            hostLatency->changed (&host);   // allowed only while being activated
    }

    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    // The processor keeps its resources: the next activation prepares it again.
    active = false;
    processing = false;
}

bool ClapPlugin::startProcessing()
{
    if (! active)
        return false;

    processing = true;
    return true;
}

void ClapPlugin::stopProcessing()
{
    processing = false;
}

void ClapPlugin::reset()
{
    if (! active)
        return;

    processor->reset();
    noteIds.clear();   // every note has ended
}

void ClapPlugin::onMainThread()
{
    logThreadNotes();
}

const void* ClapPlugin::getExtension (const char* id) const
{
    const std::pair<const char*, const void*> table[] = {
        { CLAP_EXT_PARAMS, &Calls::params },
        { CLAP_EXT_STATE, &Calls::state },
        { CLAP_EXT_AUDIO_PORTS, &Calls::audioPorts },
        { CLAP_EXT_NOTE_PORTS, &Calls::notePorts },
        { CLAP_EXT_LATENCY, &Calls::latency },
        { CLAP_EXT_TAIL, &Calls::tail },
        { CLAP_EXT_RENDER, &Calls::render },
        { CLAP_EXT_TRACK_INFO, &Calls::trackInfo },
        { CLAP_EXT_TRACK_INFO_COMPAT, &Calls::trackInfo },
        { CLAP_EXT_TIMER_SUPPORT, &Calls::timerSupport },
        { CLAP_EXT_POSIX_FD_SUPPORT, &Calls::fdSupport },
        { CLAP_EXT_GUI, &Calls::gui },
    };

    for (auto& [name, extension] : table)
        if (std::strcmp (id, name) == 0)
            return extension;

    return nullptr;
}

//==============================================================================
// Processing

clap_process_status ClapPlugin::process (const clap_process_t& block)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    const uint32_t numFrames = block.frames_count;

    if (numFrames > maxFramesCount)
    {
        // The host broke its own promise; answer with silence rather than read past our buffers.
        for (uint32_t port = 0; port < block.audio_outputs_count && block.audio_outputs != nullptr; ++port)
            if (auto& out = block.audio_outputs[port]; out.data32 != nullptr)
                for (uint32_t c = 0; c < out.channel_count; ++c)
                    if (out.data32[c] != nullptr)
                        std::fill_n (out.data32[c], numFrames, 0.0f);

        return CLAP_PROCESS_ERROR;
    }

    applyParameterEvents (block.in_events);
    collectNoteEvents (block.in_events, numFrames);

    if (numFrames > 0)
    {
        mapBuffers (block);
        processor->processBlock (blockView, midi);
        writeBackOutputs (block);
    }

    sendQueuedEvents (block.out_events);
    flushRequested = false;   // whatever a flush would have carried went with this block

    if (const auto newTail = tail(); newTail != reportedTail)
    {
        reportedTail = newTail;
        if (hostTail != nullptr)
            hostTail->changed (&host);
    }

    return CLAP_PROCESS_TAIL;
}

void ClapPlugin::mapBuffers (const clap_process_t& block) noexcept
{
    const auto numFrames = (int) block.frames_count;
    const clap_audio_buffer_t* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
    const clap_audio_buffer_t* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;

    // Outputs first: the processor works in place on the host's output channels,
    // or on our scratch channels where the host gave none.
    for (int c = 0; c < 2; ++c)
    {
        float* given = (out != nullptr && out->data32 != nullptr && (uint32_t) c < out->channel_count) ? out->data32[c] : nullptr;
        channels[c] = given != nullptr ? given : scratch.getWritePointer (c);
    }

    // Then the input into them: a shorter input repeats its last channel, as a
    // mono source feeds both sides; no input is silence.
    const bool hasInput = in != nullptr && in->data32 != nullptr && in->channel_count > 0;

    for (int c = 0; c < 2; ++c)
    {
        const uint32_t source = hasInput ? std::min ((uint32_t) c, in->channel_count - 1) : 0;
        const float* input = hasInput ? in->data32[source] : nullptr;

        if (input == nullptr)
            std::fill_n (channels[c], numFrames, 0.0f);
        else if (source < 64 && ((in->constant_mask >> source) & 1u) != 0)
            std::fill_n (channels[c], numFrames, input[0]);
        else if (input != channels[c])
            std::memmove (channels[c], input, sizeof (float) * (size_t) numFrames);
    }

    blockView.setDataToReferTo (channels, 2, numFrames);
}

void ClapPlugin::writeBackOutputs (const clap_process_t& block) noexcept
{
    const auto numFrames = block.frames_count;

    for (uint32_t port = 0; port < block.audio_outputs_count && block.audio_outputs != nullptr; ++port)
    {
        auto& out = block.audio_outputs[port];
        out.constant_mask = 0;

        if (out.data32 == nullptr)
            continue;

        // Channels and ports beyond the processor's stereo pair get silence.
        for (uint32_t c = (port == 0 ? 2u : 0u); c < out.channel_count; ++c)
            if (out.data32[c] != nullptr)
                std::fill_n (out.data32[c], numFrames, 0.0f);
    }
}

namespace
{
    /** One input event as the MIDI message the processor plays, if it plays one. */
    struct NoteMessage
    {
        uint8_t bytes[6] {};
        int numBytes = 0;
        bool endsVoices = false;
        uint32_t time = 0;
        int32_t noteId = -1;     // the host's id of the note, for a CLAP note event that has one
        int key = -1;            // the key a note-on starts
    };

    /** The CLAP dialect and the MIDI dialect come to the same messages:
        - note-on: a key is required (CLAP calls -1 there invalid); channel -1,
          also invalid there, is taken as channel 0 as before;
        - note-off: release. Key -1 is the wildcard for every key; with a note
          id it means that note's key, or every key once the id is unknown.
          The voices ignore channels, so channel -1 or any channel matches
          every voice, and a wildcard note-off is CC 123 (all notes off);
        - choke: silence at once, no release; a wildcard choke is CC 120 (all
          sound off), one key's choke the processor's own choke message;
        - raw MIDI: note-on, note-off, CC 120 and CC 123 pass as they are.
        Everything else is left out, so it can never take a note's place. */
    NoteMessage translate (const clap_event_header_t& header, const NoteIdKeys& noteIds) noexcept
    {
        NoteMessage message;

        switch (header.type)
        {
            case CLAP_EVENT_NOTE_ON:
            case CLAP_EVENT_NOTE_OFF:
            case CLAP_EVENT_NOTE_CHOKE:
            {
                if (! isCoreEvent (&header, sizeof (clap_event_note_t)))
                    break;

                const auto& note = *reinterpret_cast<const clap_event_note_t*> (&header);
                if (note.key < -1 || note.key > 127 || note.channel < -1 || note.channel > 15)
                    break;

                const auto channel = (uint8_t) (note.channel < 0 ? 0 : note.channel);
                const int key = note.key >= 0 ? note.key : noteIds.keyOf (note.note_id);
                message.noteId = note.note_id;

                if (header.type == CLAP_EVENT_NOTE_ON)
                {
                    if (note.key < 0)
                        break;

                    const double velocity = std::isfinite (note.velocity) ? std::clamp (note.velocity, 0.0, 1.0) : 0.0;
                    const auto velocityByte = (uint8_t) std::lround (velocity * 127.0);
                    const uint8_t bytes[] = { (uint8_t) (0x90 | channel), (uint8_t) key, std::max<uint8_t> (velocityByte, 1) };   // 0 would read as a note-off
                    std::copy (bytes, bytes + 3, message.bytes);
                    message.numBytes = 3;
                    message.key = key;
                }
                else if (header.type == CLAP_EVENT_NOTE_OFF)
                {
                    const uint8_t bytes[] = { (uint8_t) ((key < 0 ? 0xb0 : 0x80) | channel), (uint8_t) (key < 0 ? 123 : key), 0 };
                    std::copy (bytes, bytes + 3, message.bytes);
                    message.numBytes = 3;
                }
                else if (key < 0)
                {
                    const uint8_t bytes[] = { (uint8_t) (0xb0 | channel), 120, 0 };
                    std::copy (bytes, bytes + 3, message.bytes);
                    message.numBytes = 3;
                }
                else
                {
                    const auto choke = NoteMessages::chokeMessage (key);
                    std::copy (choke.begin(), choke.end(), message.bytes);
                    message.numBytes = (int) choke.size();
                }
                break;
            }

            case CLAP_EVENT_MIDI:
            {
                if (! isCoreEvent (&header, sizeof (clap_event_midi_t)))
                    break;

                const auto& event = *reinterpret_cast<const clap_event_midi_t*> (&header);
                std::copy (event.data, event.data + 3, message.bytes);
                message.numBytes = 3;
                break;
            }

            default:
                break;
        }

        const auto kind = NoteMessages::read (message.bytes, message.numBytes);
        if (kind.kind == NoteMessages::Kind::none)
            return {};

        message.endsVoices = NoteMessages::endsVoices (kind.kind);
        message.time = header.time;
        return message;
    }

    /** What an event takes of the MIDI buffer: its bytes, a time stamp and a length. */
    int bufferBytes (int numBytes) noexcept     { return numBytes + (int) (sizeof (int32_t) + sizeof (uint16_t)); }
}

void ClapPlugin::collectNoteEvents (const clap_input_events_t* in, uint32_t numFrames) noexcept
{
    midi.clear();
    midiBytesUsed = 0;

    if (in == nullptr || in->size == nullptr || in->get == nullptr || numFrames == 0)
        return;

    const uint32_t count = in->size (in);
    const auto eventAt = [this, in] (uint32_t i)
    {
        const auto* header = in->get (in, i);
        return header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID ? translate (*header, noteIds) : NoteMessage {};
    };

    // The buffer's room, reserved in activate, is never exceeded: nothing is
    // allocated here. No event that ends a voice may be lost, so the room they
    // need is counted first and kept from note-ons. Only a flood of endings
    // beyond the whole room (over 5,000 in one block) has one cut short: it
    // becomes CC 123, releasing every voice, and the block's later events go.
    // Each ending is counted at the longest it can be (a choke), as a note-on
    // earlier in the block can turn an id's wildcard into a choke of its key.
    const int roomPerEnding = bufferBytes ((int) sizeof (NoteMessage::bytes));
    int endingsLeft = 0;
    for (uint32_t i = 0; i < count; ++i)
        endingsLeft += eventAt (i).endsVoices ? 1 : 0;

    const uint8_t releaseAll[] = { 0xb0, 123, 0 };
    const int room = midiCapacityBytes - bufferBytes ((int) sizeof (releaseAll));

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto message = eventAt (i);
        if (message.numBytes == 0)
            continue;

        const auto time = (int) std::min (message.time, numFrames - 1);
        const int needed = bufferBytes (message.numBytes);

        if (message.endsVoices)
        {
            --endingsLeft;

            if (midiBytesUsed + needed > room)
            {
                midi.addEvent (releaseAll, (int) sizeof (releaseAll), time);
                midiBytesUsed += bufferBytes ((int) sizeof (releaseAll));
                return;
            }
        }
        else if (midiBytesUsed + needed + endingsLeft * roomPerEnding > room)
        {
            continue;   // a note-on gives way to the endings still to come
        }

        midi.addEvent (message.bytes, message.numBytes, time);
        midiBytesUsed += needed;

        if (message.endsVoices)
            noteIds.forget (message.noteId);
        else
            noteIds.remember (message.noteId, (int16_t) message.key);
    }
}

//==============================================================================
// Parameters

uint32_t ClapPlugin::parameterCount() const
{
    return (uint32_t) parameters.size();
}

const ClapPlugin::Parameter* ClapPlugin::findParameter (clap_id id) const noexcept
{
    for (auto& p : parameters)
        if (p.id == id)
            return &p;

    return nullptr;
}

bool ClapPlugin::parameterInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= parameters.size())
        return false;

    const auto& entry = parameters[index];
    auto& parameter = *entry.parameter;
    const auto& range = parameter.getNormalisableRange();

    std::memset (&info, 0, sizeof info);
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    // Bool and int parameters move in whole steps.
    if (parameter.isBoolean() || dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr)
        info.flags |= CLAP_PARAM_IS_STEPPED;

    info.cookie = nullptr;
    copyString (info.name, sizeof info.name, parameter.getName (CLAP_NAME_SIZE - 1));
    copyString (info.module, sizeof info.module, {});
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return true;
}

bool ClapPlugin::parameterValue (clap_id id, double& value) const
{
    auto* entry = findParameter (id);
    if (entry == nullptr)
        return false;

    value = entry->parameter->convertFrom0to1 (entry->parameter->getValue());
    return true;
}

bool ClapPlugin::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    auto* entry = findParameter (id);
    if (entry == nullptr || ! std::isfinite (value))
        return false;

    auto& parameter = *entry->parameter;
    copyString (buffer, capacity, parameter.getText (parameter.convertTo0to1 ((float) value), (int) capacity - 1));
    return true;
}

bool ClapPlugin::textToValue (clap_id id, const char* text, double& value) const
{
    // Far longer than any value text; the host's text ends with a zero byte, but
    // the scan for it stops here.
    constexpr size_t maxHostTextBytes = 1024;

    auto* entry = findParameter (id);
    if (entry == nullptr)
        return false;

    // The host's text reaches the framework only as checked UTF-8, and its numbers
    // are read by our own reader: the framework's overflows on a long exponent or
    // the most negative int. Only a switch's words ("On", "off", "yes") go to the
    // parameter's own reader, and only when they hold no digit it could misread.
    const auto checked = OutsideText::terminatedToString (text, maxHostTextBytes);
    if (! checked.has_value())
        return false;

    auto& parameter = *entry->parameter;
    float normalised = 0.0f;

    if (const auto number = OutsideNumber::parse (checked->trim()))
        normalised = parameter.convertTo0to1 ((float) *number);
    else if (parameter.isBoolean() && ! checked->containsAnyOf ("0123456789"))
        normalised = parameter.getValueForText (*checked);
    else
        return false;

    const auto plain = parameter.convertFrom0to1 (normalised);
    if (! std::isfinite (plain))
        return false;

    value = plain;
    return true;
}

void ClapPlugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    flushRequested = false;
    applyParameterEvents (in);
    sendQueuedEvents (out);
}

void ClapPlugin::applyParameterEvents (const clap_input_events_t* in) noexcept
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);

    const uint32_t count = in->size (in);
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);
        if (! isCoreEvent (header, sizeof (clap_event_param_value_t)) || header->type != CLAP_EVENT_PARAM_VALUE)
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
        auto* entry = findParameter (event.param_id);

        // A value that is not a number never reaches a parameter.
        if (entry == nullptr || ! std::isfinite (event.value))
            continue;

        auto& parameter = *entry->parameter;
        const float normalised = parameter.convertTo0to1 ((float) std::clamp (event.value, (double) parameter.getNormalisableRange().start,
                                                                                         (double) parameter.getNormalisableRange().end));
        parameter.setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }
}

void ClapPlugin::sendQueuedEvents (const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    ParameterEventQueue::Event queued;
    while (toHost.pop (queued))
    {
        const auto& entry = parameters[(size_t) queued.parameterIndex];

        if (queued.kind == ParameterEventQueue::Kind::value)
        {
            clap_event_param_value_t event {};
            event.header = { (uint32_t) sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = entry.id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = queued.plainValue;
            out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event {};
            const auto type = queued.kind == ParameterEventQueue::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                                      : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = { (uint32_t) sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = entry.id;
            out->try_push (out, &event.header);
        }
    }
}

void ClapPlugin::queueForHost (const ParameterEventQueue::Event& event)
{
    if (event.parameterIndex < 0 || event.parameterIndex >= (int) parameters.size())
        return;

    toHost.push (event);

    // While the host processes, the next block carries the event; otherwise
    // it has to ask for a flush (a main-thread call).
    if (! processing && hostParams != nullptr && isMainThread() && ! flushRequested.exchange (true))
        hostParams->request_flush (&host);
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (applyingHostValue || index < 0 || index >= (int) parameters.size())
        return;

    const double plain = parameters[(size_t) index].parameter->convertFrom0to1 (newValue);
    queueForHost ({ ParameterEventQueue::Kind::value, index, plain });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queueForHost ({ ParameterEventQueue::Kind::gestureBegin, index, 0.0 });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queueForHost ({ ParameterEventQueue::Kind::gestureEnd, index, 0.0 });
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // A latency that changes outside activation needs a restart to reach the host.
    if (details.latencyChanged && active && ! activating
        && processor->getLatencySamples() != reportedLatency && host.request_restart != nullptr)
        host.request_restart (&host);
}

//==============================================================================
// State

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    auto* data = static_cast<const char*> (blob.getData());
    uint64_t left = blob.getSize();

    // The host's stream may take fewer bytes than offered at each call.
    while (left > 0)
    {
        const int64_t written = stream.write (&stream, data, left);
        if (written <= 0 || (uint64_t) written > left)
            return false;

        data += written;
        left -= (uint64_t) written;
    }

    return true;
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    juce::MemoryBlock blob;
    char chunk[4096];

    // The host's stream may hand out fewer bytes than asked for at each call; 0 ends it.
    for (;;)
    {
        const int64_t read = stream.read (&stream, chunk, sizeof chunk);
        if (read < 0 || read > (int64_t) sizeof chunk)
            return false;

        if (read == 0)
            break;

        blob.append (chunk, (size_t) read);
        if (blob.getSize() > maxStateBytes)
            return false;
    }

    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    if (hostParams != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
// Ports, latency, tail, render

bool ClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index != 0)
        return false;

    std::memset (&info, 0, sizeof info);
    info.id = isInput ? 0 : 1;
    copyString (info.name, sizeof info.name, isInput ? "Input" : "Output");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = 2;
    info.port_type = CLAP_PORT_STEREO;
    info.in_place_pair = isInput ? 1 : 0;
    return true;
}

bool ClapPlugin::notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const
{
    if (index != 0 || ! isInput)
        return false;

    std::memset (&info, 0, sizeof info);
    info.id = 0;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;   // chokes and wildcards come with it
    copyString (info.name, sizeof info.name, "MIDI Input");
    return true;
}

uint32_t ClapPlugin::latency() const
{
    return (uint32_t) std::max (0, processor->getLatencySamples());
}

uint32_t ClapPlugin::tail() const
{
    const double samples = processor->getTailLengthSeconds() * processor->getSampleRate();
    if (! std::isfinite (samples) || samples <= 0.0)
        return 0;

    return (uint32_t) std::min (samples, (double) INT32_MAX);
}

bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode)
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

//==============================================================================
// Editor

bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    if (api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || isFloating || editor != nullptr)
        return false;

    editor.reset (processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    const auto size = EditorSizeLimits::nearestAllowed (editor->getWidth(), editor->getHeight());
    if (size.x != editor->getWidth() || size.y != editor->getHeight())
        editor->setSize (size.x, size.y);

    editor->addComponentListener (this);
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (editor == nullptr)
        return;

    editor->removeComponentListener (this);

    if (editorEmbedded)
        editor->removeFromDesktop();

    editorEmbedded = false;
    editor.reset();   // tells the processor its editor is gone
}

bool ClapPlugin::guiGetSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

bool ClapPlugin::guiSetSize (uint32_t width, uint32_t height)
{
    // Hosts are offered the allowed sizes (adjust_size); one that sets another size anyway
    // gets it, and the panel scales itself into it rather than being cropped by the window.
    if (editor == nullptr || ! EditorSizeLimits::canFitInto (width, height))
        return false;

    const juce::ScopedValueSetter<bool> fromHost (settingSizeFromHost, true);
    editor->setSize ((int) width, (int) height);
    return true;
}

bool ClapPlugin::guiSetParent (const clap_window_t& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;

    if (editorEmbedded)
        editor->removeFromDesktop();

    editor->setVisible (true);
    editor->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    editorEmbedded = editor->isOnDesktop();

    // The host may move or resize its window right away; the X server must
    // know about ours first.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            juce::X11Symbols::getInstance()->xFlush (display);

    return editorEmbedded;
}

bool ClapPlugin::guiShow (bool visible)
{
    if (editor == nullptr)
        return false;

    editor->setVisible (visible);
    return true;
}

void ClapPlugin::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || settingSizeFromHost || &component != editor.get() || hostGui == nullptr)
        return;

    hostGui->request_resize (&host, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
}
