/*
 * Checks donor reading and the PhraseLoop read head. makeIndexDonor holds each sample's index on
 * channel 0 and the negated index on channel 1, so a read returns the position read. The head
 * steps by a pitch ratio, reversed when negative, and wraps into [0, length). A scatter jump moves
 * it and crossfades from the old head over 512 samples. renderPhrase must match phraseSample
 * followed by advancePhrase bit for bit.
 */
#include "processor/engine/DonorStore.h"
#include "processor/engine/PhraseLoop.h"
#include "processor/engine/PlaybackMath.h"

#include "IndexDonor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    using testing_support::makeIndexDonor;

    // Turns semitones into a per-sample head step: 12 gives 2, -12 gives 0.5, and reverse flips
    // the sign.
    float stepFor (float semitones, bool reverse)
    {
        const float step = PlaybackMath::ratioForSemitones (semitones);
        return reverse ? -step : step;
    }
}

TEST (DonorRead, InterpolatesAndWrapsFromTheLastSampleToTheFirst)
{
    const auto donor = makeIndexDonor (100);

    // Linear interpolation between indices 10 and 11 returns the position itself, 10.25.
    EXPECT_FLOAT_EQ (donor->readInterpolated (0, 10.25f), 10.25f);
    EXPECT_FLOAT_EQ (donor->readInterpolated (1, 10.25f), -10.25f);
    // Sample 99 leans towards sample 0.
    EXPECT_FLOAT_EQ (donor->readInterpolated (0, 99.5f), 49.5f);
    EXPECT_FLOAT_EQ (donor->readInterpolated (0, 0.0f), 0.0f);
}

TEST (PhraseLoop, HeadStepFollowsPitchAndReverseAndWraps)
{
    struct Case { float pitch; bool reverse; float start; float expected; };
    // Each case makes ten steps, so expected is start plus ten steps modulo 1000; for example, 4.5
    // minus 10 is -5.5, which wraps to 994.5.
    const Case cases[] = {
        { 0.0f, false, 100.0f, 110.0f },
        { 12.0f, false, 100.0f, 120.0f },      // two samples per output sample
        { -12.0f, false, 100.0f, 105.0f },     // half a sample
        { 12.0f, true, 100.0f, 80.0f },
        { 0.0f, true, 4.5f, 994.5f },          // backwards through the start to the end
        { 0.0f, false, 995.5f, 5.5f },         // forwards through the end to the start
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitch) + (c.reverse ? " reversed" : ""));
        PhraseLoop loop;
        loop.startAt (c.start);

        for (int i = 0; i < 10; ++i)
        {
            loop.advancePhrase (stepFor (c.pitch, c.reverse), 1000);
            // After every single step, not just at the end, the head must be inside the donor.
            ASSERT_GE (loop.getPosition(), 0.0f);
            ASSERT_LT (loop.getPosition(), 1000.0f);
        }

        EXPECT_NEAR (loop.getPosition(), c.expected, 1.0e-3f);
        // Plain advancing never starts a crossfade.
        EXPECT_EQ (loop.getCrossfadeRemaining(), 0);
    }
}

TEST (PhraseLoop, StepLongerThanTheDonorStillLandsInside)
{
    PhraseLoop loop;
    loop.startAt (0.5f);

    for (int i = 0; i < 50; ++i)
    {
        // Each step of -2 passes the start and needs more than one length of wrap: 0.5, -1.5
        // becoming 1.5, then 2.5 after -0.5, and so on.
        loop.advancePhrase (stepFor (12.0f, true), 3);   // step 2 on a 3-sample donor, backwards
        ASSERT_GE (loop.getPosition(), 0.0f);
        ASSERT_LT (loop.getPosition(), 3.0f);
    }
}

TEST (PhraseLoop, ScatterJumpCrossfadesOverExactly512Samples)
{
    const auto donor = makeIndexDonor (10000);
    PhraseLoop loop;

    // The rare jump of exactly zero would hide the crossfade.
    do
    {
        loop.startAt (5000.0f);
        // Scatter 1 on a 10000-sample donor allows the widest jump.
        loop.scatterJump (10000, 1.0f);
    } while (loop.getPosition() == 5000.0f);

    // The crossfade starts at its full 512 samples, with the old head at 5000 as its source.
    ASSERT_EQ (loop.getCrossfadeRemaining(), 512);
    EXPECT_EQ (loop.getCrossfadeSourcePosition(), 5000.0f);
    EXPECT_LE (std::abs (loop.getPosition() - 5000.0f), 2500.0f);   // at most a quarter of the donor

    for (int k = 0; k < 512; ++k)
    {
        // The old head's weight falls linearly from 1 at k = 0 to 1/512 at k = 511; because the
        // donor returns its index, the expected read is the same mix of the two positions.
        const float oldWeight = (float) (512 - k) / 512.0f;
        const float expected = loop.getPosition() * (1.0f - oldWeight) + loop.getCrossfadeSourcePosition() * oldWeight;
        // The 1e-2 tolerance allows for float rounding when mixing values near 5000.
        ASSERT_NEAR (loop.phraseSample (*donor, 0), expected, 1.0e-2f) << "sample " << k;
        if (k == 0)
            ASSERT_EQ (loop.phraseSample (*donor, 0), 5000.0f);   // the old head alone
        loop.advancePhrase (1.0f, 10000);
    }

    // After 512 advances the crossfade is over and the read equals the head alone.
    EXPECT_EQ (loop.getCrossfadeRemaining(), 0);
    EXPECT_FLOAT_EQ (loop.phraseSample (*donor, 0), loop.getPosition());
}

TEST (PhraseLoop, NoJumpWithoutScatterOrWithATinyDonor)
{
    struct Case { int length; float scatter; };
    // With scatter at 0, or on a donor of 3 or 7 samples even with scatter, the head stays where
    // it was and no crossfade starts.
    for (const auto& c : { Case { 10000, 0.0f }, Case { 3, 1.0f }, Case { 7, 0.5f } })
    {
        PhraseLoop loop;
        loop.startAt (1.0f);
        loop.scatterJump (c.length, c.scatter);
        EXPECT_EQ (loop.getPosition(), 1.0f);
        EXPECT_EQ (loop.getCrossfadeRemaining(), 0);
    }
}

// The run path must give, bit for bit, what the sample-by-sample path gives:
// over runs longer and shorter than the ones it works in, through a crossfade,
// past either end of the donor, at fractional and reverse steps, with a step
// longer than the donor and from a head left outside it.
TEST (PhraseLoop, RenderedRunsEqualTheSampleBySamplePath)
{
    struct Case
    {
        const char* name;
        int length;
        float start, step;
        bool jump;
        int channels;
    };

    const Case cases[] = {
        { "forward, fractional, crossfading", 3000, 1200.5f, 0.749f, true, 2 },
        { "reverse past the start, crossfading", 3000, 40.25f, -1.337f, true, 2 },
        { "forward past the end, mono", 3000, 2950.0f, 1.0f, false, 1 },
        { "untransposed, fractional, crossfading", 3000, 100.25f, 1.0f, true, 2 },
        { "untransposed, fractional, across the end", 3000, 2500.75f, 1.0f, false, 2 },
        { "untransposed reverse, across an octave of the float scale", 3000, 1300.5f, -1.0f, true, 2 },
        { "half speed, crossfading", 3000, 1023.25f, 0.5f, true, 1 },
        { "double speed, across the end", 3000, 2100.5f, 2.0f, false, 2 },
        { "step longer than the donor", 3, 1.0f, 2.5f, false, 2 },
        { "head outside the donor", 3000, 3500.5f, 1.25f, false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Sines offset by channel make each sample and each channel differ, so any misplaced read
        // shows.
        juce::AudioBuffer<float> audio (2, c.length);
        for (int i = 0; i < c.length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, std::sin (0.37f * (float) i + (float) channel));

        DonorStore donor;
        donor.install (audio, c.length);

        PhraseLoop runs;
        runs.startAt (c.start);
        if (c.jump)
            runs.scatterJump (c.length, 1.0f);
        // The copy starts from the same head, crossfade source and remaining count as the run
        // path, jump included.
        PhraseLoop samples = runs;

        juce::AudioBuffer<float> rendered (2, 700);
        // Runs of 1, 300, 700, 129 and 511 samples follow one another, so state carried between
        // runs is checked too; the 700-sample buffer holds the longest.
        for (const int count : { 1, 300, 700, 129, 511 })
        {
            // Clearing before each run is what makes the untouched second channel in the mono case
            // read as zero.
            rendered.clear();
            runs.renderPhrase (donor, c.channels, rendered.getArrayOfWritePointers(), count, c.step);

            for (int k = 0; k < count; ++k)
            {
                for (int channel = 0; channel < c.channels; ++channel)
                    ASSERT_EQ (rendered.getSample (channel, k), samples.phraseSample (donor, channel))
                        << "run of " << count << ", sample " << k << ", channel " << channel;
                // The reference head advances only after every channel of this sample has been
                // read.
                samples.advancePhrase (c.step, c.length);
            }

            if (c.channels == 1)
                EXPECT_EQ (rendered.getMagnitude (1, 0, count), 0.0f);   // the second channel is left alone
            // After each run the two loops must agree on head, crossfade source and remaining
            // count before the next run starts.
            ASSERT_EQ (runs.getPosition(), samples.getPosition());
            ASSERT_EQ (runs.getCrossfadeSourcePosition(), samples.getCrossfadeSourcePosition());
            ASSERT_EQ (runs.getCrossfadeRemaining(), samples.getCrossfadeRemaining());
        }
    }
}
