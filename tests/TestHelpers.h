#pragma once

#include "EngineProbe.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace testing_support
{
    /** Sets a parameter by ID in its own units, as a host or attachment would. */
    inline void setParameter (PluginProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float rawParameter (const PluginProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** How a processor lines up its paths: as in a host, which compensates the
        reported latency (dry signal and notes delayed by it), or as in the
        program (dry signal and notes at once). */
    enum class Timing { host, program };

    /** A processor built as the plug-in (host timing) or the program builds it. */
    inline std::unique_ptr<PluginProcessor> makeProcessor (Timing timing = Timing::host)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (timing == Timing::program ? juce::AudioProcessor::wrapperType_Standalone
                                                                                : juce::AudioProcessor::wrapperType_Undefined);
        auto processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    /** A prepared processor with a stereo layout. */
    inline std::unique_ptr<PluginProcessor> makePreparedProcessor (double sampleRate = 44100.0, int blockSize = 512,
                                                                   Timing timing = Timing::host)
    {
        auto processor = makeProcessor (timing);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** A limiter set up as the processor sets up its own, to put a reference through it. */
    struct ReferenceLimiter
    {
        explicit ReferenceLimiter (double sampleRate = 44100.0)
        {
            limiter.setThreshold (-1.0f);
            limiter.setRelease (50.0f);
            limiter.prepare ({ sampleRate, 4096, 2 });
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        juce::dsp::Limiter<float> limiter;
    };

    /** Fills every channel with a ramp that tells samples apart: value = offset + index * step. */
    inline void fillRamp (juce::AudioBuffer<float>& buffer, float offset, float step = 1.0e-5f)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, offset + (float) c * 0.25f + (float) i * step);
    }

    /** Runs blocks of the given size until total samples have been processed. */
    inline void processSamples (PluginProcessor& processor, int total, int blockSize = 512, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        int done = 0;
        while (done < total)
        {
            const int n = std::min (blockSize, total - done);
            buffer.setSize (numChannels, n, false, false, true);
            fillRamp (buffer, 0.1f);
            processor.processBlock (buffer, midi);
            done += n;
        }
    }

    /** Installs a silent live donor of numSamples, as an import of silence would. */
    inline void installSilentDonor (SpectralEngine& engine, int numSamples)
    {
        juce::AudioBuffer<float> silence (2, std::max (1, numSamples));
        silence.clear();
        engine.setDonorData (silence, numSamples);
    }

    /** Puts a recognisable donor into slot 0, active and live: 4096 samples, silent
        but for 0.75 at sample 10 of channel 0. A refused import must keep it. */
    inline void installMarkedDonor (SpectralEngine& engine)
    {
        juce::AudioBuffer<float> audio (2, 4096);
        audio.clear();
        audio.setSample (0, 10, 0.75f);
        engine.setActiveSlot (0);
        engine.installDonorInActiveSlot (audio, 4096);
    }

    /** True while the live donor and slot 0 hold installMarkedDonor's donor. */
    inline bool holdsMarkedDonor (const SpectralEngine& engine)
    {
        const auto& donor = engine.getDonor();
        return donor.getLength() == 4096 && donor.getBuffer().getSample (0, 10) == 0.75f
            && donor.getSlot (0).numSamples == 4096 && donor.getSlot (0).buffer.getSample (0, 10) == 0.75f;
    }

    /** Stores a silent donor of numSamples in a slot, leaving activeSlot active
        (and its donor reloaded). */
    inline void fillSlotWithSilence (SpectralEngine& engine, int slot, int numSamples, int activeSlot = 0)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        engine.setActiveSlot (slot);
        engine.installDonorInActiveSlot (silence, numSamples);
        engine.setActiveSlot (activeSlot);
    }

    /** Starts a recording and appends numSamples of silence to it. */
    inline void recordSilence (SpectralEngine& engine, int numSamples)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        engine.startRecording();
        engine.appendRecording (silence, numSamples);
    }
}
