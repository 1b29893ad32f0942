/*
 * Paints a round stomp switch entirely from its toggle and down states, each layer over the last:
 * a glow when on, the raised body with its shadow and two-tone ring, a shaded cap, a glint, the
 * rim and a status lamp. Every colour is looked up by id, so the look-and-feel decides them.
 */
#include "FootswitchButton.h"

#include "DiscDrawing.h"
#include "PanelColours.h"

using namespace PanelColours;

FootswitchButton::FootswitchButton (const juce::String& name) : juce::Button (name)
{
    // A click flips the toggle state, which paintButton reads as on.
    setClickingTogglesState (true);
}

FootswitchButton::~FootswitchButton() = default;

void FootswitchButton::paintButton (juce::Graphics& g, bool /*highlighted: hover changes nothing*/, bool down)
{
    const bool on = getToggleState();
    // The 4 px inset and r, half the shorter side, keep the body round and inside the button
    // whatever its aspect.
    const auto b = getLocalBounds().toFloat().reduced (4.0f);
    const float cx = b.getCentreX();
    const float cy = b.getCentreY();
    const float r = 0.5f * juce::jmin (b.getWidth(), b.getHeight());

    // Drawn first, so the body covers all of it but a 6 px ring around the disc.
    if (on)
    {
        g.setColour (findColour (footswitchGlowColourId));
        fillDisc (g, cx, cy, r + 6.0f);
    }

    // The ring's light colour sits toward the upper left and its dark colour toward the lower
    // right of the disc.
    fillRaisedDisc (g, cx, cy, r, findColour (footswitchShadowColourId), { 2.0f, 4.0f },
                    { findColour (footswitchRingLightColourId), cx - 0.45f * r, cy - 0.75f * r,
                      findColour (footswitchRingDarkColourId), cx + 0.35f * r, cy + 0.65f * r, false });

    g.setColour (findColour (footswitchRingShadeColourId));
    fillDisc (g, cx, cy, 0.9f * r);

    // Pressing moves only the cap's shading, not the cap.
    const float k = 0.82f * r;
    const float d = down ? 1.5f : 0.0f;
    const auto capTop = findColour (on ? footswitchCapOnTopColourId : footswitchCapOffTopColourId);
    const auto capBottom = findColour (on ? footswitchCapOnBottomColourId : footswitchCapOffBottomColourId);
    g.setGradientFill (juce::ColourGradient (capTop, cx, cy - 0.5f * k + d, capBottom, cx, cy + 0.65f * k + d, false));
    fillDisc (g, cx, cy, k);

    // While pressed the cap has no glint.
    if (! down)
    {
        g.setGradientFill (juce::ColourGradient (findColour (footswitchGlintColourId), cx - 0.22f * r, cy - 0.68f * r,
                                                 findColour (glintEndColourId), cx + 0.1f * r, cy - 0.08f * r, false));
        g.fillEllipse (cx - 0.65f * r, cy - 0.88f * r, 1.25f * r, 0.82f * r);
    }

    // The rim takes its own colour in each toggle state, drawn as a 1.5 px line on the body's
    // outer edge.
    g.setColour (findColour (on ? footswitchRimOnColourId : footswitchRimOffColourId));
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.5f);

    // The lamp keeps its size whatever the button's size.
    const float ly = cy - 0.62f * r;
    // For example, r = 40 puts ly 24.8 px above cy, and both the 16 px halo and the 10 px lamp
    // centre on ly + 5, about 20 px above cy.
    if (on)
    {
        g.setColour (findColour (lampHaloColourId));
        g.fillEllipse (cx - 8.0f, ly - 3.0f, 16.0f, 16.0f);
        g.setColour (findColour (lampColourId));
        g.fillEllipse (cx - 5.0f, ly, 10.0f, 10.0f);
        g.setColour (findColour (lampGlintColourId));
        g.fillEllipse (cx - 2.25f, ly + 0.6f, 2.75f, 2.1f);
    }
    else
    {
        g.setColour (findColour (lampOffColourId));
        g.fillEllipse (cx - 5.0f, ly, 10.0f, 10.0f);
    }
}
