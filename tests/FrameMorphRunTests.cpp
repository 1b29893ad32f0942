#include "SameBits.h"
#include "processor/engine/FrameMorph.h"
#include "processor/engine/FrameTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace SpectralConstants;
using testing_support::firstDifferentBits;

// The block path feeds and reads the spectral and phrase rings a run at a time;
// it must give, bit for bit, what the per-sample forms give, whatever the runs.

namespace
{
    constexpr int totalSamples = 9000;      // more than four rings, seventeen hops
    constexpr int clearAt = 6000;           // mid-hop, as a reset falls
    constexpr float phraseFormant = 0.6f;

    /** Input for the rings, different on each channel; the third is never analysed. */
    juce::AudioBuffer<float> makeInput (int channels)
    {
        juce::AudioBuffer<float> input (channels, totalSamples);
        juce::Random random (11);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < totalSamples; ++i)
                input.setSample (c, i, 0.5f * std::sin (0.013f * (float) i * (float) (c + 1))
                                           + 0.1f * (random.nextFloat() - 0.5f));
        return input;
    }

    /** The phrase samples of each channel: a tone that falls silent for longer than a
        ring, so some phrase frames are skipped and the raw samples pass. */
    std::vector<float> makePhrase (int channel)
    {
        std::vector<float> phrase ((size_t) totalSamples, 0.0f);
        for (int i = 0; i < totalSamples; ++i)
            if (i < 2500 || i >= 5200)
                phrase[(size_t) i] = 0.3f * std::sin (0.021f * (float) i + (float) channel);
        return phrase;
    }

    /** Each analysed channel's spectral path and treated phrase, sample by sample. */
    struct Rendered
    {
        std::vector<float> spectral[2], phrase[2];
        int hopCounter = 0;
    };

    /** One FrameMorph with what its hops need, driven one way or the other. */
    struct Rig
    {
        explicit Rig (int bufferChannels)
            : analysed (std::min (bufferChannels, 2)), input (makeInput (bufferChannels))
        {
            for (int c = 0; c < analysed; ++c)
            {
                phrase[c] = makePhrase (c);
                rendered.spectral[c].assign ((size_t) totalSamples, -1.0f);
                rendered.phrase[c].assign ((size_t) totalSamples, -1.0f);
            }

            for (int k = 0; k < numBins; ++k)
                donorEnvelope[(size_t) k] = 0.01f + 0.5f / (float) (1 + k / 16);
        }

        /** The hop: each analysed channel's input frame, then its phrase frame. */
        void hop()
        {
            for (int c = 0; c < analysed; ++c)
                frames.processChannelFrame (c, transform, {});
            for (int c = 0; c < analysed; ++c)
                frames.processPhraseFrame (c, transform, donorEnvelope.data(), phraseFormant);
        }

        /** What a reset does to the rings, the FIFOs and the hop grid. */
        void clear()
        {
            frames.clearOutputs();
            frames.clearPhrase();
            frames.clearInput();
        }

        void renderSampleBySample()
        {
            for (int i = 0; i < totalSamples; ++i)
            {
                if (i == clearAt)
                    clear();

                if (frames.pushInputSample (input, i))
                    hop();

                for (int c = 0; c < analysed; ++c)
                {
                    rendered.spectral[c][(size_t) i] = frames.nextOutputSample (c);
                    frames.pushPhraseSample (c, phrase[c][(size_t) i]);
                    rendered.phrase[c][(size_t) i] = frames.nextPhraseSample (c, phrase[c][(size_t) i]);
                }
            }

            rendered.hopCounter = frames.getHopCounter();
        }

        /** In blocks of the given sizes, in turn, each split into runs where a hop falls
            due, as the engine's block path splits them. */
        void renderInRuns (const std::vector<int>& blockSizes)
        {
            for (int done = 0, next = 0; done < totalSamples; ++next)
            {
                int size = std::min (blockSizes[(size_t) next % blockSizes.size()], totalSamples - done);
                if (done < clearAt)
                    size = std::min (size, clearAt - done);
                else if (done == clearAt)
                    clear();

                // A block of its own, so nothing reads past it.
                juce::AudioBuffer<float> block (input.getNumChannels(), size);
                for (int c = 0; c < input.getNumChannels(); ++c)
                    block.copyFrom (c, 0, input, c, done, size);

                for (int start = 0; start < size;)
                {
                    bool hopDue = false;
                    const int run = frames.pushInputRun (block, start, size - start, hopDue);
                    const int beforeHop = hopDue ? run - 1 : run;
                    readRuns (done + start, beforeHop);

                    if (hopDue)
                    {
                        hop();
                        readRuns (done + start + beforeHop, 1);
                    }

                    start += run;
                }

                done += size;
            }

            rendered.hopCounter = frames.getHopCounter();
        }

        void readRuns (int at, int count)
        {
            for (int c = 0; c < analysed; ++c)
            {
                const float* raw = phrase[c].data() + at;
                frames.readOutputRun (c, rendered.spectral[c].data() + at, count);
                frames.pushPhraseRun (c, raw, count);
                frames.readPhraseRun (c, raw, rendered.phrase[c].data() + at, count);
            }
        }

        const int analysed;
        const juce::AudioBuffer<float> input;
        std::vector<float> phrase[2];
        std::vector<float> donorEnvelope = std::vector<float> ((size_t) numBins);
        FrameMorph frames;
        FrameTransform transform;
        Rendered rendered;
    };
}

TEST (FrameMorph, RunsGiveTheBitsOfTheSampleBySampleForms)
{
    struct Case
    {
        const char* name;
        int channels;
        std::vector<int> blockSizes;
    };

    const Case cases[] = {
        { "single samples, mono", 1, { 1 } },
        { "511 at a time, stereo", 2, { 511 } },
        { "512 at a time, on the hop grid until the clear, stereo", 2, { 512 } },
        { "513 at a time, mono", 1, { 513 } },
        { "odd sizes, one longer than the ring, stereo", 2, { 7, 1, 1000, 513, 2049, 511, 300, 512 } },
        { "three channels, the third left alone", 3, { 333, 1, 96 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig samples (c.channels), runs (c.channels);
        samples.renderSampleBySample();
        runs.renderInRuns (c.blockSizes);

        for (int channel = 0; channel < samples.analysed; ++channel)
        {
            SCOPED_TRACE ("channel " + juce::String (channel));
            EXPECT_EQ (firstDifferentBits (runs.rendered.spectral[channel].data(), samples.rendered.spectral[channel].data(),
                                           totalSamples), -1) << "spectral path";
            EXPECT_EQ (firstDifferentBits (runs.rendered.phrase[channel].data(), samples.rendered.phrase[channel].data(),
                                           totalSamples), -1) << "phrase";
        }

        EXPECT_EQ (runs.rendered.hopCounter, samples.rendered.hopCounter);
    }
}

// The block path's runs end at hops, where the FIFOs are refilled whole; a run
// read past what is left of a FIFO still goes on as the per-sample forms do,
// with silence on the spectral path and the raw samples on the phrase's.
TEST (FrameMorph, RunsPastTheEndOfAFifoGiveTheSampleBySampleBits)
{
    Rig samples (1), runs (1);
    for (auto* rig : { &samples, &runs })
    {
        for (int i = 0; i < fftSize; ++i)
        {
            rig->frames.pushInputSample (rig->input, i);
            rig->frames.pushPhraseSample (0, rig->phrase[0][(size_t) i]);
        }
        rig->hop();
    }

    constexpr int first = 300, second = 400;   // the second crosses the FIFOs' end
    const float* raw = samples.phrase[0].data();
    for (int i = 0; i < first + second; ++i)
    {
        samples.rendered.spectral[0][(size_t) i] = samples.frames.nextOutputSample (0);
        samples.rendered.phrase[0][(size_t) i] = samples.frames.nextPhraseSample (0, raw[i]);
    }

    for (const auto& [at, count] : { std::pair { 0, first }, { first, second } })
    {
        runs.frames.readOutputRun (0, runs.rendered.spectral[0].data() + at, count);
        runs.frames.readPhraseRun (0, raw + at, runs.rendered.phrase[0].data() + at, count);
    }

    EXPECT_EQ (firstDifferentBits (runs.rendered.spectral[0].data(), samples.rendered.spectral[0].data(), first + second), -1);
    EXPECT_EQ (firstDifferentBits (runs.rendered.phrase[0].data(), samples.rendered.phrase[0].data(), first + second), -1);
}
