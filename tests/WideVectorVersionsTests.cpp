/*
 * Collects, as named parts in a fixed order, the outputs of the spectral kernels, sample
 * sanitising, display band peaks, phrase-loop rendering and a whole processor render. The test
 * renders them once on the versions the loader chose for an AVX2 machine and once inside a
 * ScopedPlainVersions scope, then requires every part to match bit for bit. One crossfading
 * PhraseLoop is made before both renders and copied into each, so both start from the same random
 * jump. The test skips off x86-64, without AVX2, or where the build keeps one version per
 * function.
 */
#include "LoadedVersions.h"
#include "ProcessorScenario.h"
#include "SameBits.h"
#include "processor/SampleGuard.h"
#include "processor/engine/DisplayFeed.h"
#include "processor/engine/DonorStore.h"
#include "processor/engine/PhraseLoop.h"
#include "processor/engine/SpectralKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace SpectralConstants;
using namespace testing_support;

// Every function marked QUILLVANE_WIDE_VECTORS is built for SSE2 and for AVX2 and
// the loader picks one as the module loads; both must give the same bits. What
// runs through them is rendered on the loader's choice, then again on the plain
// versions, and compared bit for bit.

namespace
{
    /** Everything rendered, part by part. */
    struct Renders
    {
        // Copies the samples at call time, so callers may reuse their buffer for the next kernel.
        void add (std::string name, const float* samples, size_t count)
        {
            parts.push_back ({ std::move (name), std::vector<float> (samples, samples + count) });
        }

        void add (std::string name, const std::vector<float>& samples)
        {
            add (std::move (name), samples.data(), samples.size());
        }

        // Kept in render order: the two runs' parts are paired by index, and the name only labels
        // a failure.
        std::vector<std::pair<std::string, std::vector<float>>> parts;
    };

    /** Bins and samples of every kind the kernels meet, awkward values included. */
    std::vector<float> makeValues (size_t count, int seed, float scale)
    {
        // Seeded, so both renders get identical inputs for the same seed.
        juce::Random random (seed);
        std::vector<float> values (count);
        for (auto& value : values)
            value = scale * (2.0f * random.nextFloat() - 1.0f);

        // Signed zeros, two subnormals, two huge finite values, infinity and NaN, so each
        // version's handling of such inputs is compared too.
        const float specials[] = { 0.0f, -0.0f, 1.0e-40f, -3.0e-39f, 1.0e30f, -1.0e30f,
                                   std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
        // Every 37th slot from 0 takes the next special, e.g. infinity at 222 and NaN at 259, as
        // far as count allows.
        for (size_t s = 0; s < std::size (specials) && 37 * s < count; ++s)
            values[37 * s] = specials[s];
        return values;
    }

    void renderKernels (Renders& renders)
    {
        using namespace SpectralKernels;
        const auto bins = makeValues (2 * numBins, 1, 100.0f);
        const auto magnitudes = makeValues (numBins, 2, 50.0f);
        const auto envelope = makeValues (numBins, 3, 5.0f);
        const auto ring = makeValues (fftSize, 4, 1.0f);
        std::vector<float> positive (numBins), out (2 * fftSize), other (2 * fftSize), scratch (numBins + 1);
        // positive[k] is |magnitude| / 100 plus k mod 5, e.g. a bin 7 magnitude of 30 gives 0.3 +
        // 2 = 2.3.
        for (int k = 0; k < numBins; ++k)
            positive[(size_t) k] = std::abs (magnitudes[(size_t) k] * 0.01f) + (float) (k % 5);

        std::vector<float> window (fftSize);
        makeHannWindow (window.data());

        // Several oldest positions, including 0, 1 and either side of 512, start the ring read at
        // different points.
        for (const int oldest : { 0, 1, 511, 512, 513, 2047 })
        {
            loadWindowedRing (ring.data(), oldest, window.data(), out.data());
            renders.add ("loadWindowedRing from " + std::to_string (oldest), out.data(), fftSize);
        }

        // out and other are scratch reused by kernel after kernel; each add copies its part before
        // the next call overwrites it.
        toPhases (bins.data(), out.data());
        renders.add ("toPhases", out.data(), numBins);
        toMagnitudes (bins.data(), out.data());
        renders.add ("toMagnitudes", out.data(), numBins);

        auto rescaled = bins;
        rescaleBins (rescaled.data(), out.data(), positive.data());
        renders.add ("rescaleBins", rescaled);

        auto phases = makeValues (numBins, 5, 3.0f);
        advanceSynthPhases (phases.data(), magnitudes.data());
        renders.add ("advanceSynthPhases", phases);

        toPhasors (phases.data(), out.data(), other.data());
        renders.add ("toPhasors, cosines", out.data(), numBins);
        renders.add ("toPhasors, sines", other.data(), numBins);
        // fromPhasors writes into rescaled, after the rescaleBins part was already copied out.
        fromPhasors (positive.data(), out.data(), other.data(), rescaled.data());
        renders.add ("fromPhasors", rescaled);

        auto scaled = bins;
        scaleBins (scaled.data(), positive.data(), 0.37f);
        renders.add ("scaleBins", scaled);

        // One render per hop-sized start, each with a fresh accumulator seeded 6 + oldest, so no
        // start inherits another's sums.
        for (int oldest = 0; oldest < fftSize; oldest += hopSize)
        {
            auto accumulator = makeValues (fftSize, 6 + oldest, 1.0f);
            overlapAddRing (accumulator.data(), oldest, ring.data(), 0.25f, out.data());
            renders.add ("overlapAddRing from " + std::to_string (oldest), accumulator);
            renders.add ("overlapAddRing's finished hop from " + std::to_string (oldest), out.data(), hopSize);
        }

        // The sums, on finite values (the awkward ones would make every sum infinite).
        const float energy = sumOfSquares (positive.data());
        renders.add ("sumOfSquares", &energy, 1);

        // Its result stays in out, which shapingGains and shapeTowardsDonor below take as their
        // third argument, so this call must come first.
        computeEnvelope (positive.data(), out.data(), scratch.data());
        renders.add ("computeEnvelope", out.data(), numBins);

        const float blended = blendMagnitudes (positive.data(), envelope.data(), 0.3f, other.data());
        renders.add ("blendMagnitudes", other.data(), numBins);
        renders.add ("blendMagnitudes' energy", &blended, 1);

        std::vector<float> gains (numBins);
        const float restore = shapingGains (positive.data(), envelope.data(), out.data(), 0.7f, energy, gains.data());
        renders.add ("shapingGains", gains);
        renders.add ("shapingGains' scale", &restore, 1);

        // shapeTowardsDonor works in place, so it gets its own copy of positive.
        auto shaped = positive;
        shapeTowardsDonor (shaped.data(), envelope.data(), out.data(), 0.7f, energy);
        renders.add ("shapeTowardsDonor", shaped);
    }

    void renderSampleGuard (Renders& renders)
    {
        // Lengths either side of 512, and an offset of 3 floats into the buffer; the whole buffer,
        // prefix included, is recorded, so a write before the range would show.
        for (const int count : { 1, 511, 512, 513 })
            for (const int offset : { 0, 3 })
            {
                auto samples = makeValues ((size_t) (count + offset), count + offset, 3.0e4f);
                SampleGuard::sanitise (samples.data() + offset, count);
                renders.add ("sanitise " + std::to_string (count) + " from " + std::to_string (offset), samples);
            }
    }

    void renderDisplay (Renders& renders)
    {
        const auto input = makeValues (numBins, 7, 2048.0f), donor = makeValues (numBins, 8, 4096.0f);
        DisplayFeed display;
        display.updateSpectrumDisplay (input.data(), donor.data());

        DisplayFeed::SpectrumData spectrum;
        display.readSpectrum (spectrum);
        renders.add ("band peaks of the input", spectrum.input, DisplayFeed::spectrumBands);
        renders.add ("band peaks of the donor", spectrum.donor, DisplayFeed::spectrumBands);
    }

    /** The phrase head from a loop that is crossfading after a jump (made once: a jump lands at random). */
    void renderPhrase (Renders& renders, const PhraseLoop& crossfading)
    {
        // 0.37 rad per sample with channel 1 shifted by 1 rad, so neighbouring samples and the two
        // channels differ.
        constexpr int length = 3000;
        juce::AudioBuffer<float> audio (2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, std::sin (0.37f * (float) i + (float) c));

        DonorStore donor;
        donor.install (audio, length);

        for (const int channels : { 1, 2 })
            for (const float step : { 1.0f, -1.0f, 0.749f, -1.337f, 2.0f })
            {
                // Each step and channel count starts from a copy of the same crossfading loop, not
                // from where the last render left it.
                PhraseLoop loop = crossfading;
                juce::AudioBuffer<float> rendered (2, 700);
                rendered.clear();
                loop.renderPhrase (donor, channels, rendered.getArrayOfWritePointers(), 700, step);

                const auto name = "phrase, " + std::to_string (channels) + " channels, step " + std::to_string (step);
                for (int c = 0; c < channels; ++c)
                    renders.add (name, rendered.getReadPointer (c), 700);
            }
    }

    void renderProcessor (Renders& renders)
    {
        const auto output = ProcessorScenario::render ({ 512, 300, 1, 513, 1000 }, 0.7f);
        for (int c = 0; c < 2; ++c)
            renders.add ("processor, channel " + std::to_string (c), output.getReadPointer (c), (size_t) output.getNumSamples());
    }

    // The call order fixes the part order the test compares by index.
    Renders renderEveryWidePath (const PhraseLoop& crossfading)
    {
        Renders renders;
        renderKernels (renders);
        renderSampleGuard (renders);
        renderDisplay (renders);
        renderPhrase (renders, crossfading);
        renderProcessor (renders);
        return renders;
    }
}

TEST (WideVectors, BothVersionsTheLoaderMayPickGiveTheSameBits)
{
#if ! defined (__x86_64__)
    GTEST_SKIP() << "Only x86-64 builds have a second version of the vector loops.";
#else
    if (! machineRunsAvx2())
        GTEST_SKIP() << "This machine has no AVX2: the loader picks the plain versions, which every other test runs.";

    PhraseLoop crossfading;
    // Retried until a crossfade is running and the head has left 1200.5.
    do
    {
        crossfading.startAt (1200.5f);
        crossfading.scatterJump (3000, 1.0f);
    } while (crossfading.getCrossfadeRemaining() == 0 || crossfading.getPosition() == 1200.5f);

    const auto wide = renderEveryWidePath (crossfading);
    Renders plain;
    {
        // While this scope lives the plain versions are in place; leaving it restores the loader's
        // choice, as the check after the block confirms.
        ScopedPlainVersions plainVersions;
        if (plainVersions.countSlots() == 0)
            GTEST_SKIP() << "This build keeps one version of each function (ThreadSanitizer, or not GCC).";

        ASSERT_TRUE (plainVersions.allWritable());
        ASSERT_FALSE (machineRunsAvx2()) << "AVX2 was not masked where the choosers read it";
        // Every slot must have changed, or part of the second render would still run the wide
        // versions.
        ASSERT_EQ (plainVersions.countChanged(), plainVersions.countSlots()) << "a chooser kept its version";
        plain = renderEveryWidePath (crossfading);
    }
    EXPECT_TRUE (machineRunsAvx2());

    // Same number of parts before any samples are compared.
    ASSERT_EQ (plain.parts.size(), wide.parts.size());
    for (size_t p = 0; p < wide.parts.size(); ++p)
    {
        const auto& [name, samples] = wide.parts[p];
        ASSERT_EQ (plain.parts[p].second.size(), samples.size()) << name;
        // -1 means no sample differs.
        EXPECT_EQ (firstDifferentBits (plain.parts[p].second.data(), samples.data(), (int) samples.size()), -1) << name;
    }
#endif
}
