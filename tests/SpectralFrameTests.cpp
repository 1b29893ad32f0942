/*
 * Exercises the spectral engine's frame path: hop timing, overlap-add reconstruction as a pure
 * delay, recovery from non-finite input, donor analysis and its read position, freeze, formant
 * shaping with energy matching, and the phrase frames. Through probe (engine) the tests reach the
 * engine's inner parts and drive hops themselves. They follow the order an active block uses: push
 * a sample, run processHop when the push reports a hop, then read one output sample per channel.
 * The fixture gives each test an engine prepared at 44.1 kHz with morph and formant at zero. A
 * donor must be set before the hops that read from it.
 */
#include "EngineProbe.h"
#include "processor/engine/DonorAnalysis.h"
#include "processor/engine/DonorStore.h"
#include "processor/engine/FrameMorph.h"
#include "processor/engine/FrameTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // The same rate prepares the engine and turns test frequencies into samples, so a tone of f Hz
    // advances 2πf/44100 radians per sample.
    constexpr double sampleRate = 44100.0;
    // Output sample i is expected to equal input sample i − delay; with a 2048-sample frame that
    // is 2047 samples.
    constexpr int delay = SpectralEngine::fftSize - 1;

    /** Runs the per-sample order of an active block: push, hop when due, one output sample per channel. */
    juce::AudioBuffer<float> runActive (SpectralEngine& engine, const juce::AudioBuffer<float>& input)
    {
        // At most two output channels are produced, but every input channel is still pushed and
        // its count is handed to the hop.
        const int channels = juce::jmin (input.getNumChannels(), 2);
        juce::AudioBuffer<float> output (channels, input.getNumSamples());

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The hop runs before this sample's output is read, so the sample that completes a hop
            // already reads from the output FIFO that hop refilled.
            if (probe (engine).frames().pushInputSample (input, i))
                engine.processHop (input.getNumChannels());

            for (int c = 0; c < channels; ++c)
                output.setSample (c, i, probe (engine).frames().nextOutputSample (c));
        }

        return output;
    }

    /** A broadband test signal: three sines over low-level noise, different on each channel. */
    juce::AudioBuffer<float> makeSignal (int channels, int samples, int seed = 1)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        // A fixed seed repeats the same noise on every run; donor and input use different seeds so
        // they are not the same signal.
        juce::Random random (seed);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
            {
                const double t = (double) i / sampleRate;
                // Channel c moves the low sine up by 110c Hz and the high one down by 500c Hz, so
                // channels differ; with the noise the peak stays below 0.75.
                const double tone = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)
                                  + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t)
                                  + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (7000.0 - 500.0 * c) * t);
                // The noise term lies in [-0.05, 0.05).
                buffer.setSample (c, i, (float) tone + 0.1f * (random.nextFloat() - 0.5f));
            }

        return buffer;
    }

    juce::AudioBuffer<float> makeSine (int samples, double frequency, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (1, samples);
        // Starts at phase zero; frequency times index is formed in double before the division, so
        // long buffers keep their phase precision.
        for (int i = 0; i < samples; ++i)
            buffer.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        return buffer;
    }

    /** Slow reference: magnitudes of one Hann-windowed 2048-sample frame. */
    std::vector<float> referenceMagnitudes (const SpectralEngine& engine, const std::vector<float>& frame)
    {
        // A new FFT each call keeps the reference independent of the engine's own transform
        // objects.
        juce::dsp::FFT fft (SpectralEngine::fftOrder);
        // JUCE's real-only forward transform works in place on 2·N floats and leaves bin k as the
        // pair at 2k and 2k+1.
        std::vector<float> data (2 * SpectralEngine::fftSize, 0.0f);
        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            data[(size_t) i] = frame[(size_t) i] * probe (engine).window()[i];

        fft.performRealOnlyForwardTransform (data.data());
        std::vector<float> magnitudes (SpectralEngine::numBins);
        for (int k = 0; k < SpectralEngine::numBins; ++k)
            magnitudes[(size_t) k] = std::hypot (data[(size_t) (2 * k)], data[(size_t) (2 * k + 1)]);
        return magnitudes;
    }

    /** Mean frequency of a signal from its linearly interpolated upward zero crossings. */
    double zeroCrossingFrequency (const float* x, int count)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = 1; i < count; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // Linear interpolation of the crossing: with x[i−1] = −0.1 and x[i] = 0.3 the
                // crossing lies 0.1/0.4 = 0.25 samples after i−1.
                const double at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
                // The first crossing only starts the span; each later one closes one full period,
                // so crossings counts the periods between first and last.
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }

        // Periods over the span in samples, times the rate: a 5 kHz sine has 8.82 samples per
        // period, so 12288 samples hold about 1390 periods and give 5000 Hz. Fewer than two
        // crossings give 0.
        return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
    }

    /** The engine's block values from here on: morph and formant as given. */
    void setMorphAndFormant (SpectralEngine& engine, float morph, float formant)
    {
        engine.markParametersRestored();
        // Across these tests only the first entry (morph) and the fourth (formant) vary; the other
        // entries are the same in every call.
        probe (engine).setParameterTargets ({ morph, 0.8f, 0.0f, formant, 0.3f, 0.0f, false });
        // A zero-sample advance moves the targets into the block values without any audio being
        // processed.
        probe (engine).advanceBlockValues (0);
    }

    class SpectralFrames : public ::testing::Test
    {
    protected:
        SpectralFrames()
        {
            engine->prepare (sampleRate, false);
            // Each test starts with morph and formant at 0, so anything that colours the signal
            // must be switched on by the test itself.
            setMorphAndFormant (*engine, 0.0f, 0.0f);
        }

        std::unique_ptr<SpectralEngine> engine = std::make_unique<SpectralEngine>();
    };

    std::vector<float> copyBins (const float* bins)
    {
        // Copies one frame's numBins magnitudes so later hops cannot change the values being
        // checked.
        return { bins, bins + SpectralEngine::numBins };
    }
}

TEST_F (SpectralFrames, UntouchedSpectrumReturnsTheInputDelayedAtItsLevel)
{
    // A ready donor that walks on every hop, but morph, formant and freeze all off.
    engine->setDonorData (makeSignal (2, 10000, 7), 10000);
    // Asserted first, so the run below exercises a ready donor rather than an empty one.
    ASSERT_TRUE (engine->getDonor().isReady());

    const auto input = makeSignal (2, 8192);
    const auto output = runActive (*engine, input);

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE ("channel " + juce::String (c));

        // Before the first delayed input sample arrives the output is only bounded, not compared.
        for (int i = 0; i < delay; ++i)
            ASSERT_LT (std::abs (output.getSample (c, i)), 1.0f) << i;   // still filling

        for (int i = delay; i < input.getNumSamples(); ++i)
        {
            const float expected = input.getSample (c, i - delay);
            // Relative tolerance plus a small absolute floor: an expected 0.5 allows 3.2e-4, a
            // near-zero sample 2e-5.
            ASSERT_NEAR (output.getSample (c, i), expected, 6.0e-4f * std::abs (expected) + 2.0e-5f) << "sample " << i;
        }
    }
}

TEST_F (SpectralFrames, RecoversOnceANaNBurstHasPassedThrough)
{
    engine->setDonorData (makeSignal (2, 10000, 7), 10000);
    auto input = makeSignal (2, 16384);
    // NaN on channel 0 only, samples 3000 to 3099; channel 1 is checked over the same range below.
    for (int i = 3000; i < 3100; ++i)
        input.setSample (0, i, std::numeric_limits<float>::quiet_NaN());

    const auto output = runActive (*engine, input);

    // The burst leaves the ring after 2048 samples and the accumulator after four hops more.
    const int clean = 3100 + 2 * SpectralEngine::fftSize;
    for (int c = 0; c < 2; ++c)
        for (int i = clean; i < input.getNumSamples(); ++i)
        {
            const float expected = input.getSample (c, i - delay);
            ASSERT_NEAR (output.getSample (c, i), expected, 6.0e-4f * std::abs (expected) + 2.0e-5f) << c << ", " << i;
        }
}

TEST_F (SpectralFrames, OutputIsSilentUntilTheFirstHop)
{
    // 511 samples end one short of the first hop, which falls on sample index 511.
    const auto input = makeSignal (1, 511);
    const auto output = runActive (*engine, input);
    // The magnitude over all 511 samples must be exactly zero, not merely small.
    EXPECT_EQ (output.getMagnitude (0, 511), 0.0f);
    EXPECT_EQ (probe (*engine).frames().nextOutputSample (0), 0.0f);   // FIFO empty until the hop refills it
}

TEST (SpectralHopGrid, HopsFallOnEvery512thSampleWhateverTheBlocks)
{
    struct Case { int blockSize; int channels; };
    // Block sizes below, at and above one hop and above a whole frame, and channel counts from 0
    // to 3, including no channels at all.
    const Case cases[] = { { 1, 2 }, { 64, 1 }, { 511, 2 }, { 512, 2 }, { 513, 1 }, { 1000, 3 }, { 4096, 2 }, { 300, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + juce::String (c.blockSize) + ", channels " + juce::String (c.channels));
        // A fresh, unprepared engine per case; only its input FIFO is driven.
        SpectralEngine engine;
        juce::AudioBuffer<float> block (c.channels, c.blockSize);
        block.clear();

        std::vector<int> hops;
        int sample = 0;
        // Whole blocks are pushed, so a run can pass 3000 by up to one block, reaching 4096 for
        // the 4096-sample block.
        while (sample < 3000)
            for (int i = 0; i < c.blockSize; ++i, ++sample)
                if (probe (engine).frames().pushInputSample (block, i))
                    hops.push_back (sample);

        // Hops at 511, 1023, 1535, 2047 and 2559 all lie below 3000, so five is the fewest any
        // case can yield.
        ASSERT_GE (hops.size(), 5u);
        for (size_t h = 0; h < hops.size(); ++h)
            EXPECT_EQ (hops[h], 511 + 512 * (int) h);
    }
}

TEST_F (SpectralFrames, EnvelopeAveragesOverTheBinsActuallyPresent)
{
    FrameTransform transform;
    // Prefilled with -1 so a bin the transform never writes would fail the check.
    std::vector<float> ones (SpectralEngine::numBins, 1.0f), envelope (SpectralEngine::numBins, -1.0f);
    // A constant input must stay constant at the edges too, which holds only if each bin divides
    // by the number of bins really in its window.
    transform.computeEnvelope (ones.data(), envelope.data());
    for (int k = 0; k < SpectralEngine::numBins; ++k)
        ASSERT_FLOAT_EQ (envelope[(size_t) k], 1.0f) << k;

    // Against a direct mean: a ramp shows any window that is off by one bin.
    std::vector<float> ramp (SpectralEngine::numBins);
    for (int k = 0; k < SpectralEngine::numBins; ++k)
        ramp[(size_t) k] = (float) k + (k % 7 == 0 ? 50.0f : 0.0f);

    transform.computeEnvelope (ramp.data(), envelope.data());
    for (int k = 0; k < SpectralEngine::numBins; ++k)
    {
        // The window is ±50 bins clipped to bins 0 to 1024, so edge bins average fewer than 101
        // values.
        const int lo = std::max (k - 50, 0), hi = std::min (k + 50, 1024);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
            sum += ramp[(size_t) j];
        ASSERT_NEAR (envelope[(size_t) k], sum / (hi - lo + 1), 1.0e-3) << k;
    }

    // Bin 0 averages bins 0 to 50: the ramp sums to 1275 = 25·51 and the eight multiples of 7 up
    // to 49 add 8·50 = 400, giving 1675/51 ≈ 32.84.
    EXPECT_NEAR (envelope[0], (25.0f * 51.0f + 50.0f * 8.0f) / 51.0f, 1.0e-3f);   // bins 0..50 only
}

TEST_F (SpectralFrames, DonorIsAnalysedFromFullFrameLengthOn)
{
    // One sample short of a frame, then exactly one frame.
    for (const int length : { 2047, 2048 })
    {
        SCOPED_TRACE (length);
        SpectralEngine fresh;
        fresh.setDonorData (makeSine (length, 1000.0), length);

        const auto magnitudes = copyBins (probe (fresh).analysis().getMagnitudes());
        const float peak = *std::max_element (magnitudes.begin(), magnitudes.end());
        // Shorter than a frame the magnitudes stay all zero; with a full frame a 0.5-amplitude 1
        // kHz sine peaks well above 100, about 0.5·2048/4 = 256 under a Hann window.
        if (length < SpectralEngine::fftSize)
            EXPECT_EQ (peak, 0.0f);
        else
            EXPECT_GT (peak, 100.0f);
    }
}

TEST_F (SpectralFrames, UnfrozenDonorFrameWalksAndWrapsAtTheDonorEnd)
{
    constexpr int length = 3000;
    const auto donor = makeSignal (1, length, 3);
    engine->setDonorData (donor, length);

    // Each hop moves the read position 512 on, starting at 512 after the first hop; 2560 + 512 =
    // 3072 wraps to 72 in a 3000-sample donor, then 584.
    const int expectedPositions[] = { 512, 1024, 1536, 2048, 2560, 72, 584 };
    for (const int expected : expectedPositions)
    {
        engine->processHop (0);
        ASSERT_EQ (probe (*engine).analysis().getReadPosition(), expected);

        std::vector<float> frame (SpectralEngine::fftSize);
        // The reference frame wraps round the donor end: from 2560 it takes 440 samples from the
        // end and 1608 from the start.
        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            frame[(size_t) i] = donor.getSample (0, (expected + i) % length);

        const auto reference = referenceMagnitudes (*engine, frame);
        const float* donorMag = probe (*engine).analysis().getMagnitudes();
        // Tolerance of 1e-3 absolute plus 1e-4 of the reference magnitude.
        for (int k = 0; k < SpectralEngine::numBins; ++k)
            ASSERT_NEAR (donorMag[k], reference[(size_t) k], 1.0e-3f + 1.0e-4f * reference[(size_t) k])
                << "position " << expected << ", bin " << k;
    }

    // Frozen, the frame stays put.
    engine->setEngage (true);
    engine->processHop (0);
    EXPECT_EQ (probe (*engine).analysis().getReadPosition(), 584);
}

TEST_F (SpectralFrames, FrozenSineKeepsItsFrequencyOverALongRun)
{
    // A 5 kHz donor sine, measured once unfrozen so its phase advance is known, then frozen.
    constexpr double frequency = 5000.0;
    engine->setDonorData (makeSine (20000, frequency), 20000);
    // One unfrozen hop gives the analysis a measured phase advance for the sine before engage
    // freezes it.
    engine->processHop (0);
    engine->setEngage (true);
    setMorphAndFormant (*engine, 1.0f, 0.0f);   // the output is the frozen donor frame alone

    // Silent input, so with morph at 1 every output sample comes from the frozen donor frame.
    juce::AudioBuffer<float> silence (2, 16384);
    silence.clear();

    const auto early = runActive (*engine, silence);
    // The first 4096 samples, two frames, are skipped; the next 12288 are measured.
    const double earlyFrequency = zeroCrossingFrequency (early.getReadPointer (0, 4096), 12288);
    EXPECT_NEAR (earlyFrequency, frequency, 1.0);

    // Both channels ring with the same frame and the same phases.
    for (int i = 0; i < silence.getNumSamples(); ++i)
        ASSERT_EQ (early.getSample (0, i), early.getSample (1, i)) << i;

    // Ten minutes of hops: only the phases move while frozen.
    for (int hop = 0; hop < 52000; ++hop)
        engine->processHop (0);

    // 52000 hops of 512 samples are 26.6 million samples, about 603 seconds at 44.1 kHz; a late
    // reading within 0.5 Hz of the early one shows the frequency did not drift.
    const auto late = runActive (*engine, silence);
    const double lateFrequency = zeroCrossingFrequency (late.getReadPointer (0, 4096), 12288);
    EXPECT_NEAR (lateFrequency, earlyFrequency, 0.5);
}

TEST (FrameMorph, FormantGainsFollowTheEnvelopeRatioAndKeepTheEnergy)
{
    struct Case { float formant; float gainBelow; float gainAbove; };
    // Gains are the envelope ratio limited to 10 and 0.1, blended from 1 by formant: at 0.5, 1 +
    // 0.5·(10−1) = 5.5 and 1 + 0.5·(0.1−1) = 0.55; at 0 every gain is 1.
    const Case cases[] = { { 1.0f, 10.0f, 0.1f }, { 0.5f, 5.5f, 0.55f }, { 0.0f, 1.0f, 1.0f } };

    // Exactly one frame, pushed once per case; both frames below read these same samples.
    auto input = makeSignal (1, SpectralEngine::fftSize);
    constexpr int split = 512;
    FrameTransform transform;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.formant);
        FrameMorph frames;
        for (int i = 0; i < input.getNumSamples(); ++i)
            frames.pushInputSample (input, i);

        // A first frame measures the input envelope; the donor envelope is then set to
        // 20 times it below the split and a twentieth of it above.
        const std::vector<float> donorMag (SpectralEngine::numBins, 0.0f);
        std::vector<float> donorEnvelope (SpectralEngine::numBins, 0.0f);
        // This frame only measures the input envelope; its donor envelope is all zero.
        frames.processChannelFrame (0, transform, { donorMag.data(), donorEnvelope.data(), nullptr, nullptr, 0.0f, 1.0f });
        const float* inputEnvelope = frames.getInputEnvelope();
        for (int k = 0; k < SpectralEngine::numBins; ++k)
            donorEnvelope[(size_t) k] = inputEnvelope[k] * (k < split ? 20.0f : 0.05f);

        // No samples were pushed since the first frame, so the input magnitudes and envelope are
        // unchanged and only the gains differ.
        frames.processChannelFrame (0, transform, { donorMag.data(), donorEnvelope.data(), nullptr, nullptr, 0.0f, c.formant });
        const float* inputMag = frames.getInputMagnitudes();
        const float* workMag = frames.getMorphedMagnitudes();

        double energyIn = 0.0, energyShaped = 0.0;
        for (int k = 0; k < SpectralEngine::numBins; ++k)
        {
            const double gain = k < split ? c.gainBelow : c.gainAbove;
            energyIn += (double) inputMag[k] * inputMag[k];
            energyShaped += gain * gain * inputMag[k] * inputMag[k];
        }

        // One common factor that brings the shaped energy back to the input's.
        const double rescale = std::sqrt (energyIn / energyShaped);
        double energyOut = 0.0;
        for (int k = 0; k < SpectralEngine::numBins; ++k)
        {
            const double gain = k < split ? c.gainBelow : c.gainAbove;
            const double expected = inputMag[k] * gain * rescale;
            ASSERT_NEAR (workMag[k], expected, 1.0e-4 * expected + 1.0e-6) << "bin " << k;
            energyOut += (double) workMag[k] * workMag[k];
        }

        // The frame's energy is kept to within 1e-4.
        EXPECT_NEAR (energyOut, energyIn, 1.0e-4 * energyIn);
    }
}

TEST (FrameMorph, PhraseFramesShapeThePhraseOrLeaveItRaw)
{
    FrameMorph frames;
    FrameTransform transform;
    constexpr float formant = 0.7f;

    // Before any phrase frame the raw sample passes.
    EXPECT_EQ (frames.nextPhraseSample (0, 0.25f), 0.25f);

    // Silence: the frame is skipped and the FIFO stays empty.
    std::vector<float> donorEnvelope (SpectralEngine::numBins, 0.0f);
    // 2048 zeros make one phrase frame of pure silence.
    for (int i = 0; i < SpectralEngine::fftSize; ++i)
        frames.pushPhraseSample (0, 0.0f);
    frames.processPhraseFrame (0, transform, donorEnvelope.data(), formant);
    // A read position at hopSize means the phrase output FIFO holds nothing to read.
    EXPECT_EQ (frames.getChannel (0).phraseOutReadPos, SpectralEngine::hopSize);
    EXPECT_EQ (frames.nextPhraseSample (0, 0.3f), 0.3f);

    // A donor envelope far above the phrase's gives every bin the same gain, which the
    // energy match undoes: the phrase comes back unchanged, 2047 samples late.
    std::fill (donorEnvelope.begin(), donorEnvelope.end(), 1.0e6f);
    // A different seed from the donor-free input tests, one channel, four frames long.
    const auto phrase = makeSignal (1, 8192, 5);
    std::vector<float> output;

    for (int i = 0; i < phrase.getNumSamples(); ++i)
    {
        const float x = phrase.getSample (0, i);
        frames.pushPhraseSample (0, x);
        // A phrase frame after every 512th pushed sample, the same grid as the engine's hops.
        if ((i + 1) % SpectralEngine::hopSize == 0)
            frames.processPhraseFrame (0, transform, donorEnvelope.data(), formant);
        // A raw fallback of 0, so any sample the FIFO does not supply shows as 0.
        output.push_back (frames.nextPhraseSample (0, 0.0f));
    }

    // Checking starts at 2·2048 − 1 = 4095; earlier samples are not compared.
    for (int i = 2 * SpectralEngine::fftSize - 1; i < phrase.getNumSamples(); ++i)
    {
        const float expected = phrase.getSample (0, i - delay);
        ASSERT_NEAR (output[(size_t) i], expected, 6.0e-4f * std::abs (expected) + 2.0e-5f) << i;
    }
}

TEST_F (SpectralFrames, ThePhraseFormantRunsOnlyWithTheFormantAboveZero)
{
    engine->setDonorData (makeSignal (2, 10000, 7), 10000);
    // Phrase engage on and formant at 0.7, so the block feeds the phrase ring.
    probe (*engine).setPhraseEngage (true);
    setMorphAndFormant (*engine, 0.0f, 0.7f);
    // A reference, so the checks read the channel's state as it stands after each block.
    const auto& channel = probe (*engine).frames().getChannel (0);

    // One processed sample feeds the phrase ring and reads the treated phrase.
    juce::AudioBuffer<float> sample (2, 1);
    sample.clear();
    probe (*engine).processBlock (sample);
    // One sample pushed moves the ring's write position from 0 to 1.
    EXPECT_EQ (channel.phraseWritePos, 1);
    // Kept to show that the output read position does not move either once the formant is off.
    const int readPosition = channel.phraseOutReadPos;

    // With the formant at 0 the phrase ring is left alone and the raw sample passes.
    setMorphAndFormant (*engine, 0.0f, 0.0f);
    probe (*engine).processBlock (sample);
    // Both positions unchanged: with formant at 0 the block neither pushes to the ring nor reads
    // its output.
    EXPECT_EQ (channel.phraseWritePos, 1);
    EXPECT_EQ (channel.phraseOutReadPos, readPosition);
}

TEST (DonorAnalysis, PhasesAskedForLateEqualPhasesAskedForAfterEveryFrame)
{
    // The phases are worked out only when asked for: however many frames were
    // analysed in between, and across a clear, they must come out as if asked
    // for after every frame.
    constexpr int length = 3 * SpectralEngine::fftSize + 77;
    // length = 3·2048 + 77 = 6221, not a multiple of 512, so the wrapped read positions fall off
    // the hop grid.
    DonorStore donor;
    donor.install (makeSignal (1, length, 5), length);

    FrameTransform transform;
    // Two analyses fed the same frames; only how often their phases are asked for differs.
    DonorAnalysis eager, late;
    const auto step = [&] (DonorAnalysis& analysis, bool askEveryFrame, int hop)
    {
        // The hop counter restarts for each askAfter, so the clear happens only in the run of
        // nine.
        if (hop == 6)
            analysis.clearSpectra();

        // The read position moves, wrapping at length, before each frame is analysed.
        analysis.advanceReadPosition (length);
        analysis.analyse (transform, donor);
        if (askEveryFrame)
            analysis.getSynthPhases();
    };

    // Runs add up: 1, 2, 5 and 9 frames, 17 in all, each compared at its end.
    for (int askAfter : { 1, 2, 5, 9 })
    {
        SCOPED_TRACE (askAfter);
        for (int hop = 0; hop < askAfter; ++hop)
        {
            step (eager, true, hop);
            step (late, false, hop);
        }

        // Phases and phase advances are compared with exact float equality.
        for (const auto& pair : { std::pair { eager.getSynthPhases(), late.getSynthPhases() },
                                  std::pair { eager.getPhaseAdvances(), late.getPhaseAdvances() } })
            for (int k = 0; k < SpectralEngine::numBins; ++k)
                ASSERT_EQ (pair.first[k], pair.second[k]) << k;

        // Turning the phases on from there keeps them equal too.
        eager.advanceSynthPhases();
        late.advanceSynthPhases();
        for (int k = 0; k < SpectralEngine::numBins; ++k)
            ASSERT_EQ (eager.getSynthPhases()[k], late.getSynthPhases()[k]) << k;
    }
}
