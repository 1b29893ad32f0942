// The guard around the program's ALSA devices, with a stand-in device whose
// thread runs blocks, ends, or blocks for good as a device behind a dead sound
// server does.

#include "standalone/GuardedAlsaDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    /** A device with a thread of its own, like the framework's ALSA device: it
        runs blocks until closed, and can be made to block for good or to end. */
    class StandInDevice : public juce::AudioIODevice
    {
    public:
        // The second argument gives the device the type name "ALSA".
        StandInDevice() : AudioIODevice ("Stand-in", "ALSA") {}
        // Ends the thread first, because destroying a std::thread that is still joinable would
        // terminate the program.
        ~StandInDevice() override { endThread(); }

        // running runs blocks, blocked holds the thread in its wait until the mode changes or the
        // device closes, and ended makes the thread leave its loop.
        enum class Mode { running, blocked, ended };

        // The mode is changed under modeLock and then waiters are notified, so a thread waiting in
        // run wakes and checks the new mode.
        void setMode (Mode newMode)
        {
            { const std::lock_guard<std::mutex> lock (modeLock); mode = newMode; }
            modeChanged.notify_all();
        }

        // Counts calls to close, so a test can tell whether the guard closed this very device.
        std::atomic<int> closes { 0 };

        /** True once the device thread has left its loop: no block runs after it. */
        bool threadHasEnded() const { return threadEnded.load(); }

        // Any earlier thread is ended first, so a device never has two. The empty string returned
        // is what openAndPlay takes as success.
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            endThread();
            setMode (Mode::running);
            threadEnded = false;
            thread = std::thread ([this] { run(); });
            return {};
        }

        void close() override
        {
            ++closes;
            endThread();
        }

        // The callback is told to start before it is installed, so no block can reach it before
        // audioDeviceAboutToStart has run.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);

            const std::lock_guard<std::mutex> lock (callbackLock);
            callback = newCallback;
        }

        // The callback is swapped out under callbackLock, and run holds that lock through each
        // block. So once the exchange returns, no block is inside the old callback when it is told
        // it stopped.
        void stop() override
        {
            juce::AudioIODeviceCallback* old = nullptr;
            { const std::lock_guard<std::mutex> lock (callbackLock); old = std::exchange (callback, nullptr); }

            if (old != nullptr)
                old->audioDeviceStopped();
        }

        // Open means a thread exists that has not been joined, which is from open until endThread.
        bool isOpen() override                                    { return thread.joinable(); }
        bool isPlaying() override                                 { return true; }
        juce::String getLastError() override                      { return {}; }
        juce::StringArray getOutputChannelNames() override        { return { "1" }; }
        juce::StringArray getInputChannelNames() override         { return {}; }
        juce::Array<double> getAvailableSampleRates() override    { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override       { return { 64 }; }
        int getDefaultBufferSize() override                       { return 64; }
        int getCurrentBufferSizeSamples() override                { return 64; }
        double getCurrentSampleRate() override                    { return 48000.0; }
        int getCurrentBitDepth() override                         { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 1; }
        juce::BigInteger getActiveInputChannels() const override  { return 0; }
        int getOutputLatencyInSamples() override                  { return 0; }
        int getInputLatencyInSamples() override                   { return 0; }

    private:
        // Each pass waits while blocked unless closing, then either marks the thread ended and
        // returns, or runs one 64-sample block into a single output channel under callbackLock and
        // yields.
        void run()
        {
            float samples[64] {};
            float* outputs[] = { samples };

            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock (modeLock);
                    // The predicate checks closing as well as the mode, so endThread can wake and
                    // end a thread even while its mode is blocked.
                    modeChanged.wait (lock, [this] { return mode != Mode::blocked || closing; });

                    if (mode == Mode::ended || closing)
                    {
                        threadEnded = true;
                        return;
                    }
                }

                const std::lock_guard<std::mutex> lock (callbackLock);

                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 1, 64, {});

                std::this_thread::yield();
            }
        }

        // Called by open, close and the destructor. closing is set under modeLock so the waiting
        // thread sees it, the thread is joined, and closing is cleared so a later open starts a
        // thread that runs.
        void endThread()
        {
            { const std::lock_guard<std::mutex> lock (modeLock); closing = true; }
            modeChanged.notify_all();

            if (thread.joinable())
                thread.join();

            closing = false;
        }

        std::mutex modeLock, callbackLock;
        std::condition_variable modeChanged;
        Mode mode = Mode::running;
        bool closing = false;
        std::atomic<bool> threadEnded { false };
        juce::AudioIODeviceCallback* callback = nullptr;
        std::thread thread;
    };

    /** Counts what the device manager's callback would be told. */
    struct CountingCallback : public juce::AudioIODeviceCallback
    {
        // Atomics because the device thread counts blocks while the test thread reads the counts.
        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };
        std::atomic<bool> running { false }, calledWhileStopped { false };

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // Records any block that arrives outside an audioDeviceAboutToStart/audioDeviceStopped
            // pair.
            if (! running)
                calledWhileStopped = true;
            ++blocks;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override    { ++starts; running = true; }
        void audioDeviceStopped() override                              { running = false; ++stops; }
    };

    /** Makes stand-ins for a guarded device and keeps every one, also those the
        guard gave up, so each is ended when the test ends. */
    struct StandIns
    {
        std::vector<std::unique_ptr<StandInDevice>> made;
        // Devices the guard left open; the test adds them here so they are ended and deleted when
        // the StandIns goes.
        std::vector<StandInDevice*> givenUp;

        // The first device is moved into the guard. Later ones come from the lambda, which hands
        // the guard a raw pointer. latest always tracks the most recent device, so a test can
        // reach whichever one the guard is using.
        std::unique_ptr<GuardedAudioDevice> makeGuarded()
        {
            auto first = std::make_unique<StandInDevice>();
            latest = first.get();
            return std::make_unique<GuardedAudioDevice> (std::move (first), [this]
            {
                auto* device = new StandInDevice();
                latest = device;
                return device;
            });
        }

        StandInDevice* latest = nullptr;

        ~StandIns()
        {
            for (auto* device : givenUp)
            {
                // Setting ended makes the thread leave its loop before delete; the destructor's
                // endThread then joins it.
                device->setMode (StandInDevice::Mode::ended);
                delete device;
            }
        }
    };

    // Bounded only so that a broken guard fails instead of hanging.
    bool waitForBlocks (const CountingCallback& callback, int count)
    {
        // Thirty seconds is the limit on waiting.
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (callback.blocks < count)
        {
            if (juce::Time::getMillisecondCounterHiRes() - start > 30000.0)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    /** Opens the guarded device and starts it; true once its blocks reach the callback. */
    bool openAndPlay (GuardedAudioDevice& guarded, CountingCallback& callback)
    {
        if (guarded.open (0, 1, 48000.0, 64).isNotEmpty())
            return false;

        guarded.start (&callback);
        // Waits for ten more blocks than had arrived when start returned, proving blocks reach the
        // callback.
        return waitForBlocks (callback, callback.blocks + 10);
    }
}

TEST (GuardedAudioDevice, ClosesARunningDeviceOrOneWhoseThreadEnded)
{
    for (auto mode : { StandInDevice::Mode::running, StandInDevice::Mode::ended })
    {
        SCOPED_TRACE (mode == StandInDevice::Mode::running ? "running" : "ended");
        CountingCallback callback;
        StandIns standIns;
        auto guarded = standIns.makeGuarded();
        auto* device = standIns.latest;
        ASSERT_TRUE (openAndPlay (*guarded, callback));

        // In the ended case the thread has left before close, so the guard must still close a
        // device that will never run another block.
        device->setMode (mode);
        guarded->close();

        EXPECT_EQ (device->closes, 1);
        EXPECT_EQ (callback.stops, 1);
        // Once closed, the time since the last block reads as zero.
        EXPECT_EQ (guarded->millisecondsSinceLastBlock(), 0.0);
    }
}

TEST (GuardedAudioDevice, LeavesADeviceBlockedInItsThreadOpenAndOpensANewOne)
{
    CountingCallback callback;
    StandIns standIns;
    auto guarded = standIns.makeGuarded();
    auto* blocked = standIns.latest;
    ASSERT_TRUE (openAndPlay (*guarded, callback));

    blocked->setMode (StandInDevice::Mode::blocked);
    guarded->close();
    standIns.givenUp.push_back (blocked);

    EXPECT_EQ (blocked->closes, 0) << "closed under its blocked thread";
    EXPECT_EQ (callback.stops, 1);

    // Opening again makes a new device, which plays.
    EXPECT_TRUE (openAndPlay (*guarded, callback));
    // The reopen went through the guard's factory, so latest is a new device.
    EXPECT_NE (standIns.latest, blocked);
    guarded->close();
    EXPECT_EQ (standIns.latest->closes, 1);
}

TEST (GuardedAudioDevice, TellsHowLongAgoTheDeviceRanABlock)
{
    CountingCallback callback;
    StandIns standIns;
    auto guarded = standIns.makeGuarded();

    EXPECT_EQ (guarded->millisecondsSinceLastBlock(), 0.0) << "closed";
    ASSERT_TRUE (openAndPlay (*guarded, callback));
    EXPECT_LT (guarded->millisecondsSinceLastBlock(), GuardedAudioDevice::stuckAfterMilliseconds);

    // The thread may be inside a block when told to end: count from its last one.
    standIns.latest->setMode (StandInDevice::Mode::ended);
    while (! standIns.latest->threadHasEnded())
        std::this_thread::yield();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < 20.0)
        std::this_thread::yield();
    // At least the 20 ms waited since the thread's last block has elapsed.
    EXPECT_GE (guarded->millisecondsSinceLastBlock(), 20.0);
    guarded->close();
}

// Under ThreadSanitizer with the stress suites: the callback swaps against the
// device thread.
TEST (GuardedDeviceConcurrencyStress, StartAndStopWhileTheDeviceThreadRunsBlocks)
{
    CountingCallback callback;
    StandIns standIns;
    auto guarded = standIns.makeGuarded();

    ASSERT_TRUE (guarded->open (0, 1, 48000.0, 64).isEmpty());

    // Two hundred start/stop rounds, each waiting for two blocks, so swaps of the callback overlap
    // the device thread's blocks.
    for (int round = 0; round < 200; ++round)
    {
        guarded->start (&callback);
        const int before = callback.blocks;
        ASSERT_TRUE (waitForBlocks (callback, before + 2));
        guarded->stop();
    }

    guarded->close();
    EXPECT_EQ (callback.starts, 200);
    EXPECT_EQ (callback.stops, 200);
    // Every start is paired with one stop, and no block arrived while the callback was stopped.
    EXPECT_FALSE (callback.calledWhileStopped);
}
