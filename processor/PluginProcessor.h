#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"
#include "PendingNoteEvents.h"
#include "PresetManager.h"
#include "SpectralEngine.h"

#include <atomic>
#include <memory>

/** The effect's audio processor: parameters, engine, presets and the state blob. */
class PluginProcessor : public juce::AudioProcessor
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    /** The latency reported to the host, in samples: one analysis frame. */
    static constexpr int latencySamples = SpectralEngine::fftSize;

    /** The 20 parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    /** Ends every voice and forgets every queued note, and clears the engine's
        buffers (SpectralEngine::reset). Real-time safe: a CLAP host calls it on
        its audio thread, never while a block runs. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Donor files (message thread)

    /** Opens the import dialog; the chosen file becomes the live donor. */
    void importDonorFromFile();
    /** Snapshots the live donor and opens the export dialog. */
    void exportActiveDonorSlotToWav();

    /** Installs up to 220500 samples of the file's first two channels as the live
        donor (DonorFileReader), stores them in the active slot and, outside MIDI
        mode, engages. Returns false, changing nothing, when the file cannot be
        read, is refused by its checks, holds no samples or a read fails; each
        such failure is reported (FailureNotice), and so is a file that ends
        before the audio its header promises (what it holds is installed). */
    bool importDonorFrom (const juce::File& file);

    /** The live donor's valid samples and the rate to state, fixed when taken. */
    struct DonorSnapshot
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 44100.0;
    };

    /** A copy of the live donor's valid samples, or nullptr when it holds none. */
    std::unique_ptr<DonorSnapshot> takeDonorSnapshot();

    /** Writes a snapshot as a 32-bit float WAV file, named with ".wav" and replacing
        any file of that name. When the file cannot be written, an earlier file of
        that name stays as it was, the user is told, and false is returned. */
    static bool exportDonorTo (const DonorSnapshot& snapshot, juce::File file);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    int editorWidth = 540;
    int editorHeight = 600;
    std::atomic<int> lastNumInputChannels { 0 };
    std::atomic<int> lastBlockSize { 0 };
    SpectralEngine engine;
    PresetManager presetManager;
    /** The slot the editor's buttons ask for; the next block applies it, once. */
    std::atomic<int> requestedSlot { 0 };

    /** Sets "engage" to 1 on the message thread, so host and panel follow the
        engine's own engage after a recording or an import. Triggering it does
        not allocate, and its destructor cancels a pending call, so the call
        never runs against a deleted processor. */
    struct EngagePoster : public juce::AsyncUpdater
    {
        explicit EngagePoster (juce::AudioProcessorValueTreeState& state) : parameters (state) {}
        ~EngagePoster() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        juce::AudioProcessorValueTreeState& parameters;
    };

    EngagePoster engagePoster { apvts };

    /** True in a host, which compensates the reported latency: the dry signal and
        the notes are then delayed by it so every path lines up. The program has
        no host to compensate, so there the dry signal and the notes stay
        immediate. Fixed at construction by the wrapper type. */
    const bool compensatesLatency;

    //==============================================================================
    // Open file dialogs (message thread)

    /** Closes the open import, export and preset save dialogs without running their
        callbacks; a desktop helper showing one is killed. The editor calls it when
        it closes, and the destructor does. */
    void closeDialogs();

    /** The dialogs this processor opened, each kept until it is replaced, closed or
        the processor goes. Their callbacks hold no share of them, so nothing keeps a
        dialog alive past its owner; the destructor closes them before any member
        their callbacks use is destroyed. */
    std::unique_ptr<juce::FileChooser> importChooser;
    std::unique_ptr<juce::FileChooser> exportChooser;

private:
    /** A raw parameter value, through the pointer looked up at construction. */
    float rawValue (ParameterTable::Index index) const;

    /** Every parameter's raw value, in table order. */
    std::array<std::atomic<float>*, ParameterTable::count> rawValues {};

    //==============================================================================
    // Steps of processBlock

    /** Clears the outputs without an input, copies a mono input to both outputs,
        and makes every sample finite and bounded. */
    void guardInput (juce::AudioBuffer<float>& buffer);
    /** Queues the block's note events, due now or, in a host, after the latency. */
    void queueNoteEvents (const juce::MidiBuffer& midi, juce::int64 blockStart, int numSamples);
    /** Runs the engine over the block in segments that start where a note falls
        due; true when a finished recording engaged the freeze. */
    bool processSegments (juce::AudioBuffer<float>& buffer, juce::int64 blockStart);
    /** Every parameter the engine reads, once, with the slot asked for. */
    BlockControls readControls() const;

    //==============================================================================
    // Audio-thread state of the note delay, sized at construction.
    PendingNoteEvents pendingNotes;
    juce::int64 samplesProcessed = 0;               // since the last preparation

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

/** Whole seconds of recording for a raw "recLength" value: 1, 2, 3 or 5. */
int recLengthSeconds (float rawValue);
