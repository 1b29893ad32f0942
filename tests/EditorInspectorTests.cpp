/*
 * Tests ComponentInspector, which lists a component tree as text rows. Each row is indented by
 * depth and shows the name (or the class when there is no name), the bounds relative to the root,
 * and a "hidden" mark. The list changes only on refresh. The inspector must cope with the
 * inspected tree being deleted, and with its close callback deleting the inspector itself. The
 * later tests drive the editor's inspector button through panelOf. They need a real display and
 * are skipped unless the wrapper's variable is set.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "XErrorGuard.h"
#include "editor/ComponentInspector.h"
#include "editor/PluginEditor.h"
#include "EditorTestAccess.h"

#include <cstdlib>

namespace
{
    /** Window tests run only under the Xvfb wrapper, which sets this variable. */
    bool displayTestsEnabled()
    {
        // Only the variable's presence is checked; its value does not matter.
        return std::getenv ("QUILLVANE_DISPLAY_TESTS") != nullptr;
    }

    // Rows are matched by substring because the editor's full row order and indentation are not
    // pinned down here.
    bool rowsContain (const juce::StringArray& rows, const juce::String& text)
    {
        for (const auto& row : rows)
            if (row.contains (text))
                return true;
        return false;
    }
}

TEST (ComponentInspector, ListsTheTreeWithBoundsRelativeToTheRootAndVisibility)
{
    juce::Component root ("root"), panel ("panel"), knob ("knob"), unnamed;
    root.setBounds (0, 0, 300, 300);
    panel.setBounds (10, 20, 100, 100);
    knob.setBounds (5, 5, 30, 30);
    unnamed.setBounds (50, 60, 10, 10);
    root.addAndMakeVisible (panel);
    // The knob is added without being made visible, so its row ends in "hidden".
    panel.addChildComponent (knob);
    root.addAndMakeVisible (unnamed);

    ComponentInspector inspector (root);
    const auto rows = inspector.getRows();
    ASSERT_EQ (rows.size(), 4);
    EXPECT_TRUE (rows[0].startsWith ("root"));
    // Bounds are relative to the root: the knob at (5, 5) inside the panel at (10, 20) is listed
    // as [15 25 30 30]. Each level of depth adds two spaces of indent.
    EXPECT_TRUE (rows[1].startsWith ("  panel  [10 20 100 100]"));
    EXPECT_EQ (rows[2], "    knob  [15 25 30 30]  hidden");
    EXPECT_TRUE (rows[3].contains ("juce::Component  [50 60 10 10]"));   // no name: its class

    // The listing follows the tree once refreshed.
    knob.setVisible (true);
    // After moving to (0, 0) within the panel, the knob is listed at the panel's offset (10, 20),
    // and the "hidden" mark goes once the knob is visible.
    knob.setTopLeftPosition (0, 0);
    inspector.refresh();
    EXPECT_EQ (inspector.getRows()[2], "    knob  [10 20 30 30]");
}

TEST (ComponentInspector, ListsTheEditorAndOutlivesInspectedComponents)
{
    auto processor = testing_support::makePreparedProcessor();
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());

    auto inspector = std::make_unique<ComponentInspector> (*editor);
    const auto rows = inspector->getRows();
    EXPECT_TRUE (rowsContain (rows, "REC  [78 406 61 61]"));
    EXPECT_TRUE (rowsContain (rows, "LATCH  [58 550 56 22]  hidden"));

    // Before a refresh, the stale listing marks its first row as deleted. After a refresh, the
    // list is empty.
    editor.reset();
    EXPECT_TRUE (inspector->getRows()[0].contains ("(deleted)"));
    inspector->refresh();
    EXPECT_TRUE (inspector->getRows().isEmpty());
}

TEST (ComponentInspector, CloseButtonHandsOverToTheCallbackWhichMayDeleteIt)
{
    juce::Component root ("root");
    auto inspector = std::make_unique<ComponentInspector> (root);
    int calls = 0;
    // The callback resets the only owner, destroying the inspector from inside its own
    // closeButtonPressed. The test requires that this returns normally after one call.
    inspector->onClose = [&] { ++calls; inspector.reset(); };
    inspector->closeButtonPressed();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (inspector, nullptr);
}

//==============================================================================
// With a display (run under Xvfb by editor_display_test.sh)

TEST (EditorInspectorWindow, OpensOnceClosesFromItsOwnButtonAndOpensAfresh)
{
    if (! displayTestsEnabled())
        GTEST_SKIP() << "needs the Xvfb wrapper";
    // X errors from the virtual display must not abort the run.
    testing_support::installNonFatalXErrorHandler();

    auto processor = testing_support::makePreparedProcessor();
    auto editor = std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor->createEditor()));
    auto panel = panelOf (*editor);
    auto& desktop = juce::Desktop::getInstance();
    // Window count before opening, so the inspector's own top-level window can be counted.
    const int windowsBefore = desktop.getNumComponents();

    panel.inspectorButton.onClick();
    ASSERT_NE (panel.inspector, nullptr);
    auto* first = panel.inspector.get();
    // A second click must reuse the open window rather than make another: the same pointer and
    // only one extra desktop component.
    panel.inspectorButton.onClick();
    EXPECT_EQ (panel.inspector.get(), first);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1);
    EXPECT_TRUE (first->isOnDesktop());
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getParentComponent(), nullptr);

    // While shown it follows the tree by itself.
    panel.recButton.setTopLeftPosition (1, 1);
    // Polls for up to 40 × 25 ms (about one second) for the inspector's own refresh to pick up the
    // move.
    for (int i = 0; i < 40 && ! rowsContain (first->getRows(), "REC  [1 1 61 61]"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    EXPECT_TRUE (rowsContain (first->getRows(), "REC  [1 1 61 61]"));

    // Its own close button destroys it through the editor's callback.
    auto* closeButton = first->getCloseButton();
    ASSERT_NE (closeButton, nullptr);
    closeButton->triggerClick();
    // The window may be destroyed later on the message loop, so this polls until the editor's
    // pointer is cleared.
    for (int i = 0; i < 40 && panel.inspector != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    EXPECT_EQ (panel.inspector, nullptr);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);

    // After a close, the button must open a fresh window, not stay stuck on the destroyed one.
    panel.inspectorButton.onClick();
    ASSERT_NE (panel.inspector, nullptr);
    EXPECT_TRUE (panel.inspector->isVisible());
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1);
}

TEST (EditorInspectorWindow, EditorDeletedWhileTheInspectorIsOpen)
{
    if (! displayTestsEnabled())
        GTEST_SKIP() << "needs the Xvfb wrapper";
    testing_support::installNonFatalXErrorHandler();

    auto processor = testing_support::makePreparedProcessor();
    auto editor = std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor->createEditor()));
    auto panel = panelOf (*editor);
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    panel.inspectorButton.onClick();
    // The 600 ms wait lets the inspector's refresh timer fire before the editor goes away.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);   // lets its refresh timer run
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // Deleting the editor must take the inspector's window off the desktop as well.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}
