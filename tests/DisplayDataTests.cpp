#include "processor/SpectralEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace
{
    /** Fills channel 0's input ring with a sine and analyses one frame (spectrum and pitch refresh). */
    void analyseSine (SpectralEngine& engine, double frequency, float amplitude)
    {
        juce::AudioBuffer<float> sine (1, SpectralEngine::fftSize);
        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            sine.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / engine.sampleRate));

        for (int i = 0; i < SpectralEngine::fftSize; ++i)
            engine.pushInputSample (sine, i);

        engine.processChannelFrame (0);
    }

    std::unique_ptr<SpectralEngine> makeEngine (double sampleRate = 44100.0)
    {
        auto engine = std::make_unique<SpectralEngine>();
        engine->sampleRate = sampleRate;
        engine->morphNow = 0.0f;
        engine->formantNow = 0.0f;
        return engine;
    }

    /** Holds a lock on another thread for as long as this object lives. */
    class LockHeldElsewhere
    {
    public:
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
            release.signal();
            holder.join();
        }

    private:
        juce::WaitableEvent taken, release;
        std::thread holder;
    };
}

TEST (PitchTracker, ReadsTheStrongestPeakUpToTheSearchLimit)
{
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

        const auto& pitch = engine->pitchData;
        EXPECT_TRUE (pitch.valid);
        EXPECT_NEAR (pitch.frequency, c.expectedHz, c.toleranceHz);
        EXPECT_EQ (pitch.note, c.note);
        EXPECT_NEAR (pitch.cents, 1200.0f * std::log2 (pitch.frequency / 440.0f) + (69 - c.note) * 100.0f, 0.01f);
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
    ASSERT_TRUE (engine->pitchData.valid);

    analyseSine (*engine, 440.0, 0.0f);
    EXPECT_FALSE (engine->pitchData.valid);

    // At 8 kHz bin 2 lies at 7.8 Hz: a detection there leaves the block exactly as it was.
    auto slow = makeEngine (8000.0);
    analyseSine (*slow, 440.0, 0.5f);
    const auto before = slow->pitchData;
    ASSERT_TRUE (before.valid);

    analyseSine (*slow, 2.0 * 8000.0 / 2048.0, 1.0f);
    EXPECT_TRUE (slow->pitchData.valid);
    EXPECT_EQ (slow->pitchData.frequency, before.frequency);
    EXPECT_EQ (slow->pitchData.note, before.note);
    EXPECT_EQ (slow->pitchData.cents, before.cents);
}

TEST (SpectrumDisplay, BinCentredFullScaleSineShowsAQuarter)
{
    auto engine = makeEngine();
    analyseSine (*engine, 100.0 * 44100.0 / 2048.0, 1.0f);

    ASSERT_TRUE (engine->spectrumData.ready);
    // Bin 100 is the boundary shared by bands 24 (bins 96-100) and 25 (bins 100-104).
    EXPECT_NEAR (engine->spectrumData.input[24], 0.25f, 0.002f);
    EXPECT_NEAR (engine->spectrumData.input[25], 0.25f, 0.002f);
    EXPECT_LT (engine->spectrumData.input[23], 0.01f);
    EXPECT_LT (engine->spectrumData.input[26], 0.01f);
}

TEST (SpectrumDisplay, BandsShareBoundaryBinsAndLeaveOutDC)
{
    struct Case { int bin; std::set<int> bands; };
    const Case cases[] = {
        { 0, {} }, { 1, { 0 } }, { 4, { 0, 1 } }, { 5, { 1 } }, { 512, { 127, 128 } },
        { 1020, { 254, 255 } }, { 1024, { 255 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bin);
        auto engine = makeEngine();
        engine->inputMag[(size_t) c.bin] = 2048.0f;
        engine->donorMag[(size_t) c.bin] = 1024.0f;
        engine->updateSpectrumDisplay();

        for (int band = 0; band < SpectralEngine::spectrumBands; ++band)
        {
            const bool lit = c.bands.count (band) > 0;
            ASSERT_EQ (engine->spectrumData.input[band], lit ? 1.0f : 0.0f) << "band " << band;
            ASSERT_EQ (engine->spectrumData.donor[band], lit ? 0.5f : 0.0f) << "band " << band;
        }
    }
}

TEST (WaveformOverview, ColumnsHoldNormalisedPeaksOfChannelZero)
{
    auto engine = makeEngine();
    constexpr int length = 100;
    for (int i = 0; i < length; ++i)
    {
        engine->donorBuffer.setSample (0, i, (i % 2 == 0 ? 0.5f : -0.5f) * (float) (i + 1) / (float) length);
        engine->donorBuffer.setSample (1, i, 0.9f);   // ignored
    }
    engine->donorLength = length;
    engine->updateWaveformOverview();

    ASSERT_TRUE (engine->waveformData.ready);
    EXPECT_EQ (engine->waveformData.peaks[0], 0.0f);                  // covers no sample
    EXPECT_FLOAT_EQ (engine->waveformData.peaks[5], 0.01f);           // sample 0 alone: 0.005 / 0.5
    EXPECT_EQ (engine->waveformData.peaks[511], 1.0f);                // loudest sample 0.5 reads exactly 1

    for (int column = 0; column < SpectralEngine::waveformColumns; ++column)
    {
        const int start = length * column / 512, end = std::min (length * (column + 1) / 512, length);
        float peak = 0.0f;
        for (int i = start; i < end; ++i)
            peak = std::max (peak, std::abs (engine->donorBuffer.getSample (0, i)));
        ASSERT_FLOAT_EQ (engine->waveformData.peaks[column], peak / 0.5f) << column;
    }

    // A silent donor gives all zeros rather than dividing by zero.
    engine->donorBuffer.clear();
    engine->donorLength = 4096;
    engine->updateWaveformOverview();
    for (float peak : engine->waveformData.peaks)
        ASSERT_EQ (peak, 0.0f);
}

TEST (DisplayLocks, AWriterFindingItsLockBusySkipsItsUpdate)
{
    struct Writer
    {
        const char* name;
        std::function<juce::CriticalSection& (SpectralEngine&)> lock;
        std::function<void (SpectralEngine&)> write;
        std::function<bool (SpectralEngine&)> written;
    };

    const Writer writers[] = {
        { "spectrum", [] (SpectralEngine& e) -> juce::CriticalSection& { return e.spectrumLock; },
          [] (SpectralEngine& e) { e.updateSpectrumDisplay(); },
          [] (SpectralEngine& e) { return e.spectrumData.ready && e.spectrumData.input[10] > 0.0f; } },
        { "pitch", [] (SpectralEngine& e) -> juce::CriticalSection& { return e.pitchLock; },
          [] (SpectralEngine& e) { e.trackPitch(); },
          [] (SpectralEngine& e) { return e.pitchData.valid; } },
        { "waveform", [] (SpectralEngine& e) -> juce::CriticalSection& { return e.waveformLock; },
          [] (SpectralEngine& e) { e.updateWaveformOverview(); },
          [] (SpectralEngine& e) { return e.waveformData.ready && e.waveformData.peaks[0] == 1.0f; } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        auto engine = makeEngine();
        engine->inputMag[41] = 100.0f;
        engine->donorBuffer.setSample (0, 0, 0.3f);
        engine->donorLength = 2048;

        {
            const LockHeldElsewhere held (writer.lock (*engine));
            writer.write (*engine);   // must return at once
            EXPECT_FALSE (writer.written (*engine));
        }

        writer.write (*engine);
        EXPECT_TRUE (writer.written (*engine));
    }
}
