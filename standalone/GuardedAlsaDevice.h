#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** The framework's ALSA devices behind a guard that never closes a device under
    its own blocked thread, and that tells how long ago its device last ran a block.

    The framework's ALSA thread can block for good inside a read or write when the
    sound server behind the device goes away (a JACK server through ALSA's bridge
    that dies). The framework's close then waits 400 ms and closes the PCM under
    the blocked thread, which crashes the program (at quit, or when a setting
    changes). A guarded device installs its own forwarding callback in the
    framework's device for as long as that device is open, so it sees every block
    the device thread runs, started or not. Before the device is closed (or
    opened again), the guard waits for its next block; when its thread is alive
    but runs none for stuckAfterMilliseconds, the guard stops it, which only swaps the callback under
    the framework's lock, and leaves it open: the blocked thread keeps a valid
    handle and never calls back into the program. That device and its thread are
    given up for the rest of the run.

    Threads: open, close, start and stop run on the message thread (the device
    manager's); the forwarding callback runs on the device thread. The callback
    the device manager installed crosses under a spin lock that the device thread
    only tries (while start or stop swaps it, that block is silent) and that the
    message thread holds for the swap alone, never while it calls out: the
    device manager's callback takes the manager's own lock, which the message
    thread may hold when it calls in. Block times and the thread's id are atomics.
*/
class GuardedAlsaDeviceType : public juce::AudioIODeviceType
{
public:
    /** Takes the framework's name for its ALSA devices ("ALSA"), so stored device
        set-ups keep working. */
    GuardedAlsaDeviceType();
    ~GuardedAlsaDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    // Every framework type made, kept to the end: devices made by an earlier scan
    // may still be open.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> scans;

    juce::AudioIODeviceType& current() const    { return *scans.back(); }
};

/** One guarded device (see GuardedAlsaDeviceType). */
class GuardedAudioDevice : public juce::AudioIODevice
{
public:
    /** A device thread that has run no block for this long is blocked for good. */
    static constexpr double stuckAfterMilliseconds = 1000.0;

    /** Guards a framework device, making another with makeDevice when it had to be given up. */
    GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> first, std::function<juce::AudioIODevice*()> makeDevice);
    ~GuardedAudioDevice() override;

    /** Milliseconds since the open device last ran a block (since it opened, when
        it ran none yet); 0 when it is closed. */
    double millisecondsSinceLastBlock() const;

    /** The framework's device inside, or null when it was given up. */
    juce::AudioIODevice* getFrameworkDevice() const noexcept    { return device.get(); }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    /** Sits between the framework's device thread and the device manager's callback. */
    class Forwarder : public juce::AudioIODeviceCallback
    {
    public:
        explicit Forwarder (GuardedAudioDevice& ownerIn) : owner (ownerIn) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        void audioDeviceError (const juce::String& message) override;

    private:
        GuardedAudioDevice& owner;
    };

    bool isStuck() const;
    void giveUpDevice();
    juce::AudioIODeviceCallback* swapCallback (juce::AudioIODeviceCallback* newCallback);

    std::function<juce::AudioIODevice*()> makeDevice;
    std::unique_ptr<juce::AudioIODevice> device;
    Forwarder forwarder { *this };
    bool forwarderInstalled = false;
    juce::String lastError;

    juce::SpinLock callbackLock;                           // the device thread only tries it
    juce::AudioIODeviceCallback* callback = nullptr;       // the device manager's, while started
    std::atomic<bool> started { false };
    std::atomic<double> lastBlockMilliseconds { 0.0 };     // juce::Time::getMillisecondCounterHiRes
    std::atomic<int> deviceThreadId { 0 };                 // the kernel's id of the device thread, 0 until its first block
    std::atomic<juce::uint32> blocksRun { 0 };             // blocks run, counted on (wraps harmlessly)

    JUCE_DECLARE_NON_COPYABLE (GuardedAudioDevice)
};
