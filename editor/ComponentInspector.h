#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A window of its own that lists a component tree for inspection.

    Each row shows one component of the root's tree: its name (or its class
    when it has none), its bounds relative to the root and whether it is
    visible. The listing refreshes twice a second while the window is shown.
    Inspected components are held only as SafePointers, so components (the
    root included) may go away at any time.

    The window is put on the desktop only by show(), so an inspector can be
    built and its listing read without a display.
*/
class ComponentInspector : public juce::DocumentWindow,
                           private juce::ListBoxModel,
                           private juce::Timer
{
public:
    explicit ComponentInspector (juce::Component& rootToInspect);
    ~ComponentInspector() override;

    /** Puts the window on the desktop when it is not there yet and brings it to the front. */
    void show();

    /** Rebuilds the listing from the tree as it is now. */
    void refresh();

    /** The listing's rows, one per component, indented by depth. */
    juce::StringArray getRows() const;

    /** Called by the close button instead of hiding the window; it may delete this inspector. */
    std::function<void()> onClose;

    /** Hands over to onClose (as the very last act, so onClose may delete this), else hides. */
    void closeButtonPressed() override;

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> component;
        int depth = 0;
    };

    juce::String describe (const Entry& entry) const;
    void addTree (juce::Component& component, int depth);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> root;
    std::vector<Entry> entries;
    juce::ListBox* listBox = nullptr;   // owned by the window as its content
    bool placed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentInspector)
};
