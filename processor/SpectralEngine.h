#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "RealFFT.h"
#include "RelaxedAtomic.h"

#include <array>
#include <atomic>
#include <vector>

/** All signal-processing state of the effect and the operations on it.

    Threads
    -------
    The audio thread runs every operation through PluginProcessor::processBlock.
    The message thread also installs donors (import, preset load, state restore),
    switches slots (state restore) and reads the donor to save or export it.
    Those message-thread operations must never overlap a running block, so the
    donor, the slots and the whole playback state are guarded by `engineLock`:

      - the message thread holds it (ScopedLock) around bounded work only: files
        are read before it is taken and written after it is released;
      - processBlock only tries it (ScopedTryLock). When it is busy the block
        passes dry, still feeding the input ring so the hop grid keeps its place,
        and leaves every flag (auto engage, restore snap, slot request, record
        edge) for the next block. The audio thread never waits.

    Saving (the state, a user preset, a donor export) only reads the donor and
    the slots, and must never pass a block dry. Savers therefore do not take
    `engineLock` but `donorReadLock`, and copy while blocks run on:

      - what a saver copies is the live donor's first donorValidSamples samples
        (read once) and the other slots' buffers. The audio thread rewrites
        those only when it switches slots or starts a recording, and it does
        both under a try of `donorReadLock`: while a saver holds it, the slot
        request or the record edge simply waits for the next block;
      - a running recording only writes past donorValidSamples and publishes
        each block with a sequentially consistent store of it, and the slot it
        stores into at its end is the active one, which savers take from the
        live donor instead;
      - every other writer of the donor and the slots runs on the message
        thread, as the savers do.

    The display blocks have their own locks, which every writer only tries.
    Fields the editor reads without a lock (donorLength, activeSlot, the slots'
    hasData, playheadFraction) are relaxed atomics; donorValidSamples is a
    sequentially consistent one, for the savers above. Any
    arithmetic modulo the donor length uses a local copy checked to be above 0.
*/
class SpectralEngine
{
public:
    static constexpr int maxDonorSamples = 220500;
    static constexpr int numSlots = 3;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 2048;
    static constexpr int hopSize = 512;
    static constexpr int numBins = 1025;
    static constexpr int numVoices = 8;
    static constexpr int numGrains = 16;
    static constexpr int spectrumBands = 256;
    static constexpr int waveformColumns = 512;

    /** One stored donor. */
    struct DonorSlotData
    {
        DonorSlotData();

        juce::AudioBuffer<float> buffer;     // 2 channels of maxDonorSamples
        RelaxedAtomic<int> numSamples { 0 };
        RelaxedAtomic<bool> hasData { false };
    };

    /** Analysis and resynthesis state of one channel. */
    struct ChannelState
    {
        /** Sizes and zeroes every array; the output FIFO then yields 512 zeros, the phrase FIFO is empty. */
        void init();

        std::vector<float> inputRing;       // last 2048 input samples
        int inputWritePos = 0;              // next write index, 0..2047 (also the oldest sample)
        std::vector<float> outputAccum;     // overlap-add accumulator, 2048
        std::vector<float> outputFifo;      // finished samples of the last hop, 512
        int outputReadPos = 0;              // 0..512, 512 = empty
        std::vector<float> phraseRing;      // last 2048 phrase samples
        int phraseWritePos = 0;
        std::vector<float> phraseAccum;     // 2048
        std::vector<float> phraseOutFifo;   // 512
        int phraseOutReadPos = 512;         // 0..512, 512 = empty
    };

    /** One MIDI sampler voice. */
    struct Voice
    {
        juce::ADSR adsr;
        float pitchRatio = 1.0f;            // playback rate relative to the donor
        float position = 0.0f;              // read position in the live donor, samples
        float velocity = 1.0f;              // 0..1
        int midiNote = -1;                  // -1 while free
        bool active = false;
    };

    /** One grain of the granular layer. */
    struct Grain
    {
        int position = 0;                   // start in the live donor, samples
        int length = 0;                     // samples
        int age = 0;                        // samples played
        bool active = false;
    };

    /** Spectrum display block: band magnitudes of input and donor, scaled by 1/2048. */
    struct SpectrumData
    {
        float input[spectrumBands] {};
        float donor[spectrumBands] {};
        bool ready = false;
    };

    /** Pitch display block. */
    struct PitchData
    {
        float frequency = 0.0f;             // Hz
        int note = -1;                      // nearest MIDI note, -1 while none
        float cents = 0.0f;
        bool valid = false;
    };

    /** Waveform display block: normalised column peaks of donor channel 0. */
    struct WaveformData
    {
        float peaks[waveformColumns] {};
        float playhead = 0.0f;              // only a reader's copy carries it
        bool ready = false;
    };

    SpectralEngine();

    //==============================================================================
    // Donor and slots

    /** Installs up to maxDonorSamples of one or two channels of source as the live donor. */
    void setDonorData (const juce::AudioBuffer<float>& source, int numSamples);
    /** Makes slot 0..2 active and loads its donor (or empties the live donor). */
    void setActiveSlot (int slot);
    /** Empties the live donor and starts a recording. */
    void startRecording();
    /** Appends the block's first one or two channels while recording; ends at the limit. */
    void appendRecording (const juce::AudioBuffer<float>& block, int numSamples);
    /** Ends a running recording, analyses it, refreshes displays, asks for auto engage, stores it. */
    void stopRecording();
    /** Zeroes the live donor and its lengths; leaves `recording` alone. */
    void clearLiveDonor();
    /** Copies the live donor over the start of the slot's buffer and sets its numSamples. */
    void copyLiveDonorToSlot (int slot);
    /** Installs source as the live donor and stores it in the active slot, which
        then holds data when the donor is playable (2048 samples or more). */
    void installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples);

    //==============================================================================
    // Spectral frames

    /** Writes this sample of each analysed channel into its ring; true on every 512th call. */
    bool pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex);
    /** One analysis hop over the analysed channels. */
    void processHop (int numChannels);
    /** Analyses, morphs, formant-corrects and resynthesises one channel's frame. */
    void processChannelFrame (int channel);
    /** Formant-shapes one channel's phrase frame into its phrase FIFO. */
    void processPhraseFrame (int channel);
    /** Analyses 2048 donor samples from donorReadPos; nothing while donorLength < 2048. */
    void analyseDonorFrame();
    /** Smooths 1025 magnitudes into an envelope using prefix sums. */
    void computeEnvelope (const float* magnitudes, float* envelope);
    /** The channel's next spectral-path sample, 0 once its FIFO is empty. */
    float nextOutputSample (int channel);
    /** Feeds the phrase ring while the phrase formant runs. */
    void pushPhraseSample (int channel, float sample);
    /** The next formant-treated phrase sample, or rawSample when none is there. */
    float nextPhraseSample (int channel, float rawSample);

    //==============================================================================
    // Display data

    void updateSpectrumDisplay();
    void trackPitch();
    void updateWaveformOverview();

    //==============================================================================
    // Playback paths

    void setEngage (bool on);
    void setPhraseEngage (bool on);
    /** Opens the effect envelope with the first path switched on, closes it with the last switched off. */
    void gateEffectEnvelope (bool pathOn, bool otherPathOn);
    /** Every voice silent and free at once. */
    void stopAllVoices();
    void triggerMidiNoteOn (int note, float semitones, float velocity);
    void releaseMidiNote (int note);
    void processGrains (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    float readDonorInterpolated (int channel, float position);
    float phraseSample (int channel);
    void advancePhrase();
    void scatterJump();
    void publishPlayhead();
    float nextVoiceGains (float* gains);
    float voiceSample (int channel, const float* gains);
    void advanceVoices (const float* gains);

    //==============================================================================
    /** Guards the donor, the slots and the playback state; see the class comment. */
    juce::CriticalSection engineLock;
    /** Held by whoever copies the donor or the slots to save them; the audio
        thread only tries it. See the class comment. */
    juce::CriticalSection donorReadLock;

    RealFFT fft { fftOrder };
    juce::Array<float> window;
    juce::dsp::Limiter<float> limiter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> engageSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> phraseSmoother { 0.0f };
    juce::ADSR effectEnvelope;
    bool effectAdsrEnabled = false;
    bool effectAdsrGate = false;
    std::array<Voice, numVoices> voices;
    juce::ADSR::Parameters adsrParams { 0.1f, 0.1f, 1.0f, 0.1f };
    double sampleRate = 44100.0;
    bool midiModeActive = false;
    std::array<ChannelState, 2> channels;
    int hopCounter = 0;                     // samples since the last hop, 0..511
    std::vector<float> fftData;             // 4096
    std::vector<float> inputMag;            // 1025
    std::vector<float> inputPhase;          // 1025
    std::vector<float> inputEnvelope;       // 1025
    std::vector<float> donorMag;            // 1025
    std::vector<float> donorEnvelope;       // 1025
    std::vector<float> workMag;             // 1025
    std::vector<float> prefixSum;           // 1026
    juce::CriticalSection spectrumLock;
    SpectrumData spectrumData;
    juce::CriticalSection pitchLock;
    PitchData pitchData;
    juce::CriticalSection waveformLock;
    WaveformData waveformData;
    RelaxedAtomic<float> playheadFraction { 0.0f };   // 0..1 of the donor
    std::vector<float> donorPrevPhase;      // 1025
    std::vector<float> donorPhaseAdvance;   // 1025, radians per hop
    std::vector<float> synthPhase;          // 1025, radians, kept within one turn
    juce::AudioBuffer<float> donorBuffer;   // the live donor, 2 channels of maxDonorSamples
    int recordWritePos = 0;
    RelaxedAtomic<int> donorLength { 0 };           // samples played and analysed
    std::atomic<int> donorValidSamples { 0 };       // samples saved, exported and reported
    int recordLengthSamples = maxDonorSamples;      // 1..maxDonorSamples
    std::atomic<bool> autoEngagePending { false };
    std::atomic<bool> paramsRestored { false };
    int donorReadPos = 0;
    std::atomic<bool> recording { false };
    bool donorReady = false;
    std::array<DonorSlotData, numSlots> slots;
    RelaxedAtomic<int> activeSlot { 0 };            // 0..2
    bool engaged = false;
    bool phraseEngaged = false;
    bool reverse = false;
    float playPos = 0.0f;                   // phrase read position, samples
    float prevPlayPos = 0.0f;               // crossfade source position, samples
    int crossfadeRemaining = 0;
    std::array<Grain, numGrains> grains;
    int grainSpawnCounter = 0;
    juce::Random random;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> morphSmoother { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drywetSmoother { 0.8f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> grainSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> formantSmoother { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> scatterSmoother { 0.3f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> pitchSmoother { 0.0f };
    float morphNow = 0.5f;
    float grainNow = 0.0f;
    float formantNow = 0.5f;
    float scatterNow = 0.3f;
    float pitchNow = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (SpectralEngine)
};
