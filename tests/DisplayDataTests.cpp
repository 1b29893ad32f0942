/*
 * Tests the display feed that the spectral engine fills: pitch readings after one analysis hop,
 * spectrum bands built from bin magnitudes, waveform overview columns built from a donor, and how
 * each writer behaves when its lock is busy. The helpers prepare an engine, push a sine through
 * channel 0's input ring via the probe and run a single hop. They then copy the pitch, spectrum or
 * waveform block back out of the feed. LockHeldElsewhere keeps a display lock held on a second
 * thread, so a writer's skip path can be seen from the test thread.
 */
#include "EngineProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
    using SpectrumData = DisplayFeed::SpectrumData;
    using PitchData = DisplayFeed::PitchData;
    using WaveformData = DisplayFeed::WaveformData;

    // The engine is prepared at the given rate before it is returned, because analyseSine builds
    // its sine from the rate that probe(engine).sampleRate() reports.
    std::unique_ptr<SpectralEngine> makeEngine (double sampleRate = 44100.0)
    {
        auto engine = std::make_unique<SpectralEngine>();
        engine->prepare (sampleRate, false);
        return engine;
    }

    /** Fills channel 0's input ring with a sine and runs one hop (spectrum and pitch refresh). */
    void analyseSine (SpectralEngine& engine, double frequency, float amplitude)
    {
        // Exactly fftSize samples are generated, so the single hop analyses a window that is
        // entirely this tone.
        juce::AudioBuffer<float> sine (1, SpectralEngine::fftSize);
        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            sine.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / probe (engine).sampleRate()));

        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            probe (engine).frames().pushInputSample (sine, i);

        engine.processHop (1);
    }

    PitchData pitchOf (const SpectralEngine& engine)
    {
        // Each reader returns a copy of the block and ignores the read call's bool result, so
        // tests that need to know whether data exists check the block's own valid or ready flag.
        PitchData pitch;
        engine.getDisplay().readPitch (pitch);
        return pitch;
    }

    SpectrumData spectrumOf (const DisplayFeed& display)
    {
        SpectrumData spectrum;
        display.readSpectrum (spectrum);
        return spectrum;
    }

    WaveformData waveformOf (const DisplayFeed& display)
    {
        WaveformData waveform;
        display.readWaveform (waveform);
        return waveform;
    }

    /** Installs channel 0 and 1 of a donor of the given length into a store. */
    void install (DonorStore& store, const std::function<float (int channel, int sample)>& value, int length)
    {
        juce::AudioBuffer<float> audio (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, value (c, i));
        store.install (audio, length);
    }

    /** Holds a lock on another thread for as long as this object lives. */
    class LockHeldElsewhere
    {
    public:
        // The holder thread takes the lock, signals taken and then blocks on release; the
        // constructor waits for taken, so the lock is surely held by the time the object exists.
        explicit LockHeldElsewhere (juce::CriticalSection& lock)
            : holder ([&lock, this] {
                  const juce::ScopedLock guard (lock);
                  taken.signal();
                  release.wait();
              })
        {
            taken.wait();
        }

        ~LockHeldElsewhere()
        {
            // Release must be signalled before join, otherwise join would wait forever on a thread
            // that is still blocked on release.
            release.signal();
            holder.join();
        }

    private:
        // The events are declared before holder, so they are constructed before the thread starts
        // and can touch them.
        juce::WaitableEvent taken, release;
        std::thread holder;
    };
}

TEST (PitchTracker, ReadsTheStrongestPeakUpToTheSearchLimit)
{
    // At 44100 Hz with 2048 points a bin spans 21.53 Hz, so the 11 Hz tolerance of the 3 kHz case
    // covers the half-bin refinement around bin 92.
    struct Case { double frequency; float expectedHz; float toleranceHz; int note; float cents; };
    const Case cases[] = {
        { 440.0, 439.3f, 0.2f, 69, -2.8f },   // the parabola on Hann magnitudes reads slightly low
        { 1000.0, 999.4f, 1.0f, 83, 20.2f },
        // Above the limit (bin 92, 1981 Hz) the leakage's largest bin is reported, refined by
        // at most half a bin: 91.5 to 92.5 bins.
        { 3000.0, 1981.0f, 11.0f, 95, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        auto engine = makeEngine();
        analyseSine (*engine, c.frequency, 0.5f);

        const auto pitch = pitchOf (*engine);
        EXPECT_TRUE (pitch.valid);
        EXPECT_NEAR (pitch.frequency, c.expectedHz, c.toleranceHz);
        EXPECT_EQ (pitch.note, c.note);
        // Cents must follow from the reported frequency and note, for example 439.3 Hz with note
        // 69 gives 1200*log2(439.3/440) = -2.8.
        EXPECT_NEAR (pitch.cents, 1200.0f * std::log2 (pitch.frequency / 440.0f) + (69 - c.note) * 100.0f, 0.01f);
        // Absolute cents are compared only for the in-range cases, because the reading above the
        // limit may land anywhere within its half-bin window.
        if (c.frequency < 2000.0)
        {
            EXPECT_NEAR (pitch.cents, c.cents, 0.3f);
        }
    }
}

TEST (PitchTracker, SilenceInvalidatesAndSubAudibleReadingsChangeNothing)
{
    auto engine = makeEngine();
    analyseSine (*engine, 440.0, 0.5f);
    ASSERT_TRUE (pitchOf (*engine).valid);

    analyseSine (*engine, 440.0, 0.0f);
    EXPECT_FALSE (pitchOf (*engine).valid);

    // At 8 kHz bin 2 lies at 7.8 Hz: a detection there leaves the block exactly as it was.
    auto slow = makeEngine (8000.0);
    analyseSine (*slow, 440.0, 0.5f);
    const auto before = pitchOf (*slow);
    ASSERT_TRUE (before.valid);

    // 2 * 8000 / 2048 = 7.8125 Hz falls exactly on bin 2; the reading stays valid and keeps the
    // earlier 440 Hz values.
    analyseSine (*slow, 2.0 * 8000.0 / 2048.0, 1.0f);
    const auto after = pitchOf (*slow);
    EXPECT_TRUE (after.valid);
    EXPECT_EQ (after.frequency, before.frequency);
    EXPECT_EQ (after.note, before.note);
    EXPECT_EQ (after.cents, before.cents);
}

TEST (SpectrumDisplay, BinCentredFullScaleSineShowsAQuarter)
{
    auto engine = makeEngine();
    // A bin-centred full-scale sine under a Hann window peaks at 2048 / 4 = 512, and scaling by
    // 1/fftSize gives 0.25.
    analyseSine (*engine, 100.0 * 44100.0 / 2048.0, 1.0f);

    SpectrumData spectrum;
    ASSERT_TRUE (engine->getDisplay().readSpectrum (spectrum));
    // Bin 100 is the boundary shared by bands 24 (bins 96-100) and 25 (bins 100-104).
    EXPECT_NEAR (spectrum.input[24], 0.25f, 0.002f);
    EXPECT_NEAR (spectrum.input[25], 0.25f, 0.002f);
    // Band 23 ends at bin 96 and band 26 starts at bin 104, so the Hann main lobe around bin 100
    // never reaches either.
    EXPECT_LT (spectrum.input[23], 0.01f);
    EXPECT_LT (spectrum.input[26], 0.01f);
}

TEST (SpectrumDisplay, BandsShareBoundaryBinsAndLeaveOutDC)
{
    // Band b covers bins 1023*b/256+1 through 1023*(b+1)/256+1; band 0 is 1-4 and band 1 is 4-8,
    // so bin 4 lights both, bin 5 lights only band 1 and DC bin 0 lights none.
    struct Case { int bin; std::set<int> bands; };
    const Case cases[] = {
        { 0, {} }, { 1, { 0 } }, { 4, { 0, 1 } }, { 5, { 1 } }, { 512, { 127, 128 } },
        { 1020, { 254, 255 } }, { 1024, { 255 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bin);
        std::vector<float> inputMag (SpectralEngine::numBins, 0.0f), donorMag (SpectralEngine::numBins, 0.0f);
        // The powers of two scale exactly: 2048/2048 is 1.0 and 1024/2048 is 0.5, which lets the
        // loop below use exact equality.
        inputMag[(size_t) c.bin] = 2048.0f;
        donorMag[(size_t) c.bin] = 1024.0f;

        DisplayFeed display;
        display.updateSpectrumDisplay (inputMag.data(), donorMag.data());
        const auto spectrum = spectrumOf (display);
        ASSERT_TRUE (spectrum.ready);

        for (int band = 0; band < SpectralEngine::spectrumBands; ++band)
        {
            const bool lit = c.bands.count (band) > 0;
            ASSERT_EQ (spectrum.input[band], lit ? 1.0f : 0.0f) << "band " << band;
            ASSERT_EQ (spectrum.donor[band], lit ? 0.5f : 0.0f) << "band " << band;
        }
    }
}

// The bands are read at a fixed stride so the loop vectorises; each must still be
// the loudest of its five bins, scaled, as a plain walk over them gives it.
TEST (SpectrumDisplay, BandPeaksAreTheBitsOfAPlainWalkOverEachBand)
{
    // A fixed seed keeps the magnitudes the same on every run; every eleventh bin, including bin
    // 0, is zero.
    juce::Random random (5);
    std::vector<float> inputMag (SpectralEngine::numBins), donorMag (SpectralEngine::numBins);
    for (int k = 0; k < SpectralEngine::numBins; ++k)
    {
        inputMag[(size_t) k] = k % 11 == 0 ? 0.0f : 3000.0f * random.nextFloat();
        donorMag[(size_t) k] = 1.0e-3f * random.nextFloat();
    }

    DisplayFeed display;
    display.updateSpectrumDisplay (inputMag.data(), donorMag.data());
    const auto spectrum = spectrumOf (display);

    for (const auto& [magnitudes, peaks] : { std::pair { &inputMag, spectrum.input }, { &donorMag, spectrum.donor } })
        for (int band = 0; band < SpectralEngine::spectrumBands; ++band)
        {
            float peak = 0.0f;
            // These are the same inclusive band bounds as in the case table above, walked bin by
            // bin.
            for (int k = 1023 * band / 256 + 1; k <= 1023 * (band + 1) / 256 + 1; ++k)
                peak = std::max (peak, (*magnitudes)[(size_t) k]);

            // The test multiplies by the reciprocal rather than dividing, and memcmp then demands
            // a bit-identical float instead of a near one.
            const float expected = peak * (1.0f / (float) SpectralEngine::fftSize);
            ASSERT_EQ (std::memcmp (&peaks[band], &expected, sizeof (float)), 0) << "band " << band;
        }
}

TEST (WaveformOverview, ColumnsHoldNormalisedPeaksOfChannelZero)
{
    DisplayFeed display;
    auto donor = std::make_unique<DonorStore>();
    constexpr int length = 100;
    // The magnitude of channel 0 grows as 0.5*(i+1)/100, so sample 99 is the loudest at 0.5 and
    // normalising divides by 0.5.
    install (*donor, [] (int c, int i) { return c == 0 ? (i % 2 == 0 ? 0.5f : -0.5f) * (float) (i + 1) / (float) length
                                                       : 0.9f; },   // channel 1 is ignored
             length);
    display.updateWaveformOverview (*donor);

    const auto waveform = waveformOf (display);
    ASSERT_TRUE (waveform.ready);
    EXPECT_EQ (waveform.peaks[0], 0.0f);                  // covers no sample
    EXPECT_FLOAT_EQ (waveform.peaks[5], 0.01f);           // sample 0 alone: 0.005 / 0.5
    EXPECT_EQ (waveform.peaks[511], 1.0f);                // loudest sample 0.5 reads exactly 1

    for (int column = 0; column < SpectralEngine::waveformColumns; ++column)
    {
        // Column c covers samples 100*c/512 up to 100*(c+1)/512; column 0 spans 0 to 0 and is
        // empty, while column 5 spans 0 to 1.
        const int start = length * column / 512, end = std::min (length * (column + 1) / 512, length);
        float peak = 0.0f;
        for (int i = start; i < end; ++i)
            peak = std::max (peak, std::abs (donor->getBuffer().getSample (0, i)));
        ASSERT_FLOAT_EQ (waveform.peaks[column], peak / 0.5f) << column;
    }

    // A silent donor gives all zeros rather than dividing by zero.
    install (*donor, [] (int, int) { return 0.0f; }, 4096);
    display.updateWaveformOverview (*donor);
    for (float peak : waveformOf (display).peaks)
        ASSERT_EQ (peak, 0.0f);
}

TEST (DisplayLocks, AWriterFindingItsLockBusySkipsItsUpdate)
{
    std::vector<float> inputMag (SpectralEngine::numBins, 0.0f), donorMag (SpectralEngine::numBins, 0.0f);
    // Bin 41 lies in band 10 (bins 40-44), which is what the spectrum check reads; at 44100 Hz it
    // sits near 883 Hz, a pitch the tracker reports as valid.
    inputMag[41] = 100.0f;
    auto donor = std::make_unique<DonorStore>();
    // Sample 0 is the only non-silent sample, so after normalising it puts exactly 1.0 into column
    // 0.
    install (*donor, [] (int, int i) { return i == 0 ? 0.3f : 0.0f; }, 2048);

    struct Writer
    {
        const char* name;
        DisplayFeed::Block block;
        std::function<void (DisplayFeed&)> write;
        std::function<bool (const DisplayFeed&)> written;
    };

    const Writer writers[] = {
        { "spectrum", DisplayFeed::Block::spectrum,
          [&] (DisplayFeed& d) { d.updateSpectrumDisplay (inputMag.data(), donorMag.data()); },
          [] (const DisplayFeed& d) { const auto s = spectrumOf (d); return s.ready && s.input[10] > 0.0f; } },
        { "pitch", DisplayFeed::Block::pitch,
          [&] (DisplayFeed& d) { d.trackPitch (inputMag.data(), 44100.0); },
          [] (const DisplayFeed& d) { PitchData p; return d.readPitch (p); } },
        { "waveform", DisplayFeed::Block::waveform,
          [&] (DisplayFeed& d) { d.updateWaveformOverview (*donor); },
          [] (const DisplayFeed& d) { const auto w = waveformOf (d); return w.ready && w.peaks[0] == 1.0f; } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        DisplayFeed display;

        {
            const LockHeldElsewhere held (display.getLock (writer.block));
            // The lock stays held until the end of this block, so a writer that waited for the
            // lock instead of skipping would hang the test here.
            writer.write (display);   // must return at once
        }
        EXPECT_FALSE (writer.written (display));

        // With the lock free, the same call must store its data, which shows that the earlier miss
        // came only from the busy lock.
        writer.write (display);
        EXPECT_TRUE (writer.written (display));
    }
}
