// The shell from inside the plug-in's process: changes made by the editor and
// the processor themselves, which a host cannot cause from outside.

#include "ClapTestHost.h"
#include "clap/ClapPlugin.h"

#include <gtest/gtest.h>

using namespace clap_test;

namespace
{
    // Feature list for the descriptor below; it ends with a null pointer, which is how a CLAP
    // feature list marks its end.
    const char* const features[] = { "audio-effect", nullptr };
    const clap_plugin_descriptor_t descriptor { clapVersion, "audio.orlim.quillvane", "QUILLVANE", "Orlim Audio",
                                                "", "", "", "0.2.23", "QUILLVANE", features };

    /** A shell made directly, with the test host around it. */
    class ClapShellTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The shell is built straight on the test host's clap_host_t, so every host callback
            // the plug-in makes lands in the recorders of `host`.
            shell = new ClapPlugin (*host.clapHost(), descriptor);
            plugin = shell->clapPlugin();
            // Set before init so that a main loop run at any later point can call the plug-in
            // back.
            host.plugin = plugin;
            ASSERT_TRUE (plugin->init (plugin));
            params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
            // The tests take parameter 0 as "Morph": expectDrag checks that the events carry
            // morphId, so index 0 and the id made from "morph" must name the same parameter.
            morph = shell->audioProcessor().getParameters()[0];
            morphId = ClapPlugin::stableParameterId ("morph");
        }

        void TearDown() override
        {
            // Destroy comes first, because the checks below only hold once the plug-in has
            // released every timer and fd it registered and has logged nothing at error level or
            // worse.
            plugin->destroy (plugin);
            EXPECT_TRUE (host.timers.empty());
            EXPECT_TRUE (host.fds.empty());
            EXPECT_TRUE (host.problems().empty());
        }

        /** An editor-style drag of "Morph" to a value. */
        void drag (float normalised)
        {
            // Begin, set and end in that order, as an editor drag does; expectDrag relies on
            // exactly these three events coming out.
            morph->beginChangeGesture();
            morph->setValueNotifyingHost (normalised);
            morph->endChangeGesture();
        }

        bool activateAndStart()
        {
            bool started = false;
            // The flag is raised only around activate, so a latency change reported inside it
            // counts in latencyChanges but not in latencyChangesOutsideActivation.
            host.activating = true;
            const bool activated = plugin->activate (plugin, 44100.0, 1, 256);
            host.activating = false;
            // start_processing runs on the thread the host reports as its audio thread, and only
            // when activate succeeded, because && skips it otherwise.
            host.onAudioThread ([&] { started = activated && plugin->start_processing (plugin); });
            return started;
        }

        /** One block with the given input events; returns what came out. */
        std::vector<OutputEvents::Event> processBlock (const InputEvents* in = nullptr)
        {
            // Two inputs and two separate outputs of 256 frames; fill puts a sine on the inputs
            // and NaN on the outputs.
            AudioBlock block (2, 2, 256, false);
            OutputEvents out;
            host.onAudioThread ([&]
            {
                // The phase is local, so every block starts the sine from zero.
                double phase = 0.0;
                block.fill (256, phase);
                const auto process = block.process (256, in, &out);
                // Any result but CLAP_PROCESS_ERROR passes; the test only looks at the events
                // pushed to `out`.
                EXPECT_NE (plugin->process (plugin, &process), CLAP_PROCESS_ERROR);
            });
            return out.events;
        }

        void expectDrag (const std::vector<OutputEvents::Event>& events, double value)
        {
            // A failed ASSERT leaves only this helper, which keeps the indexing below from going
            // past the end.
            ASSERT_EQ (events.size(), 3u);
            EXPECT_EQ (events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            EXPECT_EQ (events[1].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_EQ (events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
            for (auto& event : events)
                EXPECT_EQ (event.parameter, morphId);
            EXPECT_NEAR (events[1].value, value, 1e-6);
        }

        TestHost host;
        ClapPlugin* shell = nullptr;
        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        juce::AudioProcessorParameter* morph = nullptr;
        clap_id morphId = 0;
    };
}

TEST_F (ClapShellTest, AnEditorDragWhileInactiveAsksForAFlushThatCarriesIt)
{
    drag (0.3f);
    // One flush request for begin, value and end together: the host is asked to flush only once
    // while the plug-in is inactive.
    EXPECT_EQ (host.flushRequests.load(), 1) << "one request covers the whole drag";

    OutputEvents out;
    params->flush (plugin, InputEvents().list(), out.list());
    expectDrag (out.events, 0.3);

    OutputEvents nothing;
    // A second flush gives nothing, so a drag is delivered once and then dropped from the queue.
    params->flush (plugin, InputEvents().list(), nothing.list());
    EXPECT_TRUE (nothing.events.empty());
}

TEST_F (ClapShellTest, AnEditorDragWhileProcessingTravelsWithTheNextBlock)
{
    ASSERT_TRUE (activateAndStart());
    drag (0.8f);
    // While processing, no flush is asked for; the drag leaves with the next block's output
    // events.
    EXPECT_EQ (host.flushRequests.load(), 0);
    expectDrag (processBlock(), 0.8);

    // A value the host sets is applied and not sent back to it.
    InputEvents in;
    in.addParameter (morphId, 0.65);
    // No output events: a value that came in from the host is applied but not echoed back as a
    // change.
    EXPECT_TRUE (processBlock (&in).empty());
    EXPECT_NEAR (morph->getValue(), 0.65f, 1e-6f);
}

TEST_F (ClapShellTest, LatencyReachesTheHostInActivationOrThroughARestart)
{
    ASSERT_TRUE (activateAndStart());
    // Exactly one latency report, made inside activation, where the host may take it.
    EXPECT_EQ (host.latencyChanges, 1);
    EXPECT_EQ (host.latencyChangesOutsideActivation, 0);

    shell->audioProcessor().setLatencySamples (4096);
    EXPECT_EQ (host.latencyChanges, 1);
    // Once active, a latency change does not call latency.changed; it asks for a restart instead.
    EXPECT_EQ (host.restartRequests.load(), 1);
}

TEST_F (ClapShellTest, SizesTheEditorChoosesAreAskedOfTheHost)
{
    auto* gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    // An embedded X11 window, because the false argument means not floating.
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    auto* editor = shell->audioProcessor().getActiveEditor();
    ASSERT_NE (editor, nullptr);

    editor->setSize (610, 720);
    ASSERT_EQ (host.resizeRequests.size(), 1u);
    EXPECT_EQ (host.resizeRequests[0], std::make_pair (610u, 720u));

    // The host's own resize changes the editor but makes no new request_resize.
    ASSERT_TRUE (gui->set_size (plugin, 500, 600));
    EXPECT_EQ (host.resizeRequests.size(), 1u) << "the host's own size is not asked back";
    EXPECT_EQ (editor->getWidth(), 500);

    gui->destroy (plugin);
    // Destroying the GUI also removes the processor's active editor.
    EXPECT_EQ (shell->audioProcessor().getActiveEditor(), nullptr);
}
