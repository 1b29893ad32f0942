#pragma once

#include "SpectralConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class FrameTransform;

/** The spectral path of both channels.

    Every 512 input samples (one hop) each analysed channel's last 2048 samples
    are windowed and transformed, morphed towards the donor frame, shaped towards
    the donor envelope, resynthesised and overlap-added into its output FIFO. The
    phrase loop's samples take the same formant treatment on rings of their own.
*/
class FrameMorph
{
public:
    /** Analysis and resynthesis state of one channel. */
    struct ChannelState
    {
        /** Sizes and zeroes every array; the output FIFO then yields 512 zeros, the phrase FIFO is empty. */
        void init();

        std::vector<float> inputRing;       // last 2048 input samples
        int inputWritePos = 0;              // next write index, 0..2047 (also the oldest sample)
        std::vector<float> outputAccum;     // overlap-add accumulator, a ring of 2048
        int outputAccumStart = 0;           // where its oldest hop starts
        std::vector<float> outputFifo;      // finished samples of the last hop, 512
        int outputReadPos = 0;              // 0..512, 512 = empty
        std::vector<float> phraseRing;      // last 2048 phrase samples
        int phraseWritePos = 0;
        std::vector<float> phraseAccum;     // a ring of 2048
        int phraseAccumStart = 0;
        std::vector<float> phraseOutFifo;   // 512
        int phraseOutReadPos = SpectralConstants::hopSize;   // 0..512, 512 = empty
    };

    /** How one hop's input frame is treated. */
    struct FrameSettings
    {
        const float* donorMagnitudes = nullptr; // 1025 each; both nullptr while no donor is playable
        const float* donorEnvelope = nullptr;
        const float* synthCosines = nullptr;    // the freeze's synthesis phases as cosines and sines,
        const float* synthSines = nullptr;      // both nullptr while the freeze is not engaged
        float morph = 0.0f;                     // 0 keeps the input's magnitudes, 1 takes the donor's
        float formant = 0.0f;                   // how far towards the donor's envelope
    };

    FrameMorph();

    /** Every ring, accumulator and FIFO back to its initial state; the hop grid restarts. */
    void reset();

    /** Writes this sample of each analysed channel into its ring; true on every 512th call. */
    bool pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex) noexcept;

    /** Writes the samples from start on into the rings, up to count of them or up to
        and including the one that completes a hop, whichever comes first. Returns
        how many it wrote; hopDue tells whether the last one completed a hop. */
    int pushInputRun (const juce::AudioBuffer<float>& buffer, int start, int count, bool& hopDue) noexcept;

    /** Analyses, morphs, formant-corrects and resynthesises one channel's frame. Its
        magnitudes stay readable through getInputMagnitudes() until the next frame. */
    void processChannelFrame (int channel, FrameTransform& transform, const FrameSettings& settings) noexcept;

    /** Formant-shapes one channel's phrase frame towards donorEnvelope into its phrase FIFO. */
    void processPhraseFrame (int channel, FrameTransform& transform, const float* donorEnvelope, float formant) noexcept;

    /** The channel's next spectral-path sample, 0 once its FIFO is empty. */
    float nextOutputSample (int channel) noexcept;
    /** The channel's next count spectral-path samples into dest, as nextOutputSample would give them. */
    void readOutputRun (int channel, float* dest, int count) noexcept;

    /** Feeds the channel's phrase ring. */
    void pushPhraseSample (int channel, float sample) noexcept;

    /** The next formant-treated phrase sample, or rawSample when none is there. */
    float nextPhraseSample (int channel, float rawSample) noexcept;

    /** pushPhraseSample for count samples. */
    void pushPhraseRun (int channel, const float* samples, int count) noexcept;
    /** nextPhraseSample for count samples: dest takes the treated samples while the
        FIFO has them, the raw ones after. */
    void readPhraseRun (int channel, const float* raw, float* dest, int count) noexcept;

    /** A phrase switched on again starts its formant treatment from silence. */
    void clearPhrase() noexcept;

    /** Drops the output FIFOs and accumulators of both paths; keeps the rings. */
    void clearOutputs() noexcept;
    /** Zeroes the input rings and restarts the hop grid; keeps every output. */
    void clearInput() noexcept;

    const float* getInputMagnitudes() const noexcept        { return inputMag.data(); }
    /** The last input frame's own envelope, measured while it was formant-shaped. */
    const float* getInputEnvelope() const noexcept          { return inputEnvelope.data(); }
    /** The last input frame's magnitudes as resynthesised: morphed and shaped. */
    const float* getMorphedMagnitudes() const noexcept      { return workMag.data(); }
    const ChannelState& getChannel (int channel) const      { return channels[(size_t) channel]; }
    int getHopCounter() const noexcept                      { return hopCounter; }

private:
    std::array<ChannelState, 2> channels;
    int hopCounter = 0;                     // samples since the last hop, 0..511
    std::vector<float> inputMag;            // 1025
    std::vector<float> shapingGains;        // 1025, a phrase frame's formant gains
    std::vector<float> inputEnvelope;       // 1025
    std::vector<float> workMag;             // 1025
};
