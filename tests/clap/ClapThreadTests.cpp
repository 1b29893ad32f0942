// Hosts label their threads loosely (one renders its exports on the thread its
// thread-check calls main). The plug-in does what each call asks on whatever
// thread it comes, refuses only what is unsafe on any thread, and says so once.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

using namespace clap_test;

namespace
{
    /** Where the host makes its audio-side calls. */
    enum class RenderThread { hostMain, unlabelled };

    // Runs the call and returns only once it has finished, either inline on the calling thread
    // (hostMain) or on a new thread that is joined at once (unlabelled). Callers may therefore
    // capture locals by reference and read them straight after.
    void runOn (RenderThread where, const std::function<void()>& function)
    {
        if (where == RenderThread::hostMain)
        {
            function();
            return;
        }

        // Each unlabelled call gets a thread of its own, so successive calls in one test come from
        // different threads.
        std::thread other (function);
        other.join();
    }

    // Counts messages, not occurrences: a message holding the text twice still adds one.
    size_t messagesContaining (const std::vector<std::string>& messages, const std::string& text)
    {
        size_t count = 0;
        for (auto& message : messages)
            count += message.find (text) != std::string::npos ? 1 : 0;

        return count;
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
    // void. If the save fails, whatever bytes were written are still returned.
    std::vector<uint8_t> saveState (const Instance& instance)
    {
        MemoryStreams streams;
        auto writer = streams.writer();
        EXPECT_TRUE (instance.state->save (instance.plugin, &writer));
        return streams.bytes;
    }

    // Copies the bytes into a new stream so the reader starts at the first byte. The plug-in's
    // result is returned so the caller can assert on it.
    bool loadState (const Instance& instance, const std::vector<uint8_t>& bytes)
    {
        MemoryStreams streams;
        streams.bytes = bytes;
        auto reader = streams.reader();
        return instance.state->load (instance.plugin, &reader);
    }
}

// Each TEST_P below runs once per RenderThread value given at instantiation.
class ClapRenderThread : public testing::TestWithParam<RenderThread> {};

TEST_P (ClapRenderThread, ProcessingWhereTheHostSaysItIsNotTheAudioThreadStillSounds)
{
    const auto where = GetParam();
    PluginLibrary library (pluginPath());
    TestHost host;
    Instance instance (library, host);
    ASSERT_TRUE (instance.activate (44100.0, 1, 512));

    bool started = false;
    // The result is written through the reference and read after runOn returns, which is valid
    // because runOn always waits for the call.
    runOn (where, [&] { started = instance.plugin->start_processing (instance.plugin); });
    ASSERT_TRUE (started);

    AudioBlock block (2, 2, 512, false);
    double phase = 0.0;
    // Renders whole 512-sample blocks, (int)(seconds * 44100 / 512) of them: 0.5 s gives 43, 0.1 s
    // gives 8, 1.0 s gives 86. The phase carries across calls so the input continues, and the
    // events go only with the first block. Returns the sum of squares of every output sample.
    const auto processSeconds = [&] (double seconds, const InputEvents* events)
    {
        double energy = 0.0;
        bool ok = true;
        runOn (where, [&]
        {
            const auto blocks = (int) (seconds * 44100.0 / 512.0);
            for (int i = 0; i < blocks && ok; ++i)
            {
                block.fill (512, phase);
                const auto process = block.process (512, i == 0 ? events : nullptr, nullptr);
                // A block counts as good only if process did not return an error and every output
                // sample is finite; the first bad block ends the loop.
                ok = instance.plugin->process (instance.plugin, &process) != CLAP_PROCESS_ERROR && block.outputsFinite (512);
                for (auto* channel : block.outputPointers)
                    for (int s = 0; s < 512; ++s)
                        energy += (double) channel[s] * channel[s];
            }
        });
        EXPECT_TRUE (ok) << "every block processed";
        return energy;
    };

    // Half a second of donor; releasing the record switch engages the freeze.
    InputEvents record;
    record.addParameter (instance.parameterId ("Rec Length"), 1.0);
    record.addParameter (instance.parameterId ("Record"), 1.0);
    record.addParameter (instance.parameterId ("Morph"), 0.7);
    processSeconds (0.5, &record);

    InputEvents release;
    release.addParameter (instance.parameterId ("Record"), 0.0);
    processSeconds (0.1, &release);
    // 86 blocks must carry a summed squared output above 1.0, so a frozen sound must be coming out
    // and not silence.
    EXPECT_GT (processSeconds (1.0, nullptr), 1.0) << "a second of sound, not silence";

    host.runMainLoop (60);   // the posted engage and the host's timer
    // The test never sends Engage; it reads 1 only if the plug-in engaged the freeze itself once
    // Record was released.
    EXPECT_NEAR (instance.parameterValue ("Engage"), 1.0, 1e-9);
    EXPECT_NEAR (instance.parameterValue ("Morph"), 0.7, 1e-6) << "the blocks' events were applied";

    // State round-trips in between blocks rendered this way.
    const auto saved = saveState (instance);
    InputEvents change;
    change.addParameter (instance.parameterId ("Morph"), 0.2);
    processSeconds (0.05, &change);
    EXPECT_NEAR (instance.parameterValue ("Morph"), 0.2, 1e-6);
    // Loading between rendered blocks must bring back the 0.7 saved before Morph was changed to
    // 0.2.
    ASSERT_TRUE (loadState (instance, saved));
    EXPECT_NEAR (instance.parameterValue ("Morph"), 0.7, 1e-6);
    EXPECT_GT (processSeconds (0.2, nullptr), 1.0);

    runOn (where, [&] { instance.plugin->stop_processing (instance.plugin); });
    host.runMainLoop (60);

    const auto problems = host.problems();
    // Starting, processing, loading and stopping all happen on the chosen thread, yet only the
    // start_processing report may appear, whether or not that thread is the host's main one.
    ASSERT_EQ (problems.size(), 1u) << "one report for all those calls";
    EXPECT_EQ (messagesContaining (problems, "start_processing called on a thread the host's thread-check does not call its audio thread"), 1u)
        << problems[0];

    // Once per instance: another round says nothing more.
    runOn (where, [&]
    {
        // An ASSERT inside a lambda returns only from the lambda, so a failure here still lets the
        // main-loop check below run.
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        instance.plugin->stop_processing (instance.plugin);
    });
    host.runMainLoop (60);
    // The count stays at one after a second start/stop round on the same instance.
    EXPECT_EQ (host.problems().size(), 1u);
}

// The name generator gives each instantiation a readable suffix in test output.
INSTANTIATE_TEST_SUITE_P (Threads, ClapRenderThread, testing::Values (RenderThread::hostMain, RenderThread::unlabelled),
                          [] (const testing::TestParamInfo<RenderThread>& info)
                          { return info.param == RenderThread::hostMain ? "HostMainThread" : "UnlabelledThread"; });

TEST (ClapAudioCalls, ACallThatOverlapsARunningAudioSideCallIsRefusedAndReportedOnce)
{
    PluginLibrary library (pluginPath());
    TestHost host (HostOffers { true, true, true, true, true, true, false, false });   // callbacks, no timer
    Instance instance (library, host);
    ASSERT_TRUE (instance.activate (44100.0, 1, 256));

    // The overlapping call needs its own buffers and process struct, separate from the block the
    // running call is filling.
    AudioBlock block (2, 2, 256, false), otherBlock (2, 2, 256, false);
    double phase = 0.0, otherPhase = 0.0;
    block.fill (256, phase);
    otherBlock.fill (256, otherPhase);

    // The host's event list is read inside process; reading it, this host makes
    // calls from another thread before the first call has returned.
    struct Overlap
    {
        const Instance* instance;
        clap_process_t other;
        // Guards the size callback so only its first call starts the other thread.
        bool done = false;
        // Starts as the opposite of the expected outcome, so the later EXPECT passes only if the
        // overlapping process really ran and was refused.
        clap_process_status otherStatus = CLAP_PROCESS_CONTINUE;
        // Starts true for the same reason: it ends false only if the overlapping start_processing
        // returned false.
        bool otherStarted = true;
    } overlap { &instance, otherBlock.process (256, nullptr, nullptr) };

    clap_input_events_t events {};
    events.ctx = &overlap;
    // The plug-in calls size on its input events while inside process. Here that call starts a
    // second thread that makes process, start_processing and flush, and joins it before returning,
    // so all three overlap the running process. It reports zero events.
    events.size = [] (const clap_input_events_t* list) -> uint32_t
    {
        auto& o = *static_cast<Overlap*> (list->ctx);
        if (! o.done)
        {
            o.done = true;
            // Capturing o by reference holds because the thread is joined before the callback
            // returns.
            std::thread other ([&o]
            {
                auto* plugin = o.instance->plugin;
                o.otherStatus = plugin->process (plugin, &o.other);
                o.otherStarted = plugin->start_processing (plugin);
                // The temporary event lists live until the end of this full expression, which
                // covers the flush call.
                o.instance->params->flush (plugin, InputEvents().list(), OutputEvents().list());
            });
            other.join();
        }
        return 0;
    };
    events.get = [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };

    // Both start as ERROR so the EXPECT_NEs below prove each process ran and returned something
    // else.
    clap_process_status firstStatus = CLAP_PROCESS_ERROR, laterStatus = CLAP_PROCESS_ERROR;
    host.onAudioThread ([&]
    {
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        auto process = block.process (256, nullptr, nullptr);
        process.in_events = &events;
        firstStatus = instance.plugin->process (instance.plugin, &process);

        // Refills the same block with the continuing phase, so the next call is an ordinary block
        // after the overlap.
        block.fill (256, phase);
        const auto next = block.process (256, nullptr, nullptr);
        laterStatus = instance.plugin->process (instance.plugin, &next);
        instance.plugin->stop_processing (instance.plugin);
    });

    EXPECT_TRUE (overlap.done);
    EXPECT_EQ (overlap.otherStatus, CLAP_PROCESS_ERROR);
    EXPECT_FALSE (overlap.otherStarted);
    EXPECT_NE (firstStatus, CLAP_PROCESS_ERROR) << "the running call finishes its block";
    EXPECT_TRUE (block.outputsFinite (256));
    EXPECT_NE (laterStatus, CLAP_PROCESS_ERROR) << "and the next block is served";

    // Before the main loop runs, a callback has been requested but nothing has been logged yet.
    EXPECT_GE (host.callbackRequests.load(), 1) << "the report waits for the main thread";
    EXPECT_TRUE (host.problems().empty());
    host.runMainLoop (20);

    const auto problems = host.problems();
    EXPECT_EQ (messagesContaining (problems, "process called while another audio-side call was still running; refused"), 1u);
    // Three refused calls yield exactly one message containing "refused".
    EXPECT_EQ (messagesContaining (problems, "refused"), 1u) << "process, start and flush: one report";
    // The overlapping thread is also not the audio thread, which brings a separate single report.
    EXPECT_EQ (messagesContaining (problems, "does not call its audio thread"), 1u) << "the other thread was not the audio thread either";
}

TEST (ClapMainThread, AHostThatCallsNoThreadMainStillGetsItsMainThreadCallsServed)
{
    PluginLibrary library (pluginPath());
    TestHost host;
    // Cleared, so the plug-in cannot rely on the host's main-thread check for any call in this
    // test.
    host.reportsMainThread = false;
    Instance instance (library, host);   // init on the thread that runs the plug-in's message loop

    // Served on the test thread and returning all 20 parameters, even though the host names no
    // main thread.
    ASSERT_EQ (instance.params->count (instance.plugin), 20u);
    InputEvents in;
    in.addParameter (instance.parameterId ("Scatter"), 0.9);
    instance.params->flush (instance.plugin, in.list(), OutputEvents().list());
    EXPECT_NEAR (instance.parameterValue ("Scatter"), 0.9, 1e-6);

    const auto saved = saveState (instance);
    ASSERT_TRUE (instance.activate (44100.0, 1, 256));
    // After activation the plug-in reports 2048 samples of latency.
    EXPECT_EQ (instance.latency->get (instance.plugin), 2048u);

    AudioBlock block (2, 2, 256, false);
    double phase = 0.0;
    host.onAudioThread ([&]
    {
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        block.fill (256, phase);
        const auto process = block.process (256, nullptr, nullptr);
        EXPECT_NE (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_ERROR);
        instance.plugin->stop_processing (instance.plugin);
    });
    // The instance is deactivated before the state saved earlier is loaded back.
    instance.deactivate();
    ASSERT_TRUE (loadState (instance, saved));

    // A thread that is neither the host's main thread nor the plug-in's message
    // thread would race the message loop: still refused, and each refusal logged.
    uint32_t count = 99;
    // Starts at 99 so a refusal, which returns 0, can be told apart from the lambda not running.
    host.onAudioThread ([&] { count = instance.params->count (instance.plugin); });
    EXPECT_EQ (count, 0u);

    host.runMainLoop (60);
    const auto problems = host.problems();
    EXPECT_EQ (messagesContaining (problems, "does not call its main thread; done anyway"), 1u);
    EXPECT_EQ (messagesContaining (problems, "params.count called off the main thread"), 1u);
    // Exactly two reports: one note that the host names no main thread, and one for the refused
    // params.count.
    EXPECT_EQ (problems.size(), 2u);
    host.clearLog();
}
