// The plug-in's editor inside a window of the host, on a real X server.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <set>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace clap_test;

namespace
{
    // Like a real host, this one keeps X errors from ending the process. JUCE
    // sets some window properties whose atoms only exist under a window
    // manager, so a bare Xvfb answers those with errors that change nothing.
    int xErrors = 0;
    // Returning 0 lets Xlib carry on; the count is kept but never asserted on.
    int countXError (Display*, XErrorEvent*)    { ++xErrors; return 0; }

    /** Children of an X window. */
    std::vector<Window> childrenOf (Display* display, Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        // XQueryTree returns zero on failure, giving an empty list; the child array belongs to
        // Xlib and goes back through XFree.
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        {
            result.assign (children, children + count);
            if (children != nullptr)
                XFree (children);
        }
        return result;
    }

    /** Number of distinct pixel values in a region of a window. */
    size_t distinctColours (Display* display, Window window, unsigned width, unsigned height)
    {
        std::set<unsigned long> colours;
        // A null image gives zero colours; every third pixel in each direction is sampled.
        if (auto* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap))
        {
            for (unsigned y = 0; y < height; y += 3)
                for (unsigned x = 0; x < width; x += 3)
                    colours.insert (XGetPixel (image, (int) x, (int) y));

            XDestroyImage (image);
        }
        return colours.size();
    }
}

TEST (ClapEditor, EmbedsInAHostWindowPaintsWhileAudioRunsResizesAndGoes)
{
    // Installed before the display opens, so errors from the first requests are counted too.
    XSetErrorHandler (countXError);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "the editor test needs an X server";

    // At 1000 x 1100 the host window is larger than the editor's largest size, so the editor fits
    // at every size tried.
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 1100, 0,
                                               BlackPixel (display, 0), BlackPixel (display, 0));
    XMapWindow (display, parent);
    // XSync makes the mapped window exist on the server before the plug-in is given it.
    XSync (display, False);

    PluginLibrary library (pluginPath());
    TestHost host;
    {
        Instance instance (library, host);
        auto* gui = instance.gui;
        auto* plugin = instance.plugin;

        EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
        // The last argument asks about floating windows; only embedding is offered.
        EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true)) << "embedded only";
        EXPECT_FALSE (gui->is_api_supported (plugin, "wayland", false));

        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
        EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE (floating);

        // A floating create fails, and an embedded create still succeeds after it.
        EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, true));
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        // Limits of 420..900 by 480..1000, the same bounds adjust_size clamps to below.
        EXPECT_TRUE (width >= 420 && width <= 900) << width;
        EXPECT_TRUE (height >= 480 && height <= 1000) << height;

        EXPECT_TRUE (gui->can_resize (plugin));
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);
        EXPECT_FALSE (hints.preserve_aspect_ratio);

        struct SizeCase { uint32_t w, h, adjustedW, adjustedH; };
        // Each axis is clamped on its own: 419 x 1001 becomes 420 x 1000, one raised and one
        // lowered.
        for (auto& c : { SizeCase { 100, 100, 420, 480 }, SizeCase { 5000, 5000, 900, 1000 },
                         SizeCase { 600, 700, 600, 700 }, SizeCase { 419, 1001, 420, 1000 } })
        {
            uint32_t w = c.w, h = c.h;
            ASSERT_TRUE (gui->adjust_size (plugin, &w, &h));
            EXPECT_EQ (w, c.adjustedW);
            EXPECT_EQ (h, c.adjustedH);
        }

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));

        // Painted while the audio thread processes and the host's loop runs.
        ASSERT_TRUE (instance.activate (44100.0, 1, 256));
        bool started = false;
        host.onAudioThread ([&] { started = plugin->start_processing (plugin); });
        ASSERT_TRUE (started);

        AudioBlock block (2, 2, 256, false);
        double phase = 0.0;
        bool finite = true;
        host.whileAudioRuns ([&]
                             {
                                 block.fill (256, phase);
                                 const auto process = block.process (256, nullptr, nullptr);
                                 // finite is and-ed with its old value, so one error or non-finite
                                 // block anywhere in the run fails the check.
                                 finite = plugin->process (plugin, &process) != CLAP_PROCESS_ERROR && block.outputsFinite (256) && finite;
                             },
                             [&] { host.runMainLoop (800); });
        EXPECT_TRUE (finite);

        XSync (display, False);
        const auto children = childrenOf (display, parent);
        ASSERT_EQ (children.size(), 1u) << "the editor's window sits inside the host's";
        // More than two colours rules out a blank or two-tone window.
        EXPECT_GT (distinctColours (display, parent, width, height), 2u) << "the editor has painted";

        // The host resizes within the limits.
        ASSERT_TRUE (gui->set_size (plugin, 700, 800));
        // The loop gives the editor time to apply the size before the server is asked.
        host.runMainLoop (100);
        XSync (display, False);
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 700u);
        EXPECT_EQ (height, 800u);

        XWindowAttributes attributes {};
        // The same child found before the resize must be the window that took the new size.
        XGetWindowAttributes (display, children.front(), &attributes);
        EXPECT_EQ (attributes.width, 700);
        EXPECT_EQ (attributes.height, 800);

        // Outside them the editor takes the size and fits the panel into it; nonsense is refused.
        ASSERT_TRUE (gui->set_size (plugin, 300, 300));
        host.runMainLoop (100);
        XSync (display, False);
        XGetWindowAttributes (display, children.front(), &attributes);
        EXPECT_EQ (attributes.width, 300);
        EXPECT_EQ (attributes.height, 300);
        // Zero width and a height of 100000 are refused rather than clamped.
        EXPECT_FALSE (gui->set_size (plugin, 0, 300));
        EXPECT_FALSE (gui->set_size (plugin, 900, 100000));
        EXPECT_TRUE (host.resizeRequests.empty()) << "a size the host set is not asked back of it";

        EXPECT_TRUE (gui->hide (plugin));
        EXPECT_TRUE (gui->show (plugin));

        // Processing stops on the audio thread before the editor is destroyed.
        host.onAudioThread ([&] { plugin->stop_processing (plugin); });
        gui->destroy (plugin);
        host.runMainLoop (50);
        XSync (display, False);
        // After destroy and a short loop the host window has no children left.
        EXPECT_TRUE (childrenOf (display, parent).empty()) << "the editor's window is gone";

        // A second editor after the first one's end.
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        host.runMainLoop (100);
        EXPECT_TRUE (host.problems().empty());
    }   // destroyed with its editor still open

    // Destroying the instance with its editor open must leave the host holding no timers or file
    // descriptors.
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
