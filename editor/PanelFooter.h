#pragma once

#include "PanelPart.h"

/** The row along the panel's foot: the credits, the status (recording, donor
    ready, engaged) and the input's channel count and block size. */
class PanelFooter : public PanelPart
{
public:
    PanelFooter();

    struct State
    {
        juce::String status;                        // empty: nothing drawn
        int channels = 0, blockSize = 0;
        bool operator== (const State& o) const
        {
            return status == o.status && channels == o.channels && blockSize == o.blockSize;
        }
    };

    /** Shows these readouts; repaints only when they change. */
    void show (const State& next)   { PanelPart::show (shown, next); }

protected:
    void paintPart (juce::Graphics& g) override;
    juce::Rectangle<int> areaToPaint() const override;

private:
    State shown;
};
