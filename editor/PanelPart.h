#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorLayout.h"
#include "PanelTextLog.h"

/** A stretch of the panel that paints itself: texts and marks around the controls,
    drawn from a state the editor's timer hands it. It repaints only when that
    state differs from what it shows, so a tick that brings nothing new paints nothing.

    Parts draw in the panel's own coordinates (the layout's, which their parent's
    children share), so their boxes read as the layout gives them. Their colours are
    PanelColours from the look-and-feel the editor gives them. They take no mouse
    clicks and sit behind the controls. Message thread only.
*/
class PanelPart : public juce::Component
{
public:
    explicit PanelPart (const juce::String& name);

    /** Paints the part in the panel's coordinates. */
    void paint (juce::Graphics& g) final;

    /** Takes the panel's layout and places the part over everything it may draw. */
    void layOut (const EditorLayout& newLayout);

    /** While set, every text the part draws is noted here, in the panel's coordinates. */
    PanelTextLog* textLog = nullptr;

protected:
    /** Draws the part; g is in the panel's coordinates. */
    virtual void paintPart (juce::Graphics& g) = 0;

    /** The area the part may draw in, in the panel's coordinates, for the current layout and controls. */
    virtual juce::Rectangle<int> areaToPaint() const = 0;

    /** Takes a new state: repaints when it differs from the one shown. */
    template <typename State>
    void show (State& shown, const State& next)
    {
        if (! (shown == next))
        {
            shown = next;
            repaint();
        }
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification, juce::Colour colour);
    /** One of the panel's colours (a PanelColours ID). */
    juce::Colour colour (int colourId) const   { return findColour (colourId); }
    /** A font of base height times the panel's text scale, never under the smallest readable height. */
    juce::Font scaledFont (float baseHeight, bool bold) const;

    EditorLayout layout;
    float fontScale = 1.0f;
};
