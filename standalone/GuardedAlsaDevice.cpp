/*
 * Wraps the framework's ALSA devices so that a device whose thread blocks can be dropped without
 * being closed under that thread. The type keeps every scan's framework type and passes its
 * queries to current(). Each device it creates is a GuardedAudioDevice, which starts the framework
 * device with its own Forwarder. The Forwarder stamps the time, the block count and the thread id
 * of every block, and hands the block on to the user's callback only when it can take the callback
 * lock. On close, isStuck decides whether the framework device is closed or given up; a device
 * that was given up is built again by makeDevice when it is next opened.
 */
#include "GuardedAlsaDevice.h"

#include <unistd.h>

namespace
{
    // Once a device is given up, its thread may still use the sound library's
    // state that a framework type frees when it goes.
    std::atomic<bool> anyDeviceGivenUp { false };

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    int currentThreadId()
    {
        // gettid is called only once per thread and then cached, because the callback records the
        // id on every block.
        thread_local const int id = (int) gettid();
        return id;
    }

    bool threadExists (int threadId)
    {
        // A thread of this process is still alive as long as its entry under /proc/self/task
        // exists.
        return access (("/proc/self/task/" + juce::String (threadId)).toRawUTF8(), F_OK) == 0;
    }

    juce::AudioIODeviceType* makeFrameworkType()
    {
        auto* type = juce::AudioIODeviceType::createAudioIODeviceType_ALSA();
        type->scanForDevices();
        return type;
    }
}

//==============================================================================
GuardedAlsaDeviceType::GuardedAlsaDeviceType()
    : AudioIODeviceType ("ALSA")
{
    scans.emplace_back (makeFrameworkType());
}

GuardedAlsaDeviceType::~GuardedAlsaDeviceType()
{
    // After any give-up the framework types are leaked, not deleted, so a blocked device thread
    // never meets library state that they would free.
    if (anyDeviceGivenUp)
        for (auto& type : scans)
            type.release();
}

// Older scans stay in the list, since devices made from them hold a reference to their type.
void GuardedAlsaDeviceType::scanForDevices()
{
    // The framework's type lists its devices once; a new scan takes a new one.
    scans.emplace_back (makeFrameworkType());
}

juce::StringArray GuardedAlsaDeviceType::getDeviceNames (bool wantInputNames) const
{
    return current().getDeviceNames (wantInputNames);
}

int GuardedAlsaDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return current().getDefaultDeviceIndex (forInput);
}

int GuardedAlsaDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device not made here, or one whose framework device was given up, has no index, so the
    // result is -1.
    if (auto* guarded = dynamic_cast<GuardedAudioDevice*> (device))
        if (auto* inner = guarded->getFrameworkDevice())
            return current().getIndexOfDevice (inner, asInput);

    return -1;
}

bool GuardedAlsaDeviceType::hasSeparateInputsAndOutputs() const
{
    return current().hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* GuardedAlsaDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    auto& type = current();
    // The framework device is made at once, so a name the type cannot open still yields nullptr
    // here.
    std::unique_ptr<juce::AudioIODevice> first (type.createDevice (outputDeviceName, inputDeviceName));

    if (first == nullptr)
        return nullptr;

    // The maker holds the type by reference and the names by value, so it can build a fresh
    // framework device from the same scan after the old one is given up.
    return new GuardedAudioDevice (std::move (first), [&type, outputDeviceName, inputDeviceName]
    {
        return type.createDevice (outputDeviceName, inputDeviceName);
    });
}

//==============================================================================
GuardedAudioDevice::GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> first, std::function<juce::AudioIODevice*()> make)
    : AudioIODevice (first->getName(), first->getTypeName()), makeDevice (std::move (make)), device (std::move (first))
{
}

GuardedAudioDevice::~GuardedAudioDevice()
{
    close();
}

double GuardedAudioDevice::millisecondsSinceLastBlock() const
{
    // This stays zero while no forwarder runs, so a closed or given-up device is never reported
    // lost.
    return forwarderInstalled ? now() - lastBlockMilliseconds.load() : 0.0;
}

bool GuardedAudioDevice::isStuck() const
{
    if (! forwarderInstalled)
        return false;

    // A running device runs its next block within one period; a thread that runs
    // none for stuckAfterMilliseconds is blocked or gone. Message thread only, and
    // only while a device is being closed.
    const auto blocksSeen = blocksRun.load();

    // Polls every 5 ms until stuckAfterMilliseconds have passed since the last block; any new
    // block ends the wait with the device not stuck.
    while (millisecondsSinceLastBlock() < stuckAfterMilliseconds)
    {
        if (blocksRun.load() != blocksSeen)
            return false;

        juce::Thread::sleep (5);
    }

    // A thread that ended after a failed read or write is no danger; one not seen
    // yet may be blocked in its first read.
    const int threadId = deviceThreadId.load();
    // A thread id of 0 means no block has run since open, so the thread may be waiting in its
    // first read.
    return threadId == 0 || threadExists (threadId);
}

void GuardedAudioDevice::giveUpDevice()
{
    // Only swaps the callback under the framework's lock, which the blocked thread
    // does not hold; the device and its thread are left as they are.
    device->stop();
    // The framework device is released, not deleted, so nothing frees it while its thread is still
    // blocked.
    [[maybe_unused]] auto* leftBlocked = device.release();
    // This also makes the type's destructor leak its framework types.
    anyDeviceGivenUp = true;
    forwarderInstalled = false;
}

juce::AudioIODeviceCallback* GuardedAudioDevice::swapCallback (juce::AudioIODeviceCallback* newCallback)
{
    const juce::SpinLock::ScopedLockType lock (callbackLock);
    return std::exchange (callback, newCallback);
}

juce::String GuardedAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    if (forwarderInstalled)
        close();

    if (device == nullptr)
        device.reset (makeDevice());

    if (device == nullptr)
        return lastError = "The audio device is no longer listed.";

    lastError = device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);

    // The framework gives up waiting for a device thread that never ran a block,
    // but leaves that thread running: it may be blocked in its first read.
    if (lastError == "device didn't start")
    {
        giveUpDevice();
        return lastError;
    }

    if (lastError.isNotEmpty())
        return lastError;

    // Resetting the clock gives a freshly opened device the full time before the watch calls it
    // lost; zeroing the thread id makes isStuck treat it as not yet run.
    lastBlockMilliseconds = now();
    deviceThreadId = 0;
    // The framework device always runs the forwarder; the user's callback is attached separately,
    // through start.
    device->start (&forwarder);
    forwarderInstalled = true;
    return {};
}

void GuardedAudioDevice::close()
{
    // Detaching first means the callback hears audioDeviceStopped even when the device is then
    // given up.
    stop();

    if (device == nullptr)
        return;

    // isStuck can hold the message thread for up to stuckAfterMilliseconds.
    if (isStuck())
        giveUpDevice();
    else
        device->close();

    forwarderInstalled = false;
}

bool GuardedAudioDevice::isOpen()
{
    return device != nullptr && device->isOpen();
}

void GuardedAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! isOpen())
        newCallback = nullptr;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    started = newCallback != nullptr;

    // A callback started twice is not told that it stopped.
    if (auto* old = swapCallback (newCallback); old != nullptr && old != newCallback)
        old->audioDeviceStopped();
}

void GuardedAudioDevice::stop()
{
    started = false;

    if (auto* old = swapCallback (nullptr))
        old->audioDeviceStopped();
}

bool GuardedAudioDevice::isPlaying()
{
    // Not under the callback lock: a caller may hold a lock the callback takes.
    return started && device != nullptr && device->isPlaying();
}

juce::String GuardedAudioDevice::getLastError()
{
    // The device's own error wins when it is set, for example the message left after a give-up.
    return device != nullptr && lastError.isEmpty() ? device->getLastError() : lastError;
}

juce::StringArray GuardedAudioDevice::getOutputChannelNames()       { return device != nullptr ? device->getOutputChannelNames() : juce::StringArray(); }
juce::StringArray GuardedAudioDevice::getInputChannelNames()        { return device != nullptr ? device->getInputChannelNames() : juce::StringArray(); }
juce::Array<double> GuardedAudioDevice::getAvailableSampleRates()   { return device != nullptr ? device->getAvailableSampleRates() : juce::Array<double>(); }
juce::Array<int> GuardedAudioDevice::getAvailableBufferSizes()      { return device != nullptr ? device->getAvailableBufferSizes() : juce::Array<int>(); }
// Without a framework device, these report empty lists and zeros, with 512 as the default buffer
// size.
int GuardedAudioDevice::getDefaultBufferSize()                      { return device != nullptr ? device->getDefaultBufferSize() : 512; }
int GuardedAudioDevice::getCurrentBufferSizeSamples()               { return device != nullptr ? device->getCurrentBufferSizeSamples() : 0; }
double GuardedAudioDevice::getCurrentSampleRate()                   { return device != nullptr ? device->getCurrentSampleRate() : 0.0; }
int GuardedAudioDevice::getCurrentBitDepth()                        { return device != nullptr ? device->getCurrentBitDepth() : 0; }
juce::BigInteger GuardedAudioDevice::getActiveOutputChannels() const { return device != nullptr ? device->getActiveOutputChannels() : juce::BigInteger(); }
juce::BigInteger GuardedAudioDevice::getActiveInputChannels() const  { return device != nullptr ? device->getActiveInputChannels() : juce::BigInteger(); }
int GuardedAudioDevice::getOutputLatencyInSamples()                 { return device != nullptr ? device->getOutputLatencyInSamples() : 0; }
int GuardedAudioDevice::getInputLatencyInSamples()                  { return device != nullptr ? device->getInputLatencyInSamples() : 0; }
int GuardedAudioDevice::getXRunCount() const noexcept               { return device != nullptr ? device->getXRunCount() : 0; }

//==============================================================================
void GuardedAudioDevice::Forwarder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                      float* const* outputs, int numOutputs, int numSamples,
                                                                      const juce::AudioIODeviceCallbackContext& context)
{
    // These are written before the lock is tried, so progress is recorded even while the message
    // thread holds the lock.
    owner.lastBlockMilliseconds.store (now(), std::memory_order_relaxed);
    owner.blocksRun.fetch_add (1, std::memory_order_relaxed);
    owner.deviceThreadId.store (currentThreadId(), std::memory_order_relaxed);

    // A try-lock never makes the audio thread wait for the message thread; if a swap holds the
    // lock, the block goes out silent.
    const juce::SpinLock::ScopedTryLockType lock (owner.callbackLock);

    if (lock.isLocked() && owner.callback != nullptr)
    {
        owner.callback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        return;
    }

    // The outputs are cleared so that no stale buffer plays when no callback ran.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

void GuardedAudioDevice::Forwarder::audioDeviceError (const juce::String& message)
{
    // An error that arrives while the lock is held, or while no callback is set, is dropped.
    const juce::SpinLock::ScopedTryLockType lock (owner.callbackLock);

    if (lock.isLocked() && owner.callback != nullptr)
        owner.callback->audioDeviceError (message);
}
