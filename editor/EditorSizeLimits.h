#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The sizes the panel can take: 420 to 900 wide, 480 to 1000 high, and never
    wider than it is high. Wider panels leave too little height under the
    footswitch row for the texts there, and the logo outgrows the header.

    Shared by the editor's own resizer and the plug-in shell's size negotiation. */
namespace EditorSizeLimits
{
    constexpr int minWidth = 420, minHeight = 480;
    constexpr int maxWidth = 900, maxHeight = 1000;
    constexpr int maxWidthPerHeight = 1;   // width at most this times the height
    constexpr int defaultWidth = 540, defaultHeight = 600;   // a new panel's size
    constexpr int largestWindowSide = 16384;                   // beyond any screen

    /** True when the panel can take this size. */
    bool isAllowed (int width, int height);

    /** The same check for sizes as a plug-in host passes them; sides beyond int are refused. */
    bool isAllowed (std::uint32_t width, std::uint32_t height);

    /** The allowed size nearest to the given one (in pixels, both sides weighed alike). */
    juce::Point<int> nearestAllowed (int width, int height);

    /** The same for a host's unsigned sizes, clamped first so huge ones cannot overflow. */
    juce::Point<int> nearestAllowed (std::uint32_t width, std::uint32_t height);

    /** True when the panel can be fitted into a window of this size (scaled, when it is not allowed). */
    bool canFitInto (std::uint32_t width, std::uint32_t height);

    /** The size to lay the panel out at in a window of any size: the window's own when
        allowed, else the largest allowed size inside it, else (a window smaller than any
        allowed size) the allowed size of the window's shape that scales down least. */
    juce::Point<int> layoutSizeInside (int width, int height);

    /** Places a panel laid out at layoutSize in a window of the given size: scaled down
        only when it must be, and centred. */
    juce::AffineTransform placementInside (juce::Point<int> layoutSize, int width, int height);

    /** Keeps the editor's window within the allowed sizes while the user or the
        host drags it: the side being dragged moves, the other follows. */
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        Constrainer();

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

    /** The editor's own constrainer: binds like Constrainer while the user drags the
        resize corner. A size set otherwise (a window manager's, a host's or the
        program window's) is taken as it comes, and the panel fits itself into it,
        since refusing it would leave the window and the panel at different sizes. */
    class CornerDragConstrainer : public Constrainer
    {
    public:
        void resizeStart() override   { dragging = true; }
        void resizeEnd() override     { dragging = false; }

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        bool dragging = false;
    };
}
