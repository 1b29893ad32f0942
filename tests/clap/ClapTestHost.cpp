/*
 * A strict CLAP host for tests, in which every callback the plug-in calls back through recovers
 * its TestHost from host_data and records what it was asked. PluginLibrary dlopens the plug-in and
 * gets its factory; Instance creates and inits the first descriptor's plug-in, sets host.plugin
 * and fetches its extensions, and clears host.plugin again when it is destroyed. runMainLoop, on
 * the calling thread, serves callback requests, ready fds and due timers through host.plugin.
 * onAudioThread and whileAudioRuns run code on a fresh thread that is_audio_thread answers true
 * for. InputEvents, OutputEvents, MemoryStreams and AudioBlock wrap vectors as the CLAP event
 * lists, streams and process buffers. Each list or stream finds its object through ctx, so the
 * object must live at least as long as what it gives out.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <dlfcn.h>
#include <poll.h>

namespace clap_test
{
    std::string pluginPath()
    {
        // The environment variable wins over the path compiled into the build.
        if (const char* path = std::getenv ("QV_CLAP_PLUGIN"))
            return path;

        // Set by the build, as the header says.
        return QV_CLAP_PLUGIN_PATH;
    }

    //==============================================================================
    PluginLibrary::PluginLibrary (const std::string& path)
    {
        // QV_CLAP_NO_UNLOAD keeps the code mapped after dlclose, so a sanitizer's
        // report can still name the plug-in's functions.
        const int keep = std::getenv ("QV_CLAP_NO_UNLOAD") != nullptr ? RTLD_NODELETE : 0;
        // RTLD_NOW resolves every symbol at load, so a missing one fails here instead of mid-test;
        // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | keep);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

        // clap_entry is a data symbol, a struct of function pointers, not a function.
        entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (entryPoint == nullptr || ! entryPoint->init (path.c_str()))
            throw std::runtime_error ("no usable clap_entry");

        // Can be null; descriptor() checks for that.
        pluginFactory = static_cast<const clap_plugin_factory_t*> (entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    PluginLibrary::~PluginLibrary()
    {
        // deinit runs before dlclose, while the entry's code is still mapped.
        if (entryPoint != nullptr)
            entryPoint->deinit();

        if (handle != nullptr)
            dlclose (handle);
    }

    const clap_plugin_descriptor_t* PluginLibrary::descriptor() const noexcept
    {
        // Only the factory's first descriptor is ever used, and Instance creates that one.
        return pluginFactory != nullptr ? pluginFactory->get_plugin_descriptor (pluginFactory, 0) : nullptr;
    }

    //==============================================================================
    TestHost::TestHost (HostOffers o) : offers (o), mainThread (std::this_thread::get_id())
    {
        host.clap_version = clapVersion;
        // Every callback below gets back to this object through host_data; see self().
        host.host_data = this;
        host.name = "Quillvane test host";
        host.vendor = "Orlim Audio";
        host.url = "";
        host.version = "1";
        host.get_extension = getExtension;
        // Restarts and processing are only counted or ignored here; this host never acts on them.
        host.request_restart = [] (const clap_host_t* h) { ++self (h).restartRequests; };
        host.request_process = [] (const clap_host_t*) {};
        // Counted here and served by the next runMainLoop pass, which calls on_main_thread.
        host.request_callback = [] (const clap_host_t* h) { ++self (h).callbackRequests; };

        threadCheck.is_main_thread = [] (const clap_host_t* h)
        {
            // Both conditions must hold, so clearing reportsMainThread makes every thread, the
            // constructing one included, answer false.
            return self (h).reportsMainThread && std::this_thread::get_id() == self (h).mainThread;
        };
        // audioThread holds a default id when no audio thread runs, and that id matches no running
        // thread, so the answer is false then.
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == self (h).audioThread.load(); };

        hostLog.log = [] (const clap_host_t* h, clap_log_severity severity, const char* message)
        {
            auto& me = self (h);
            // Logging can come from any thread, so the list is guarded; a null message is stored
            // as an empty string.
            const std::lock_guard<std::mutex> guard (me.logLock);
            me.logged.emplace_back (severity, message != nullptr ? message : "");
        };

        params.rescan = [] (const clap_host_t* h, uint32_t) { ++self (h).rescans; };
        params.clear = [] (const clap_host_t*, clap_id, uint32_t) {};
        params.request_flush = [] (const clap_host_t* h) { ++self (h).flushRequests; };

        latency.changed = [] (const clap_host_t* h)
        {
            auto& me = self (h);
            // Every report counts, but only those made while `activating` is false count as
            // outside activation.
            ++me.latencyChanges;
            if (! me.activating)
                ++me.latencyChangesOutsideActivation;
        };

        tail.changed = [] (const clap_host_t* h) { ++self (h).tailChanges; };

        gui.resize_hints_changed = [] (const clap_host_t*) {};
        // Each request is recorded and granted.
        gui.request_resize = [] (const clap_host_t* h, uint32_t w, uint32_t hgt)
        {
            self (h).resizeRequests.emplace_back (w, hgt);
            return true;
        };
        gui.request_show = [] (const clap_host_t*) { return true; };
        gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};

        timerSupport.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& me = self (h);
            // Registration is refused without an id slot or off the constructing thread.
            if (id == nullptr || std::this_thread::get_id() != me.mainThread)
                return false;

            *id = me.nextTimerId++;
            me.timers[*id] = period;
            return true;
        };
        timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
        {
            // erase returns the count removed, so an unknown id gives false.
            return self (h).timers.erase (id) == 1;
        };

        fdSupport.register_fd = [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& me = self (h);
            // Off the main thread, or for an fd already registered, registration is refused.
            if (std::this_thread::get_id() != me.mainThread || me.fds.count (fd) != 0)
                return false;

            me.fds[fd] = flags;
            return true;
        };
        fdSupport.modify_fd = [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& me = self (h);
            // Only a registered fd can change its flags.
            if (me.fds.count (fd) == 0)
                return false;

            me.fds[fd] = flags;
            return true;
        };
        fdSupport.unregister_fd = [] (const clap_host_t* h, int fd)
        {
            return self (h).fds.erase (fd) == 1;
        };
    }

    const void* TestHost::getExtension (const clap_host_t* h, const char* id)
    {
        auto& me = self (h);
        // Each id is compared in full; an extension is given only when its offers flag is on, and
        // any other id gets nullptr.
        const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

        if (is (CLAP_EXT_THREAD_CHECK) && me.offers.threadCheck)    return &me.threadCheck;
        if (is (CLAP_EXT_LOG) && me.offers.log)                     return &me.hostLog;
        if (is (CLAP_EXT_PARAMS) && me.offers.params)               return &me.params;
        if (is (CLAP_EXT_LATENCY) && me.offers.latency)             return &me.latency;
        if (is (CLAP_EXT_TAIL) && me.offers.tail)                   return &me.tail;
        if (is (CLAP_EXT_GUI) && me.offers.gui)                     return &me.gui;
        if (is (CLAP_EXT_TIMER_SUPPORT) && me.offers.timers)        return &me.timerSupport;
        if (is (CLAP_EXT_POSIX_FD_SUPPORT) && me.offers.fds)        return &me.fdSupport;
        return nullptr;
    }

    // Each pass polls the registered fds for at most 5 ms, then serves callback requests, ready
    // fds and due timers. At least one pass is made, so runMainLoop (0) still serves what is
    // pending once.
    void TestHost::runMainLoop (int milliseconds)
    {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        // The schedule is local to this call: a timer is first only scheduled, one period after it
        // is first seen. Example: a 10 ms timer and runMainLoop (25) fire near 10 and 20 ms.
        std::map<clap_id, Clock::time_point> due;

        for (;;)
        {
            const auto now = Clock::now();
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count();

            std::vector<pollfd> polled;
            for (auto& [fd, flags] : fds)
                polled.push_back ({ fd, (short) (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0)
                                                 | ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)), 0 });

            // Waiting at most 5 ms bounds the timer delay to about that; with no fds the poll just
            // sleeps, and its result is not used.
            poll (polled.data(), polled.size(), (int) std::clamp<long long> (remaining, 0, 5));

            if (plugin != nullptr)
            {
                // exchange(0) merges every request made since the last pass into a single
                // on_main_thread call.
                if (callbackRequests.exchange (0) > 0)
                    plugin->on_main_thread (plugin);

                if (auto* fdExtension = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT)))
                {
                    for (auto& p : polled)
                    {
                        // An fd that an earlier callback in this pass unregistered is skipped.
                        if (p.revents == 0 || fds.count (p.fd) == 0)
                            continue;

                        uint32_t flags = 0;
                        if ((p.revents & POLLIN) != 0)  flags |= CLAP_POSIX_FD_READ;
                        if ((p.revents & POLLOUT) != 0) flags |= CLAP_POSIX_FD_WRITE;
                        // Errors and hang-ups both become CLAP_POSIX_FD_ERROR, alongside any read
                        // or write flag.
                        if ((p.revents & (POLLERR | POLLHUP)) != 0) flags |= CLAP_POSIX_FD_ERROR;
                        ++fdCallbacks;
                        fdExtension->on_fd (plugin, p.fd, flags);
                    }
                }

                if (auto* timerExtension = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT)))
                {
                    const auto current = Clock::now();
                    const auto registered = timers;   // a callback may change the set
                    for (auto& [id, period] : registered)
                    {
                        // fresh is true on a timer's first sight, which only sets its first due
                        // time.
                        auto [it, fresh] = due.emplace (id, current + std::chrono::milliseconds (period));
                        if (! fresh && current >= it->second)
                        {
                            // The next due time counts from now, not from the missed one, so a
                            // late timer fires once and does not catch up.
                            it->second = current + std::chrono::milliseconds (period);
                            ++timerCallbacks;
                            timerExtension->on_timer (plugin, id);
                        }
                    }
                }
            }

            // Checked after serving, so the pass in which time ran out still serves everything.
            if (remaining <= 0)
                break;
        }
    }

    void TestHost::onAudioThread (const std::function<void()>& function)
    {
        // A new thread per call; join below makes the call synchronous, which is why capturing
        // `function` by reference holds.
        std::thread audio ([this, &function]
        {
            audioThread = std::this_thread::get_id();
            function();
            // Reset so is_audio_thread answers false again once the function returns.
            audioThread = std::thread::id {};
        });

        audio.join();
    }

    void TestHost::whileAudioRuns (const std::function<void()>& audioStep, const std::function<void()>& mainWork)
    {
        std::atomic<bool> stop { false };
        std::atomic<bool> started { false };
        std::thread audio ([&]
        {
            audioThread = std::this_thread::get_id();
            // `started` is set after audioThread, and the main thread waits for it, so mainWork
            // always sees the audio thread as registered.
            started = true;
            // audioStep repeats until mainWork has returned and `stop` is set; how many times it
            // runs is not fixed.
            while (! stop)
                audioStep();
            audioThread = std::thread::id {};
        });

        while (! started)
            std::this_thread::yield();

        mainWork();
        stop = true;
        audio.join();
    }

    void TestHost::clearLog()
    {
        const std::lock_guard<std::mutex> guard (logLock);
        logged.clear();
    }

    std::vector<std::string> TestHost::problems() const
    {
        const std::lock_guard<std::mutex> guard (logLock);
        std::vector<std::string> result;
        for (auto& [severity, message] : logged)
            if (severity >= CLAP_LOG_ERROR)
                result.push_back (message);

        return result;
    }

    //==============================================================================
    Instance::Instance (const PluginLibrary& library, TestHost& h) : host (h)
    {
        auto* factory = library.factory();
        auto* descriptor = library.descriptor();
        if (factory == nullptr || descriptor == nullptr)
            throw std::runtime_error ("no factory");

        // Created from the first descriptor's id, the same one PluginLibrary::descriptor returns.
        plugin = factory->create_plugin (factory, host.clapHost(), descriptor->id);
        if (plugin == nullptr)
            throw std::runtime_error ("create_plugin failed");

        // Set before init so that the main loop can reach the instance from then on.
        host.plugin = plugin;
        if (! plugin->init (plugin))
            throw std::runtime_error ("init failed");

        // An extension the plug-in lacks leaves its pointer null.
        const auto extension = [this] (const char* id) { return plugin->get_extension (plugin, id); };
        params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (extension (CLAP_EXT_STATE));
        audioPorts = static_cast<const clap_plugin_audio_ports_t*> (extension (CLAP_EXT_AUDIO_PORTS));
        notePorts = static_cast<const clap_plugin_note_ports_t*> (extension (CLAP_EXT_NOTE_PORTS));
        latency = static_cast<const clap_plugin_latency_t*> (extension (CLAP_EXT_LATENCY));
        tail = static_cast<const clap_plugin_tail_t*> (extension (CLAP_EXT_TAIL));
        render = static_cast<const clap_plugin_render_t*> (extension (CLAP_EXT_RENDER));
        gui = static_cast<const clap_plugin_gui_t*> (extension (CLAP_EXT_GUI));
    }

    Instance::~Instance()
    {
        // Deactivates first if still active, so destroy never meets an active plug-in.
        if (active)
            deactivate();

        plugin->destroy (plugin);
        // Cleared so that a later runMainLoop makes no calls into the destroyed plug-in.
        host.plugin = nullptr;
    }

    clap_id Instance::parameterId (const std::string& name) const
    {
        // Linear search by display name; the first match wins, an index whose get_info fails is
        // skipped, and no match throws.
        const uint32_t count = params->count (plugin);
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_param_info_t info {};
            if (params->get_info (plugin, i, &info) && name == info.name)
                return info.id;
        }

        throw std::runtime_error ("no parameter named " + name);
    }

    double Instance::parameterValue (const std::string& name) const
    {
        // NaN stays when get_value fails to write a value.
        double value = std::numeric_limits<double>::quiet_NaN();
        params->get_value (plugin, parameterId (name), &value);
        return value;
    }

    bool Instance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
    {
        host.activating = true;
        active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
        host.activating = false;
        return active;
    }

    void Instance::deactivate()
    {
        // Calls deactivate whether or not activate succeeded.
        plugin->deactivate (plugin);
        active = false;
    }

    //==============================================================================
    InputEvents::InputEvents()
    {
        // The list callbacks reach the events only through ctx, so a list works only while this
        // object lives.
        clapList.ctx = this;
        clapList.size = [] (const clap_input_events_t* list)
        {
            return (uint32_t) static_cast<InputEvents*> (list->ctx)->events.size();
        };
        clapList.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
        {
            auto& stored = static_cast<InputEvents*> (list->ctx)->events;
            // An index out of range gives nullptr rather than reading past the end.
            return index < stored.size() ? reinterpret_cast<const clap_event_header_t*> (stored[index].data()) : nullptr;
        };
    }

    void InputEvents::add (const void* event, size_t size)
    {
        auto* bytes = static_cast<const uint8_t*> (event);
        // Appended unsorted: callers must add events in time order.
        events.emplace_back (bytes, bytes + size);
    }

    void InputEvents::addParameter (clap_id id, double value, uint32_t time)
    {
        clap_event_param_value_t event {};
        // Header size is the full struct; -1 in note_id, port, channel and key makes the value
        // apply to the parameter as a whole.
        event.header = { (uint32_t) sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        add (&event, sizeof event);
    }

    void InputEvents::addNote (uint16_t type, int16_t key, double velocity, uint32_t time, int16_t channel, int32_t noteId)
    {
        clap_event_note_t event {};
        event.header = { (uint32_t) sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        event.note_id = noteId;
        // Notes and MIDI always go to port 0.
        event.port_index = 0;
        event.channel = channel;
        event.key = key;
        event.velocity = velocity;
        add (&event, sizeof event);
    }

    void InputEvents::addMidi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time)
    {
        clap_event_midi_t event {};
        event.header = { (uint32_t) sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        event.port_index = 0;
        event.data[0] = status;
        event.data[1] = data1;
        event.data[2] = data2;
        add (&event, sizeof event);
    }

    OutputEvents::OutputEvents()
    {
        clapList.ctx = this;
        // Keeps only type, parameter id and value; gestures get value 0 and other events
        // CLAP_INVALID_ID. Every push is accepted.
        clapList.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* header)
        {
            auto& received = static_cast<OutputEvents*> (list->ctx)->events;
            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
                received.push_back ({ header->type, event->param_id, event->value });
            }
            else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                auto* event = reinterpret_cast<const clap_event_param_gesture_t*> (header);
                received.push_back ({ header->type, event->param_id, 0.0 });
            }
            else
            {
                received.push_back ({ header->type, CLAP_INVALID_ID, 0.0 });
            }

            return true;
        };
    }

    //==============================================================================
    clap_ostream_t MemoryStreams::writer()
    {
        clap_ostream_t stream { this, nullptr };
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& me = *static_cast<MemoryStreams*> (s->ctx);
            // Once failAfter bytes are stored every write fails with -1.
            if (me.bytes.size() >= me.failAfter)
                return -1;

            // A short write is possible. Example: chunk 4, failAfter 10, writing 12 bytes gives 4,
            // then 4, then 2, then -1.
            const size_t n = std::min ({ (size_t) size, me.chunk, me.failAfter - me.bytes.size() });
            auto* source = static_cast<const uint8_t*> (buffer);
            me.bytes.insert (me.bytes.end(), source, source + n);
            return (int64_t) n;
        };
        return stream;
    }

    clap_istream_t MemoryStreams::reader()
    {
        clap_istream_t stream { this, nullptr };
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& me = *static_cast<MemoryStreams*> (s->ctx);
            // Reading fails once readPosition reaches failAfter.
            if (me.readPosition >= me.failAfter)
                return -1;

            // Also bounded by the bytes left, so at the end of the data a read returns 0 unless
            // failAfter was reached.
            const size_t n = std::min ({ (size_t) size, me.chunk, me.bytes.size() - me.readPosition, me.failAfter - me.readPosition });
            if (n > 0)
                std::memcpy (buffer, me.bytes.data() + me.readPosition, n);
            me.readPosition += n;
            return (int64_t) n;
        };
        return stream;
    }

    //==============================================================================
    AudioBlock::AudioBlock (uint32_t inputChannels, uint32_t outputChannels, uint32_t frames, bool inPlaceBuffers)
        : inPlace (inPlaceBuffers)
    {
        // Outputs are allocated even in place, where they go unused.
        inputs.assign (inputChannels, std::vector<float> (frames));
        outputs.assign (outputChannels, std::vector<float> (frames));

        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());

        // In place: the output channels are the input channels themselves.
        for (uint32_t c = 0; c < outputChannels; ++c)
            outputPointers.push_back (inPlace && c < inputChannels ? inputs[c].data() : outputs[c].data());

        // Only 32-bit data, with latency and constant mask both zero.
        inputBuffer = { inputPointers.data(), nullptr, inputChannels, 0, 0 };
        outputBuffer = { outputPointers.data(), nullptr, outputChannels, 0, 0 };
    }

    void AudioBlock::fill (uint32_t frames, double& phase)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            const auto value = (float) (0.4 * std::sin (phase));
            // A 220 Hz sine at 44100 Hz with amplitude 0.4; phase is passed by reference, so
            // successive blocks continue it.
            phase += 2.0 * 3.14159265358979 * 220.0 / 44100.0;
            for (auto* channel : inputPointers)
                channel[i] = value;
        }

        for (size_t c = 0; c < outputPointers.size(); ++c)
            if (! (inPlace && c < inputPointers.size()))
                std::fill_n (outputPointers[c], frames, std::numeric_limits<float>::quiet_NaN());
    }

    bool AudioBlock::outputsFinite (uint32_t frames) const
    {
        for (auto* channel : outputPointers)
            for (uint32_t i = 0; i < frames; ++i)
                if (! std::isfinite (channel[i]))
                    return false;

        return true;
    }

    clap_process_t AudioBlock::process (uint32_t frames, const InputEvents* in, const OutputEvents* out)
    {
        // Static, so a block with no input events still gets a valid empty list.
        static const InputEvents none;
        clap_process_t process {};
        process.steady_time = steadyTime;
        process.frames_count = frames;
        process.transport = nullptr;
        process.audio_inputs = inputPointers.empty() ? nullptr : &inputBuffer;
        process.audio_inputs_count = inputPointers.empty() ? 0 : 1;
        process.audio_outputs = &outputBuffer;
        process.audio_outputs_count = 1;
        process.in_events = in != nullptr ? in->list() : none.list();
        // One sink per thread, reused by every call on that thread, so events pushed to it build
        // up.
        thread_local OutputEvents sink;   // a host always offers an output list
        process.out_events = out != nullptr ? out->list() : sink.list();
        // Advances by the block length, so steady_time runs 0, 256, 512 for 256-frame blocks.
        steadyTime += frames;
        // The result points into this block and the event lists, so they must outlive the process
        // call.
        return process;
    }
}
