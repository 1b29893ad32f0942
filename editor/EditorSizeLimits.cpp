#include "EditorSizeLimits.h"

namespace EditorSizeLimits
{

namespace
{
    /** The widest panel allowed at this height (always within the width limits). */
    int widestFor (int height)
    {
        return juce::jlimit (minWidth, maxWidth, maxWidthPerHeight * height);
    }

    /** The lowest panel allowed at this width, or 0 when none is. */
    int lowestFor (int width)
    {
        const int lowest = juce::jmax (minHeight, (width + maxWidthPerHeight - 1) / maxWidthPerHeight);
        return lowest <= maxHeight ? lowest : 0;
    }

    /** The largest allowed size no bigger than the given one on either side, or 0 by 0 when none is. */
    juce::Point<int> largestAllowedWithin (int width, int height)
    {
        const int h = juce::jmin (height, maxHeight);
        const int w = juce::jmin (width, widestFor (h));
        return isAllowed (w, h) ? juce::Point<int> (w, h) : juce::Point<int>();
    }
}

bool canFitInto (std::uint32_t width, std::uint32_t height)
{
    return width > 0 && height > 0 && width <= (std::uint32_t) largestWindowSide
        && height <= (std::uint32_t) largestWindowSide;
}

juce::Point<int> layoutSizeInside (int width, int height)
{
    if (width <= 0 || height <= 0)
        return { defaultWidth, defaultHeight };

    if (const auto within = largestAllowedWithin (width, height); within.x > 0)
        return within;

    // Smaller than every allowed size: scale so the smallest one just fits, then take
    // the largest allowed size in the window's shape at that scale.
    const double scale = juce::jmin ((double) width / minWidth, (double) height / minHeight);
    const auto atScale = largestAllowedWithin (juce::jmax (minWidth, (int) std::floor (width / scale)),
                                               juce::jmax (minHeight, (int) std::floor (height / scale)));
    return atScale.x > 0 ? atScale : juce::Point<int> (minWidth, minHeight);
}

juce::AffineTransform placementInside (juce::Point<int> layoutSize, int width, int height)
{
    if (width <= 0 || height <= 0 || layoutSize.x <= 0 || layoutSize.y <= 0)
        return {};

    const float scale = juce::jmin (1.0f, (float) width / (float) layoutSize.x, (float) height / (float) layoutSize.y);
    if (scale >= 1.0f)   // whole pixels: texts stay as crisp as at an allowed size
        return juce::AffineTransform::translation ((float) ((width - layoutSize.x) / 2),
                                                   (float) ((height - layoutSize.y) / 2));

    return juce::AffineTransform::scale (scale).translated (0.5f * ((float) width - scale * (float) layoutSize.x),
                                                            0.5f * ((float) height - scale * (float) layoutSize.y));
}

bool isAllowed (int width, int height)
{
    return width >= minWidth && width <= maxWidth && height >= minHeight && height <= maxHeight
        && width <= maxWidthPerHeight * height;
}

bool isAllowed (std::uint32_t width, std::uint32_t height)
{
    return width <= (std::uint32_t) maxWidth && height <= (std::uint32_t) maxHeight
        && isAllowed ((int) width, (int) height);
}

juce::Point<int> nearestAllowed (std::uint32_t width, std::uint32_t height)
{
    return nearestAllowed ((int) std::min (width, (std::uint32_t) maxWidth + 1),
                           (int) std::min (height, (std::uint32_t) maxHeight + 1));
}

juce::Point<int> nearestAllowed (int width, int height)
{
    const int w = juce::jlimit (minWidth, maxWidth, width);
    const int h = juce::jlimit (minHeight, maxHeight, height);
    if (isAllowed (w, h))
        return { w, h };

    // Too wide for its height: the nearest point on the edge of the allowed region,
    // checked around the perpendicular foot on the line width = ratio x height.
    const double ratio = maxWidthPerHeight;
    const int foot = juce::roundToInt ((ratio * w + h) / (ratio * ratio + 1.0));
    juce::Point<int> best;
    double bestDistance = std::numeric_limits<double>::max();
    for (int candidateHeight = foot - 2; candidateHeight <= foot + 2; ++candidateHeight)
    {
        const int ch = juce::jlimit (minHeight, maxHeight, candidateHeight);
        const int cw = juce::jmin (w, widestFor (ch));
        const double distance = juce::square ((double) (cw - w)) + juce::square ((double) (ch - h));
        if (isAllowed (cw, ch) && distance < bestDistance)
        {
            best = { cw, ch };
            bestDistance = distance;
        }
    }
    return best;
}

Constrainer::Constrainer()
{
    setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
}

void Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                               const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                               bool isStretchingBottom, bool isStretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                   isStretchingLeft, isStretchingBottom, isStretchingRight);
    if (isAllowed (bounds.getWidth(), bounds.getHeight()))
        return;

    const bool draggingWidthOnly = (isStretchingLeft || isStretchingRight) && ! (isStretchingTop || isStretchingBottom);
    const bool draggingHeightOnly = (isStretchingTop || isStretchingBottom) && ! (isStretchingLeft || isStretchingRight);

    juce::Point<int> size;
    if (draggingWidthOnly && lowestFor (bounds.getWidth()) > 0)
        size = { bounds.getWidth(), lowestFor (bounds.getWidth()) };      // the height follows
    else if (draggingHeightOnly)
        size = { widestFor (bounds.getHeight()), bounds.getHeight() };    // the width follows
    else
        size = nearestAllowed (bounds.getWidth(), bounds.getHeight());

    // The edge opposite the one being dragged stays where it was.
    const int x = isStretchingLeft && ! isStretchingRight ? bounds.getRight() - size.x : bounds.getX();
    const int y = isStretchingTop && ! isStretchingBottom ? bounds.getBottom() - size.y : bounds.getY();
    bounds = { x, y, size.x, size.y };
}

void CornerDragConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                         bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    if (dragging)
        Constrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                  isStretchingBottom, isStretchingRight);
}

}
