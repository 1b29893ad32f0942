#pragma once

#include "SpectralConstants.h"
#include "VoiceEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class DonorStore;

/** The eight MIDI sampler voices: each reads the live donor at its note's rate
    under its own envelope.

    The engine renders a run at once (renderVoices); sample by sample, every
    voice's gain is taken once (nextVoiceGains), each channel read with them
    (voiceSample) and then the heads moved (advanceVoices). Both give the same
    bits. Fixed records: it never allocates.
*/
class VoiceBank
{
public:
    static constexpr int numVoices = SpectralConstants::numVoices;

    /** One MIDI sampler voice. */
    struct Voice
    {
        VoiceEnvelope adsr;
        float pitchRatio = 1.0f;            // playback rate relative to the donor
        float position = 0.0f;              // read position in the live donor, samples
        float velocity = 1.0f;              // 0..1
        int midiNote = -1;                  // -1 while free
        bool active = false;
    };

    /** The envelopes' sample rate. */
    void prepare (double sampleRate);

    /** Starts a note in the first free voice, or cuts voice 0 off when all eight
        are busy; it starts from silence with the envelope settings given. */
    void startVoice (int note, float pitchRatio, float position, float velocity,
                     const juce::ADSR::Parameters& envelope);

    /** Releases the voice playing the note, if any. */
    void releaseMidiNote (int note);
    /** Releases every voice still holding a note, latched ones included. */
    void releaseAllNotes();
    /** Every voice holding the note silent and free at once, without a release. */
    void chokeMidiNote (int note);

    /** Every voice silent and free at once. */
    void stopAllVoices();

    /** Each voice's gain for this sample (0 when silent) into gains; returns the largest. */
    float nextVoiceGains (float* gains);

    /** The voices' sum on one channel, each scaled by its gain. */
    float voiceSample (const DonorStore& donor, int channel, const float* gains) const noexcept;

    /** Moves every sounding voice's head by its rate (backwards in reverse). */
    void advanceVoices (const float* gains, int length, bool reverse) noexcept;

    /** count samples of the voices: each channel's sum into voiceSums (numChannels
        of them, 1 or 2) and each sample's largest gain into largestGains, moving
        the heads, exactly as nextVoiceGains, voiceSample and advanceVoices would
        sample by sample. */
    void renderVoices (const DonorStore& donor, int numChannels, float* const* voiceSums, float* largestGains,
                       int count, bool reverse) noexcept;

    /** True while any voice's envelope runs. */
    bool anySounding() const noexcept;

    const Voice& getVoice (int index) const         { return voices[(size_t) index]; }

private:
    /** The voice's envelope one sample on: its gain, 0 while silent; it frees the
        voice when its release ends. */
    static float nextGain (Voice& voice) noexcept;
    /** Moves a sounding voice's head by its rate (backwards in reverse), wrapping at length. */
    static void moveHead (Voice& voice, int length, bool reverse) noexcept;

    /** Up to chunkSize samples of renderVoices, onto sums and largest gains already begun. */
    void renderChunk (const float* const* data, int length, int numChannels, float* const* voiceSums,
                      float* largestGains, int count, bool reverse) noexcept;

    using Flags = std::array<bool, numVoices>;

    /** Notes where each moving voice reads in each sample of the chunk and moves
        its head on; a voice whose head wrapped in the chunk is taken out of moving
        (its reads are then located with the wrap). */
    void advanceHeads (Flags& moving, int count, int length, bool reverse) noexcept;

    /** How much of a run is worked at once: the voices' gains and read positions
        for it stay in the first-level cache. */
    static constexpr int chunkSize = 128;
    using ChunkValues = std::array<std::array<float, chunkSize>, numVoices>;

    std::array<Voice, numVoices> voices;
    ChunkValues chunkGains {};        // each voice's gain per sample of the chunk
    ChunkValues chunkPositions {};    // each voice's read position per sample it sounds
    double sampleRate = 44100.0;
};
