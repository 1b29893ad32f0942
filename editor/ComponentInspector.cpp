/*
 * Lists a component tree in a window whose content is a ListBox, with this inspector as the
 * ListBox's model. refresh walks the tree from the root into a flat vector of SafePointer entries
 * with their depths. getNumRows, paintListBoxItem and getRows all read that vector and format each
 * row through describe. show starts a 500 ms timer that repeats the refresh while the window is
 * visible. The close button either hands over to onClose or stops the timer and hides the window.
 */
#include "ComponentInspector.h"

#include "EditorFonts.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace
{
    juce::String className (const juce::Component& component)
    {
        // If demangling fails, the mangled name is used. The demangled buffer comes from malloc,
        // so it is released with std::free, which also accepts the null pointer left by a failure.
        const char* mangled = typeid (component).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
        juce::String name (status == 0 && demangled != nullptr ? demangled : mangled);
        std::free (demangled);
        return name;
    }
}

ComponentInspector::ComponentInspector (juce::Component& rootToInspect)
    : juce::DocumentWindow ("Inspector", juce::Colour (0xff202020), juce::DocumentWindow::closeButton, false),
      root (&rootToInspect)
{
    // setContentOwned gives the ListBox to the window, so listBox is only a non-owning shortcut to
    // it.
    auto* list = new juce::ListBox ("components", this);
    list->setRowHeight (18);
    listBox = list;
    setContentOwned (list, false);
    setUsingNativeTitleBar (false);
    setResizable (true, false);
    setSize (460, 520);
    refresh();
}

ComponentInspector::~ComponentInspector()
{
    // The timer stops and listBox is nulled before the content goes, so no later refresh can reach
    // a ListBox that is being deleted.
    stopTimer();
    listBox = nullptr;
    clearContentComponent();
}

void ComponentInspector::show()
{
    // The window is centred only the first time, so a window the user moved keeps its place when
    // it is shown again.
    if (! placed)
    {
        placed = true;
        centreWithSize (getWidth(), getHeight());
    }

    if (! isOnDesktop())
        addToDesktop();

    refresh();
    setVisible (true);
    toFront (true);
    startTimer (500);
}

void ComponentInspector::closeButtonPressed()
{
    if (onClose)
    {
        // The callback may delete this inspector: run it from a copy, and last.
        auto callback = onClose;
        callback();
        return;
    }

    stopTimer();
    setVisible (false);
}

void ComponentInspector::refresh()
{
    entries.clear();
    if (root != nullptr)
        addTree (*root, 0);

    if (listBox != nullptr)
    {
        listBox->updateContent();
        listBox->repaint();
    }
}

void ComponentInspector::addTree (juce::Component& component, int depth)
{
    // This is a pre-order walk: each component comes before its children, so rows follow the tree
    // and depth gives the indent.
    entries.push_back ({ &component, depth });
    for (auto* child : component.getChildren())
        addTree (*child, depth + 1);
}

juce::String ComponentInspector::describe (const Entry& entry) const
{
    const auto* component = entry.component.getComponent();
    // A component deleted since the last refresh keeps its row, marked as deleted, until the next
    // refresh drops it.
    if (component == nullptr || root == nullptr)
        return juce::String::repeatedString ("  ", entry.depth) + "(deleted)";

    const auto name = component->getName().isNotEmpty() ? component->getName() : className (*component);
    // The bounds are mapped into the root's coordinates. For example, a 20×10 child at (10, 10)
    // inside a parent at (50, 20) under the root reads x 60, y 30.
    const auto bounds = root->getLocalArea (component, component->getLocalBounds());

    return juce::String::repeatedString ("  ", entry.depth) + name
         + "  [" + bounds.toString() + "]"
         + (component->isVisible() ? "" : "  hidden");
}

juce::StringArray ComponentInspector::getRows() const
{
    juce::StringArray rows;
    for (const auto& entry : entries)
        rows.add (describe (entry));
    return rows;
}

int ComponentInspector::getNumRows()
{
    return (int) entries.size();
}

void ComponentInspector::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Row indices outside the entries are ignored rather than read.
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;

    if (selected)
        g.fillAll (juce::Colour (0xff2a3a2a));

    const auto& entry = entries[(size_t) row];
    // Text is greyed when the component is hidden or no longer exists.
    const bool visible = entry.component != nullptr && entry.component->isVisible();
    g.setColour (visible ? juce::Colour (0xffdddddd) : juce::Colour (0xff777777));
    g.setFont (EditorFonts::make (13.0f, false));
    g.drawText (describe (entry), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void ComponentInspector::timerCallback()
{
    // While hidden, the timer does no work.
    if (isVisible())
        refresh();
}
