/*
 * Runs the spectral path of up to two channels and the phrase path beside it. pushInputSample or
 * pushInputRun fill each channel's 2048-sample input ring and report when a 512-sample hop
 * completes. processChannelFrame then analyses that ring through the shared FrameTransform, blends
 * and shapes the magnitudes, and overlap-adds the result into the channel's output FIFO, which
 * nextOutputSample or readOutputRun drain over the next hop. The phrase path does the same on its
 * own rings and falls back to raw samples whenever its FIFO is empty. Both channels and both paths
 * share the scratch arrays inputMag, inputEnvelope and workMag, so the getters return whichever
 * frame ran last.
 */
#include "FrameMorph.h"
#include "FrameTransform.h"
#include "SpectralKernels.h"

#include <algorithm>

using namespace SpectralConstants;

void FrameMorph::ChannelState::init()
{
    inputRing.assign ((size_t) fftSize, 0.0f);
    outputAccum.assign ((size_t) fftSize, 0.0f);
    phraseRing.assign ((size_t) fftSize, 0.0f);
    phraseAccum.assign ((size_t) fftSize, 0.0f);
    outputFifo.assign ((size_t) hopSize, 0.0f);
    phraseOutFifo.assign ((size_t) hopSize, 0.0f);
    inputWritePos = 0;
    phraseWritePos = 0;
    outputAccumStart = 0;
    phraseAccumStart = 0;
    outputReadPos = 0;
    // With the phrase FIFO marked empty, raw phrase samples pass through until the first phrase
    // frame. The output FIFO instead starts readable, holding zeros.
    phraseOutReadPos = hopSize;
}

FrameMorph::FrameMorph()
    : inputMag ((size_t) numBins, 0.0f),
      shapingGains ((size_t) numBins, 0.0f),
      inputEnvelope ((size_t) numBins, 0.0f),
      workMag ((size_t) numBins, 0.0f)
{
    reset();
}

void FrameMorph::reset()
{
    for (auto& channel : channels)
        channel.init();

    hopCounter = 0;
}

bool FrameMorph::pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex) noexcept
{
    // A mono buffer feeds only channel 0, so channel 1's ring keeps whatever it last held.
    const int analysed = juce::jmin (buffer.getNumChannels(), 2);

    for (int c = 0; c < analysed; ++c)
    {
        auto& state = channels[(size_t) c];
        state.inputRing[(size_t) state.inputWritePos] = *buffer.getReadPointer (c, sampleIndex);
        // The mask wraps the index only because fftSize is a power of two.
        state.inputWritePos = (state.inputWritePos + 1) & (fftSize - 1);
    }

    // The hop counter advances once per sample index, not per channel. The call that finds it at
    // 511 returns true and resets it to 0, so the 512th, 1024th and later calls report a hop.
    const bool hopDue = hopCounter == hopSize - 1;
    hopCounter = hopDue ? 0 : hopCounter + 1;
    return hopDue;
}

int FrameMorph::pushInputRun (const juce::AudioBuffer<float>& buffer, int start, int count, bool& hopDue) noexcept
{
    // Stops at the hop boundary. With hopCounter at 500 and count 100, run is 12, the counter
    // reaches 512, hopDue is set and the counter resets. The caller then passes the remaining 88.
    const int run = juce::jmin (count, hopSize - hopCounter);
    const int analysed = juce::jmin (buffer.getNumChannels(), 2);

    for (int c = 0; c < analysed; ++c)
    {
        auto& state = channels[(size_t) c];
        const float* source = buffer.getReadPointer (c, start);
        // Splits the write at the ring's end. With inputWritePos 2040 and run 12, 8 samples land
        // at 2040..2047 and 4 at 0..3. When nothing wraps, the second copy is an empty range.
        const int first = juce::jmin (run, fftSize - state.inputWritePos);
        std::copy (source, source + first, state.inputRing.data() + state.inputWritePos);
        std::copy (source + first, source + run, state.inputRing.data());
        state.inputWritePos = (state.inputWritePos + run) & (fftSize - 1);
    }

    hopCounter += run;
    hopDue = hopCounter == hopSize;
    if (hopDue)
        hopCounter = 0;

    return run;
}

void FrameMorph::processChannelFrame (int channel, FrameTransform& transform, const FrameSettings& settings) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    const float* donorMag = settings.donorMagnitudes;

    // The frame keeps its own phases unless the freeze is engaged, so they are never needed in
    // polar form: the resynthesis rescales its spectrum.
    transform.analyseRing (state.inputRing.data(), state.inputWritePos, inputMag.data());

    // Without shaping, inputEnvelope is left alone and keeps the envelope of the last frame that
    // was shaped.
    const bool shaping = donorMag != nullptr && settings.formant > 0.0f;

    if (shaping)
        transform.computeEnvelope (inputMag.data(), inputEnvelope.data());

    if (donorMag != nullptr)
    {
        // The energy the blend returns goes to the shaping as well.
        const float energy = SpectralKernels::blendMagnitudes (inputMag.data(), donorMag, settings.morph, workMag.data());

        if (shaping)
            SpectralKernels::shapeTowardsDonor (workMag.data(), settings.donorEnvelope, inputEnvelope.data(),
                                                settings.formant, energy);
    }
    else
    {
        // With no donor the frame's own magnitudes pass through unchanged, so getMorphedMagnitudes
        // still shows this frame.
        std::copy (inputMag.begin(), inputMag.end(), workMag.begin());
    }

    // Freeze phases are used only while a donor is present. The other branch rescales the bins
    // analyseRing just left in the transform, so no other analysis may run between the two calls.
    if (donorMag != nullptr && settings.synthCosines != nullptr)
        transform.resynthesise (workMag.data(), settings.synthCosines, settings.synthSines,
                                state.outputAccum.data(), state.outputAccumStart, state.outputFifo.data());
    else
        transform.resynthesiseWithOwnPhases (inputMag.data(), workMag.data(),
                                             state.outputAccum.data(), state.outputAccumStart, state.outputFifo.data());
    // Rewinding exposes the new hop's 512 samples. Any the previous hop left unread are dropped.
    state.outputReadPos = 0;
}

void FrameMorph::processPhraseFrame (int channel, FrameTransform& transform, const float* donorEnvelope, float formant) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    // inputMag serves as scratch here; workMag holds the phrase envelope.
    transform.analyseRing (state.phraseRing.data(), state.phraseWritePos, inputMag.data());
    // After this, getInputMagnitudes and getMorphedMagnitudes return the phrase frame's magnitudes
    // and envelope, not the input frame's.
    transform.computeEnvelope (inputMag.data(), workMag.data());

    const float energyIn = SpectralKernels::sumOfSquares (inputMag.data());
    // A near-silent frame returns before resynthesis, so phraseAccum and phraseAccumStart stay as
    // they were for this hop.
    if (energyIn < 1.0e-8f)
    {
        // Nothing to shape: the phrase path plays its raw samples until the next frame.
        state.phraseOutReadPos = hopSize;
        return;
    }

    // The shaping's gains scale the frame's own bins, so its phases need no polar form.
    const float restore = SpectralKernels::shapingGains (inputMag.data(), donorEnvelope, workMag.data(), formant,
                                                         energyIn, shapingGains.data());
    transform.resynthesiseScaled (shapingGains.data(), restore,
                                  state.phraseAccum.data(), state.phraseAccumStart, state.phraseOutFifo.data());
    state.phraseOutReadPos = 0;
}

float FrameMorph::nextOutputSample (int channel) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (state.outputReadPos >= hopSize)
        return 0.0f;

    return state.outputFifo[(size_t) state.outputReadPos++];
}

void FrameMorph::readOutputRun (int channel, float* dest, int count) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    // With outputReadPos at 500 and count 20, available is 12, and the loop below fills the last 8
    // with zeros. Those match what nextOutputSample gives once the FIFO is empty.
    const int available = juce::jlimit (0, count, hopSize - state.outputReadPos);

    std::copy (state.outputFifo.data() + state.outputReadPos, state.outputFifo.data() + state.outputReadPos + available, dest);
    std::fill (dest + available, dest + count, 0.0f);
    state.outputReadPos += available;
}

void FrameMorph::pushPhraseRun (int channel, const float* samples, int count) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    for (int done = 0; done < count;)
    {
        // Each pass writes up to the ring's end, so a run longer than one lap still wraps
        // correctly.
        const int run = juce::jmin (count - done, fftSize - state.phraseWritePos);
        std::copy (samples + done, samples + done + run, state.phraseRing.data() + state.phraseWritePos);
        state.phraseWritePos = (state.phraseWritePos + run) & (fftSize - 1);
        done += run;
    }
}

void FrameMorph::readPhraseRun (int channel, const float* raw, float* dest, int count) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    const int available = juce::jlimit (0, count, hopSize - state.phraseOutReadPos);

    std::copy (state.phraseOutFifo.data() + state.phraseOutReadPos,
               state.phraseOutFifo.data() + state.phraseOutReadPos + available, dest);
    // raw and dest share indices, so each raw sample lands where the treated one would have been.
    std::copy (raw + available, raw + count, dest + available);
    state.phraseOutReadPos += available;
}

void FrameMorph::pushPhraseSample (int channel, float sample) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    state.phraseRing[(size_t) state.phraseWritePos] = sample;
    state.phraseWritePos = (state.phraseWritePos + 1) & (fftSize - 1);
}

float FrameMorph::nextPhraseSample (int channel, float rawSample) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (state.phraseOutReadPos >= hopSize)
        return rawSample;

    return state.phraseOutFifo[(size_t) state.phraseOutReadPos++];
}

void FrameMorph::clearPhrase() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.phraseRing.begin(), channel.phraseRing.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        channel.phraseAccumStart = 0;
        channel.phraseWritePos = 0;
        // Marking the FIFO empty makes the phrase path give raw samples until a new phrase frame
        // is processed.
        channel.phraseOutReadPos = hopSize;
    }
}

void FrameMorph::clearOutputs() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.outputAccum.begin(), channel.outputAccum.end(), 0.0f);
        std::fill (channel.outputFifo.begin(), channel.outputFifo.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        // After this the spectral path reads zeros and the phrase path reads raw samples. The
        // accumulator starts are left as they are, which does no harm because every accumulator is
        // now zero.
        channel.outputReadPos = hopSize;
        channel.phraseOutReadPos = hopSize;
    }
}

void FrameMorph::clearInput() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.inputRing.begin(), channel.inputRing.end(), 0.0f);
        channel.inputWritePos = 0;
    }

    // Restarting the count puts the next hop 512 pushed samples away, whatever the old grid was.
    hopCounter = 0;
}
